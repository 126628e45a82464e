// Drovik's download list: every order in arrival order, at most six running
// at once on Qt Network, the rest waiting until a slot frees. A body goes to
// disk as it arrives, never whole into memory. A finished download leaves the
// list and is reported; a failed one stays with its error until removed. Only
// files this list created are ever deleted, and only while unfinished.
#pragma once

#include "agents/common/AgentOrders.h"
#include "agents/download/DownloadFiling.h"

#include <QtCore/qcontainerfwd.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QSslError;
struct DownloadTransfer;

enum class DownloadState {
    kWaiting, // no slot yet
    kRunning,
    kFailed, // stays in the list with its error until removed
};

struct DownloadEntry {
    uint64_t id = 0;
    DownloadOrderItem item;
    DownloadState state = DownloadState::kWaiting;
    int64_t totalLength = 0; // 0 while the server has not told it
    int64_t doneLength = 0;
    OSStatus errorCode = kNoErr;
    std::string errorDetail;           // what the code's text leaves out, shown after it; mostly empty
    std::filesystem::path destination; // the file this entry created; empty before
    std::unique_ptr<DownloadTransfer> transfer;

    DownloadEntry();
    ~DownloadEntry(); // in DownloadList.cpp, where a transfer is a complete type

    bool IsActive() const { return state != DownloadState::kFailed; }
    bool IsIndeterminate() const { return totalLength <= 0; }
    // Done ÷ total from 0 to 1; 0 while the total is unknown.
    double DonePercent() const;
};

struct DownloadSettings {
    DownloadFolders folders;
    size_t maxRunning = 6;
    // Fewer than rateFloorBytes of body in any rateWindowMs fails the download;
    // the first window starts with the request, so a silent server fails too.
    // A window of 0 or less turns the rule off.
    int rateWindowMs = 30000;
    int64_t rateFloorBytes = 1024;
    int maxRedirects = 10;
    int64_t maxHeaderBytes = 64 * 1024; // response heads beyond this are refused
};

// The pace rule of a transfer: fed the body bytes received so far at times
// counted from the request, it answers whether fewer than the floor came in
// the window that ends now. Judged on samples, so the span judged runs from
// one window up to one window and one gap between samples; memory grows with
// the samples inside a window only.
class TransferPaceWatch {
public:
    TransferPaceWatch(int64_t windowMs, int64_t floorBytes);
    // Records `bodyBytes` as the total by `elapsedMs` (neither goes back) and
    // answers true when fewer than the floor came in the last window; false
    // until a whole window has passed.
    bool IsTooSlow(int64_t elapsedMs, int64_t bodyBytes);
    // The body bytes of the last judged window.
    int64_t BytesInWindow() const { return m_bytesInWindow; }

private:
    struct Sample {
        int64_t atMs = 0;
        int64_t bodyBytes = 0;
    };
    int64_t m_windowMs;
    int64_t m_floorBytes;
    int64_t m_bytesInWindow = 0;
    std::deque<Sample> m_samples{Sample{}};
};

// "fewer than 1 KB in 30 s": the rule as the log and the row state it.
std::string DescribePaceRule(int windowMs, int64_t floorBytes);

class DownloadList {
public:
    explicit DownloadList(DownloadSettings settings);
    // Cancels what runs and deletes its unfinished files.
    ~DownloadList();
    DownloadList(const DownloadList&) = delete;
    DownloadList& operator=(const DownloadList&) = delete;

    // Appends each item; those beyond the free slots wait. An address that is
    // not http or https becomes a failed row at once.
    void Add(const DownloadOrder& order);

    size_t Size() const { return m_entries.size(); }
    const DownloadEntry& At(size_t index) const { return *m_entries[index]; }
    // Running plus waiting: what Varnoke must not quit.
    size_t CountActive() const;
    size_t CountRunning() const;

    // Cancels the entry when it runs, deletes its unfinished file, drops it.
    void Remove(size_t index);
    // Cancels every entry and deletes the unfinished files; nothing starts after.
    void CancelAll();

    // Called (from the event loop) after anything in the list changed.
    void SetChangeObserver(std::function<void()> observer) { m_changeObserver = std::move(observer); }
    // Called with each finished download just before it leaves the list.
    void SetFinishedAction(std::function<void(const DownloadEntry&)> action) { m_finishedAction = std::move(action); }

private:
    DownloadEntry* Find(uint64_t id);
    void StartWaiting();
    void Start(DownloadEntry& entry);
    void OnRedirect(uint64_t id, const std::string& target);
    void OnCertificateErrors(uint64_t id, const QList<QSslError>& errors);
    void OnHead(uint64_t id);
    void OnData(uint64_t id);
    void OnFinished(uint64_t id);
    void OnPaceCheck(uint64_t id);
    bool OpenDestination(DownloadEntry& entry);
    void Fail(DownloadEntry& entry, OSStatus code, const std::string& why);
    void StopTransfer(DownloadEntry& entry);
    void DeleteUnfinishedFile(DownloadEntry& entry);
    void Finish(DownloadEntry& entry);
    void Changed();

    DownloadSettings m_settings;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::vector<std::unique_ptr<DownloadEntry>> m_entries;
    uint64_t m_nextID = 1;
    bool m_cancelled = false;
    std::function<void()> m_changeObserver;
    std::function<void(const DownloadEntry&)> m_finishedAction;
};
