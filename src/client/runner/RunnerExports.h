#pragma once

// The C functions the executable exports for the client. The client never calls them
// directly: SecurityBridge looks them up by name at run time, as it would in any host.
// Returned texts are NUL-terminated UTF-8 owned by the runner; hand them back to
// free_decrypted_string.

#if defined(_WIN32)
#define QUILLORA_RUNNER_EXPORT extern "C" __declspec(dllexport)
#else
#define QUILLORA_RUNNER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QUILLORA_RUNNER_EXPORT char *get_api_key();
QUILLORA_RUNNER_EXPORT char *get_hard_device_id();
QUILLORA_RUNNER_EXPORT char *encrypt_token_payload(const char *plain);
QUILLORA_RUNNER_EXPORT char *decrypt_token_payload(const char *cipher);
QUILLORA_RUNNER_EXPORT void free_decrypted_string(char *text);
QUILLORA_RUNNER_EXPORT void start_proxy_native(const char *executable, const char *configuration);
QUILLORA_RUNNER_EXPORT void stop_proxy_native();
QUILLORA_RUNNER_EXPORT void stop_rclone_native();
QUILLORA_RUNNER_EXPORT void start_secure_rclone(const char *a, const char *b, const char *c);
QUILLORA_RUNNER_EXPORT char *compute_request_signature(const char *payload);
