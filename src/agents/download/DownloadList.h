// Drovik's download list: every order in arrival order, at most six running
// at once on Qt Network, the rest waiting until a slot frees. A body goes to
// disk as it arrives, never whole into memory. A finished download leaves the
// list and is reported; a failed one stays with its error until removed. Only
// files this list created are ever deleted, and only while unfinished.
#pragma once

#include "agents/common/AgentOrders.h"
#include "agents/download/DownloadFiling.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QNetworkAccessManager;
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
    std::filesystem::path destination; // the file this entry created; empty before
    std::unique_ptr<DownloadTransfer> transfer;

    bool IsActive() const { return state != DownloadState::kFailed; }
    bool IsIndeterminate() const { return totalLength <= 0; }
    // Done ÷ total from 0 to 1; 0 while the total is unknown.
    double DonePercent() const;
};

struct DownloadSettings {
    DownloadFolders folders;
    size_t maxRunning = 6;
    int transferTimeoutMs = 60000; // no byte for this long fails the download
    int maxRedirects = 10;
    int64_t maxHeaderBytes = 64 * 1024; // response heads beyond this are refused
};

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
    void OnHead(uint64_t id);
    void OnData(uint64_t id);
    void OnFinished(uint64_t id);
    void OnStalled(uint64_t id);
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
