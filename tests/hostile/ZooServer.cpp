// The zoo's behaviours. Every send stops at the first error, so a client that
// gives up (as it should) ends its connection's thread at once.
#include "ZooServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <random>

namespace {

// Bounds each poll, so the accept loop sees fStopping within about 100 ms.
constexpr int kPollMs = 100;
// Stops reading a request that never sends its blank line after 16 KiB.
constexpr size_t kMaxRequestBytes = 16384;
// 200 MiB, that is 209715200 bytes, announced by /huge as its Content-Length.
constexpr uint64_t kHugeBodyBytes = uint64_t(200) << 20;
constexpr uint64_t kEndlessHeaderCap = uint64_t(256) << 20; // only a client that never stops reaches it
constexpr size_t kChunkBytes = 65536;
constexpr size_t kGarbageBytes = 65536;
constexpr int kManyItems = 100000;
constexpr int kNestingDepth = 100000;
constexpr int kTruncatedGzipBytes = 300;    // of the deflate stream, after the member's header
constexpr size_t kEndlessFieldBytes = 1000; // each field of the header that never ends
constexpr size_t kNulRunBytes = 64;

// Loops over partial sends. MSG_NOSIGNAL turns a peer that has closed into a failed send instead
// of a SIGPIPE that would end the test process. A result of zero or less returns false.
bool SendAll(int socket, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

// There is no Content-Length, so under HTTP/1.0 the body ends when Serve closes the socket.
std::string Response(std::string_view body, std::string_view fields = "Content-Type: application/rss+xml\r\n")
{
    return "HTTP/1.0 200 OK\r\n" + std::string(fields) + "\r\n" + std::string(body);
}

std::string FeedHead(std::string_view title)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\"><channel><title>" + std::string(title) +
        "</title><link>http://127.0.0.1/</link><description>zoo</description>\n";
}

std::string Item(std::string_view title, std::string_view link)
{
    return "<item><title>" + std::string(title) + "</title><link>" + std::string(link) + "</link></item>\n";
}

constexpr std::string_view kFeedTail = "</channel></rss>\n";

std::string Garbage()
{
    // A fixed seed yields the same 64 KiB of random bytes on every run.
    std::mt19937 random(11);
    std::string bytes(kGarbageBytes, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// A gzip member's header and the start of its deflate stream, cut off.
std::string TruncatedGzip()
{
    // The explicit length of 10 keeps the embedded NUL bytes that a C-string constructor would
    // stop at.
    std::string bytes("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    std::mt19937 random(12);
    for (int i = 0; i < kTruncatedGzipBytes; ++i)
        bytes += char(random());
    return bytes;
}

// Built once on first use; the function-local static is initialised thread-safely even if several
// connection threads ask at once.
const std::string& ManyItemsFeed()
{
    static const std::string feed = [] {
        std::string document = FeedHead("Many");
        for (int i = 1; i <= kManyItems; ++i)
            document += Item("Many item " + std::to_string(i), "http://127.0.0.1/many/" + std::to_string(i));
        return document + std::string(kFeedTail);
    }();
    return feed;
}

const std::string& NestedFeed()
{
    // 100000 nested div elements inside one description, then 10000 items whose CDATA sections and
    // elements are never closed.
    static const std::string feed = [] {
        std::string document = FeedHead("Nested");
        document += "<item><title>Nested deep</title><description>";
        for (int i = 0; i < kNestingDepth; ++i)
            document += "<div>";
        document += "bottom";
        for (int i = 0; i < kNestingDepth; ++i)
            document += "</div>";
        document += "</description></item>\n";
        // Items opened inside items, never closed.
        for (int i = 0; i < kNestingDepth / 10; ++i)
            document += "<item><title><![CDATA[<item><title>";
        return document + std::string(kFeedTail);
    }();
    return feed;
}

std::string BadUTF8Feed()
{
    // Each title carries the malformed UTF-8 sequence its words name, and every link ends in a
    // lone byte that UTF-8 never uses.
    std::string document = FeedHead("Bad \xC3\x28 UTF-8 \xFF");
    const char* titles[] = {"lone \xC3\x28 lead",          "stray \xA0\xA1 continuation", "cut \xF0\x28\x8C\xBC four",
                            "surrogate \xED\xA0\x80 half", "overlong \xC0\xAF slash",     "end cut \xE2\x82"};
    for (const char* title : titles)
        document += Item(title, "http://127.0.0.1/bad/\xFE");
    return document + std::string(kFeedTail);
}

std::string NulFeed()
{
    // The length 9 keeps the NUL inside the title.
    std::string document = FeedHead(std::string("Nul\0Bytes", 9));
    // sizeof minus one drops only the array's terminator; the NULs inside the literal stay in the
    // text.
    static constexpr char kNulItem[] = "<item><title>nul\0in title</title><link>http://127.0.0.1/nul\0</link></item>\n";
    document += std::string(kNulItem, sizeof kNulItem - 1);
    document += std::string(kNulRunBytes, '\0');
    document += Item("after the nuls", "http://127.0.0.1/nul/2");
    return document + std::string(kFeedTail);
}

} // namespace

// Two items titled "<title> item 1" and "<title> item 2". Each link uses at most the first 8
// characters of the title.
std::string ZooServer::FriendlyFeed(std::string_view title)
{
    std::string document = FeedHead(title);
    for (int i = 1; i <= 2; ++i)
        document += Item(std::string(title) + " item " + std::to_string(i),
                         "http://127.0.0.1/" + std::to_string(i) + "/" + std::string(title.substr(0, 8)));
    return document + std::string(kFeedTail);
}

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back. On any
// failure the listener is closed and no acceptor thread starts.
ZooServer::ZooServer()
{
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0)
            ::close(listener);
        return;
    }
    fListener = listener;
    fPort = ntohs(address.sin_port);
    // The thread starts last, after fListener and fPort are set, because AcceptLoop reads
    // fListener at once.
    fAcceptor = std::thread([this] { AcceptLoop(); });
}

// Joining the acceptor first means no thread is added to fConnections while they are being joined.
// Shutting down the open sockets then wakes any Serve blocked in recv or send, so each join can
// return.
ZooServer::~ZooServer()
{
    fStopping = true;
    if (fAcceptor.joinable())
        fAcceptor.join();
    {
        std::lock_guard<std::mutex> lock(fMutex);
        for (int socket : fOpenSockets)
            ::shutdown(socket, SHUT_RDWR);
    }
    for (std::thread& connection : fConnections)
        connection.join();
    if (fListener >= 0)
        ::close(fListener);
}

std::string ZooServer::URL(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(fPort) + std::string(path);
}

size_t ZooServer::RequestCount(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(fMutex);
    auto found = fRequestCounts.find(path);
    return found == fRequestCounts.end() ? 0 : found->second;
}

void ZooServer::AcceptLoop()
{
    // The poll time-out lets the loop re-check fStopping instead of blocking in accept.
    while (!fStopping) {
        pollfd waiting{fListener, POLLIN, 0};
        if (::poll(&waiting, 1, kPollMs) <= 0)
            continue;
        int socket = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        // The lock is held while the thread starts, and Serve takes the same lock before erasing,
        // so the insert always comes before the erase.
        std::lock_guard<std::mutex> lock(fMutex);
        fOpenSockets.insert(socket);
        fConnections.emplace_back([this, socket] { Serve(socket); });
    }
}

// Reads until the blank line that ends the header, 16 KiB, or a closed or failed recv. It then
// takes the path between the first two spaces of the request line.
void ZooServer::Serve(int socket)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
        ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.append(buffer, size_t(got));
    }
    // "GET /path HTTP/1.0"
    size_t start = request.find(' ');
    size_t end = start == std::string::npos ? std::string::npos : request.find(' ', start + 1);
    if (end != std::string::npos) {
        std::string path = request.substr(start + 1, end - start - 1);
        {
            std::lock_guard<std::mutex> lock(fMutex);
            // Every parsed path is counted, including unknown ones that get a 404; the test reads
            // the count for /loop-again.
            ++fRequestCounts[path];
        }
        Answer(socket, path);
    }
    // The erase and the close happen under one lock, so the destructor never shuts down a
    // descriptor number that has already been reused.
    std::lock_guard<std::mutex> lock(fMutex);
    fOpenSockets.erase(socket);
    ::close(socket);
}

void ZooServer::Answer(int socket, const std::string& path)
{
    // The path without its slash becomes the feed title, and "/" becomes "root".
    const std::string title = path.size() > 1 ? path.substr(1) : "root";
    if (path == "/steady") {
        std::string feed = FriendlyFeed("steady");
        // The hostile phase adds a third item, so the test can see that /steady was read again in
        // the second run.
        if (fPhase == Phase::kHostile)
            feed.insert(feed.find(kFeedTail), Item("steady item 3", "http://127.0.0.1/3/steady"));
        SendAll(socket, Response(feed));
        return;
    }
    if (fPhase == Phase::kFriendly) {
        SendAll(socket, Response(FriendlyFeed(title)));
        return;
    }
    if (path == "/garbage") {
        SendAll(socket, Response(Garbage()));
    } else if (path == "/gzip") {
        SendAll(socket, Response(TruncatedGzip(), "Content-Type: application/rss+xml\r\nContent-Encoding: gzip\r\n"));
    } else if (path == "/huge") {
        // Announces 209715200 bytes and sends 64 KiB chunks, 3200 in all, until the total is
        // reached, a send fails or the server stops.
        if (!SendAll(socket,
                     "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(kHugeBodyBytes) + "\r\n\r\n" +
                         FeedHead("huge")))
            return;
        std::string chunk;
        while (chunk.size() < kChunkBytes)
            chunk += Item("huge item", "http://127.0.0.1/huge");
        // Cuts the chunk to exactly 64 KiB, which may split the last item.
        chunk.resize(kChunkBytes);
        for (uint64_t sent = 0; sent < kHugeBodyBytes && !fStopping; sent += chunk.size()) {
            if (!SendAll(socket, chunk))
                return;
        }
    } else if (path == "/endless-header") {
        if (!SendAll(socket, "HTTP/1.0 200 OK\r\n"))
            return;
        // Each field is 1013 bytes: the 11-byte name, 1000 letters and CRLF. The blank line that
        // would end the header is never sent.
        const std::string field = "X-Endless: " + std::string(kEndlessFieldBytes, 'a') + "\r\n";
        for (uint64_t sent = 0; sent < kEndlessHeaderCap && !fStopping; sent += field.size()) {
            if (!SendAll(socket, field))
                return;
        }
    } else if (path == "/loop" || path == "/loop-again") {
        // The two paths redirect to each other forever, so a client must stop following them.
        const std::string next = path == "/loop" ? "/loop-again" : "/loop";
        SendAll(socket, "HTTP/1.0 302 Found\r\nLocation: " + URL(next) + "\r\n\r\n");
    } else if (path == "/silent") {
        // Holds the connection without a word until the client gives up.
        char byte;
        // Reads and discards until the client closes or errors; the destructor's shutdown makes
        // recv return.
        while (!fStopping && ::recv(socket, &byte, 1, 0) > 0) { }
    } else if (path == "/many") {
        SendAll(socket, Response(ManyItemsFeed()));
    } else if (path == "/nested") {
        SendAll(socket, Response(NestedFeed()));
    } else if (path == "/bad-utf8") {
        SendAll(socket, Response(BadUTF8Feed()));
    } else if (path == "/nul") {
        SendAll(socket, Response(NulFeed()));
    } else {
        SendAll(socket, "HTTP/1.0 404 Not Found\r\n\r\n");
    }
}
