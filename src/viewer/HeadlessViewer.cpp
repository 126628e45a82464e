// The windowless viewer: the viewer's core (model, operations, idle tick and
// refresh cycle) with a presenter that logs what a window would show.
#include "viewer/HeadlessViewer.h"

#include "viewer/NewsMarks.h"

#include "platform/Log.h"
#include "viewer/ViewerOperations.h"

#include <string>

HeadlessViewer::HeadlessViewer() : m_viewer(OpenNewsViewerCore(std::make_unique<LoggingViewerPresenter>()))
{
}

HeadlessViewer::~HeadlessViewer()
{
    Close();
}

bool HeadlessViewer::HoldsHotNews() const
{
    return m_viewer && CountHotNews(m_viewer->news) > 0;
}

// `url` is what followed "feed:" in the message: "//host/x", "http://..." or
// "https://...", each standing for the matching web address.
void HeadlessViewer::SubscribeURL(std::string_view url)
{
    SubscribeFeedMessageURL(m_viewer, url);
}

void HeadlessViewer::LoadURL(std::string_view url)
{
    LogInfo("no viewer window for loading %.*s", int(url.size()), url.data());
}

void HeadlessViewer::FilterKeyword(std::string_view keyword)
{
    uint32_t count = m_viewer ? CountUnreadNewsByKeyword(m_viewer->news, keyword) : 0;
    LogInfo("%u unread news match %.*s", count, int(keyword.size()), keyword.data());
}

void HeadlessViewer::MarkDownload(std::string_view enclosureURL)
{
    if (!m_viewer)
        return;
    MarkEnclosureDownloaded(*m_viewer, enclosureURL);
}

void HeadlessViewer::Close()
{
    if (!m_viewer)
        return;
    CloseNewsViewerCore();
    m_viewer = nullptr;
}

std::unique_ptr<ShellViewer> OpenHeadlessViewer()
{
    return std::make_unique<HeadlessViewer>();
}
