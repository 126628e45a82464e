// Running curl for one upload. The command line carries only what any local
// user may read in the process list: the credentials go to curl through a
// config on its standard input, never as an argument.
#pragma once

#include "agents/upload/UploadRequest.h"
#include "platform/Status.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How long curl may take to connect, and for the whole transfer.
constexpr int kCurlConnectTimeoutSeconds = 30;
constexpr int kCurlMaxTimeSeconds = 600;

// Tarvish's own statuses beside curl's exit codes (which are positive).
constexpr OSStatus kCurlMissingErr = kFileNotFoundErr; // no curl on PATH
constexpr OSStatus kCurlNotStartedErr = -2;            // curl could not be run
constexpr OSStatus kCurlKilledErr = -3;                // curl ended by a signal

// `value` as a double-quoted string of curl's config format: backslash and
// double quote escaped, and tab, newline, carriage return and vertical tab
// written as curl reads them back.
std::string QuoteCurlConfigValue(std::string_view value);

// What curl reads from standard input: the "user" line when the request has
// an account; empty otherwise.
std::string BuildCurlConfig(const UploadRequest& request);

// The argument list (without the program): the file, the address and the
// safety options; no password in any form.
std::vector<std::string> BuildCurlArguments(const UploadRequest& request);

// The curl program found on PATH, or empty.
std::string FindCurlOnPath();

struct UploadOutcome {
    OSStatus status = kNoErr; // 0, curl's exit code, or one of the codes above
    std::string detail;       // curl's own message, or what went wrong; never the password
};

// Starts curl for `request` and returns at once; `done` is called once, from
// the event loop, when curl has ended (or could not start). Cost: one child
// process.
void StartCurlUpload(const UploadRequest& request, std::function<void(const UploadOutcome&)> done);
