// One conversation with a reader API server: signing in, and every call
// after it with the sign-in's header and, on a POST, the write token. A
// call whose token the server no longer takes signs in again once and is
// sent again. Each call is a NetTask step of a worker task; failures end
// as a one-line reason in the session's outcome, for the status line and
// the command line. Neither the password nor the tokens are ever logged.
#pragma once

#include "net/NetAwait.h"
#include "sync/SyncData.h"
#include "sync/SyncService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The conversation's own failures, beside the HTTP client's statuses.
constexpr OSStatus kSyncSignInErr = -3400;     // the server refused the user name, the password or the token
constexpr OSStatus kSyncAnswerErr = -3401;     // an answer could not be read
constexpr OSStatus kSyncServerErr = -3402;     // the server answered with a failure status
constexpr OSStatus kSyncNoPasswordErr = -3403; // no password is kept for the account

// How long one call may take, in ticks, unless a test sets another limit.
constexpr uint32_t kSyncCallTimeLimit = 120 * 60;

struct SyncSession {
    SyncAccount account;
    std::string password;
    std::string auth;  // ClientLogin's Auth value
    std::string token; // the write token (T)
    SyncOutcome outcome;
};

// The address of an API path ("reader/api/0/token") below the account's
// server address; null when the server address is no http or https one.
std::optional<std::string> SyncCallURL(const SyncAccount& account, std::string_view path);

// Signs in (ClientLogin) and fetches the write token. On failure the
// session's outcome says why ("the server refused the user name or
// password").
NetTask SyncSignIn(SyncSession& session);

// A GET of `path` (with "output=json" added) into `body`; only a 2xx
// answer succeeds.
NetTask SyncGet(SyncSession& session, std::string path, std::string& body);

// A POST of the form fields (already encoded, "name=value") to `path`,
// T added to the body; only a 2xx
// answer succeeds. `status` receives the HTTP status (0 when none came),
// so that a caller can tell a change the server will never take (4xx).
NetTask SyncPost(SyncSession& session, std::string path, std::vector<std::string> fields, std::string& body,
                 int32_t* status = nullptr);

// Sets the time limit of every call (ticks; 0 restores kSyncCallTimeLimit).
// For tests of a server that stops answering.
void SetSyncCallTimeLimit(uint32_t ticks);

// Records that the answer to `what` could not be read: the outcome's
// reason and status.
void FailSyncAnswer(SyncSession& session, std::string_view what, const std::string& reason);
