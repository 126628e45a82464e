// The platform's URL download service as the refresh cycle's alternative
// path and feed discovery use it: one transfer of a web address into a file,
// or into memory up to a byte limit, run by Qt's network access manager on
// the event loop, which a worker task watches until it finishes, fails or is
// given up.
#pragma once

#include "net/NetAwait.h"
#include "platform/Status.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The result of a transfer that was aborted (by its owner's time limit).
constexpr OSStatus kURLDownloadAbortedErr = -3259;

class URLDownload {
public:
    URLDownload();
    // Aborts a transfer still running; the target file stays as it was.
    ~URLDownload();
    URLDownload(const URLDownload&) = delete;
    URLDownload& operator=(const URLDownload&) = delete;

    // Starts fetching `url` (http or https; redirects are followed) into
    // `file`: the body goes to a temporary file beside it and replaces it only
    // when the whole body arrived with status 200. A transfer already running
    // is aborted first. kParamErr for an address that is not http(s).
    OSStatus Start(std::string_view url, const std::filesystem::path& file);

    // Starts fetching `url` into memory (see Body): the first `byteLimit`
    // bytes of the body are kept, and when that many have come the transfer
    // stops there and succeeds (with a 200 status), so an endless or huge
    // document costs no more than the limit. kParamErr as Start.
    OSStatus StartInMemory(std::string_view url, size_t byteLimit);

    bool IsFinished() const;
    // 0 when the file was replaced or the body kept; kHttpStatusErr for a
    // status other than 200 (kHttpUnavailableErr for 503), kHttpMovedErr when
    // redirects went round past the manager's limit, kHttpResolveErr,
    // kHttpTimeoutErr, kConnectionRefusedErr, kHttpCertificateErr,
    // kHttpTooLargeErr past the client's body limit, kURLDownloadAbortedErr
    // after Abort, a file status, or kTransportErr for any other failure.
    OSStatus Result() const;

    // After a successful StartInMemory: the body's bytes (at most the limit),
    // whether the limit cut it short, the address that answered (after
    // redirects) and its Content-Type ("" when it sent none).
    const std::string& Body() const;
    bool IsCut() const;
    const std::string& FinalURL() const;
    const std::string& ContentType() const;

    // Stops the transfer; it finishes at once with kURLDownloadAbortedErr.
    void Abort();

    // Stops an in-memory transfer but keeps what came: it finishes at once
    // as if its limit had been reached when the answer was 200 and some of
    // the body had come, else as Abort does.
    void StopKeepingBody();

    // Suspends the awaiting task until the transfer finishes or
    // kNetPollTicks pass, whichever comes first.
    NetWaiter::Awaiter Wait();

private:
    // Sends the request for `url` once the state is ready for its body.
    void Send(std::string_view url);

    struct State;
    std::unique_ptr<State> m_state;
};
