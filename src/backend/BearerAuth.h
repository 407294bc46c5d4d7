#pragma once

#include "backend/UserStore.h"

#include <optional>

namespace httplib {
struct Request;
}
struct BackendContext;

// The one check of an ID token, shared by the functions, the documents and the account
// lookup: a valid, unexpired token of this server for an account that still exists, is
// enabled and has not had its sessions revoked since the token was issued.
namespace BearerAuth {
enum class Verdict { Valid, Invalid, Expired, UnknownUser, Disabled, Revoked };

struct Checked
{
    Verdict verdict = Verdict::Invalid;
    std::optional<UserStore::User> user; // set unless the token itself is invalid
};

Checked check(const BackendContext &context, const QString &idToken);
// The account behind "Authorization: Bearer <ID token>" when its check is Valid.
std::optional<UserStore::User> userOf(const BackendContext &context, const httplib::Request &req);
}
