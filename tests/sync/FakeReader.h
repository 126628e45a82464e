// The fake reader API server of the synchronisation tests and benchmark:
// fake_reader.py run on 127.0.0.1 with a free port, steered through its
// /_control/ calls, and stopped when the object goes.
#pragma once

#include "platform/Json.h"
#include "sync/SyncData.h"

#include <QProcess>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

enum class ReaderFlavour { kFreshRSS, kMiniflux };

struct FakeReaderOptions {
    ReaderFlavour flavour = ReaderFlavour::kFreshRSS;
    int feeds = 12;
    int items = 30;
    uint16_t port = 0; // 0: a free one
};

constexpr char kFakeReaderUser[] = "alice";
constexpr char kFakeReaderPassword[] = "secret pass";

class FakeReader {
public:
    explicit FakeReader(FakeReaderOptions options = {});
    ~FakeReader();
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

    // False when python3 or the script could not be started (the reason
    // printed).
    bool IsRunning() const { return m_port != 0; }
    uint16_t Port() const { return m_port; }
    // The account's API address on this server.
    std::string ServerURL() const;
    SyncAccount Account() const;

    // GET /_control/<command>?<query>; true on "OK".
    bool Control(std::string_view command, std::string_view query = {});
    // The server's state: read, starred, feeds, requests.
    std::optional<JsonValue> State();
    // Ends the server at once, as a crash would.
    void Kill();

private:
    FakeReaderOptions m_options;
    std::unique_ptr<QProcess> m_process;
    uint16_t m_port = 0;
};
