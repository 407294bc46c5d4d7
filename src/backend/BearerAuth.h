#pragma once

#include "backend/UserStore.h"

#include <optional>

namespace httplib {
struct Request;
}
struct BackendContext;

// The signed-in account behind "Authorization: Bearer <ID token>": a valid, unexpired token
// of this server for an account that still exists, is enabled and was not revoked since.
namespace BearerAuth {
std::optional<UserStore::User> userOf(const BackendContext &context, const httplib::Request &req);
}
