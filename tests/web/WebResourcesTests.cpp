// What the web views do with media, archives, torrents and answers they
// cannot show, and the desktop's player started on a film's address.
#include "web/WebResources.h"

#include "platform/DesktopApps.h"
#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Action = ResourceAction;

} // namespace

TEST(WebResources, AddressesDecidedBeforeTheyLoad)
{
    struct Case {
        const char* url;
        Action action;
    };
    const Case cases[] = {
        {"http://a.test/film.mp4", Action::kOpenWithPlayer},
        {"http://a.test/film.MP4", Action::kOpenWithPlayer},
        {"http://a.test/film.Mp4?start=10#t", Action::kOpenWithPlayer},
        {"http://a.test/clip.m4v", Action::kOpenWithPlayer},
        {"http://a.test/clip.MOV", Action::kOpenWithPlayer},
        {"http://a.test/clip.mkv", Action::kOpenWithPlayer},
        {"http://a.test/clip.avi", Action::kOpenWithPlayer},
        {"http://a.test/song.m4a", Action::kOpenWithPlayer},
        {"http://a.test/song.Mp3", Action::kOpenWithPlayer},
        {"http://a.test/linux.torrent", Action::kShow}, // its answer goes to the handler
        {"http://a.test/page.html", Action::kShow},
        {"http://a.test/archive.zip", Action::kShow}, // the answer decides
        {"http://film.mp4/", Action::kShow},          // a host, not a file
        {"http://a.test/dir.mp4/page", Action::kShow},
        {"http://a.test/page?file=x.mp4", Action::kShow},
        {"http://a.test/mp4", Action::kShow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideBeforeLoad(c.url), c.action) << c.url;
}

TEST(WebResources, AnswersTheViewRefuses)
{
    struct Case {
        const char* url;
        const char* mimeType;
        Action action;
    };
    const Case cases[] = {
        {"http://a.test/stream", "video/webm", Action::kOpenWithPlayer},
        {"http://a.test/stream", "Audio/OGG; codecs=vorbis", Action::kOpenWithPlayer},
        {"http://a.test/get?id=3", "application/zip", Action::kDownload},
        {"http://a.test/src.tar.gz", "application/x-gzip", Action::kDownload},
        {"http://a.test/src.tar.GZ", "", Action::kDownload},
        {"http://a.test/tool.dmg", "application/octet-stream", Action::kDownload},
        {"http://a.test/blob", "application/octet-stream", Action::kDownload},
        {"http://a.test/notes.odt", "application/vnd.oasis.opendocument.text", Action::kOpenWithSystem},
        {"http://a.test/get?t=1", "application/x-bittorrent", Action::kOpenWithSystem},
        {"http://a.test/file.torrent", "application/octet-stream", Action::kOpenWithSystem},
        {"http://a.test/file.TORRENT", "", Action::kOpenWithSystem},
        {"http://a.test/movie.mov", "application/octet-stream", Action::kOpenWithPlayer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideRefusedAnswer(c.url, c.mimeType), c.action) << c.url << " " << c.mimeType;
    EXPECT_EQ(PlayerMediaType("http://a.test/x", "video/webm; x=y"), "video/webm");
    EXPECT_EQ(PlayerMediaType("http://a.test/x.MKV", "application/octet-stream"), "video/x-matroska");
    EXPECT_EQ(PlayerMediaType("http://a.test/x", "text/plain"), "");
}

// A player installed for one type only, as a desktop entry named the
// default by mimeapps.list: xdg-mime finds it, and it gets the address.
TEST(WebResources, TheDefaultPlayerGetsTheAddress)
{
    ScratchFolder home;
    ScopedVariable config("XDG_CONFIG_HOME", (home / "config").string());
    ScopedVariable data("XDG_DATA_HOME", (home / "data").string());
    ScopedVariable dirs("XDG_DATA_DIRS", (home / "none").string());
    ScopedVariable desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    ScopedVariable session("DESKTOP_SESSION", std::nullopt);
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "data/applications");
    std::filesystem::path record = home / "played";
    WriteBytes(home / "player.sh",
               "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" " + record.string() + "\n");
    std::filesystem::permissions(home / "player.sh", std::filesystem::perms::owner_all);
    WriteBytes(home / "data/applications/testplayer.desktop",
               "[Desktop Entry]\nType=Application\nName=Test player\nExec=" + (home / "player.sh").string() +
                   " %u\nMimeType=video/mp4;\n");
    WriteBytes(home / "config/mimeapps.list", "[Default Applications]\nvideo/mp4=testplayer.desktop\n");

    EXPECT_EQ(QueryDefaultDesktopID("video/mp4"), "testplayer.desktop");
    EXPECT_EQ(QueryDefaultDesktopID("video/x-none"), std::nullopt);
    EXPECT_EQ(OpenURLAsType("http://127.0.0.1:9/film.MP4", "video/mp4"), kNoErr);
    for (int wait = 0; wait < 100 && !std::filesystem::exists(record); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadBytes(record), "http://127.0.0.1:9/film.MP4");
    EXPECT_EQ(OpenURLAsType("http://127.0.0.1:9/a.mkv", "video/x-none"), kGenericErr);
    EXPECT_EQ(OpenURLAsType("", "video/mp4"), kParamErr);
}
