// Where a download goes and under which name: kinds by extension in any case
// and by Content-Type, the site's folder made safe, names that never leave
// their folder whatever the server suggests, and files that are always new.
#include "agents/download/DownloadFiling.h"

#include "support/ScratchSpace.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(DownloadFiling, KindsByExtensionInAnyCaseThenByContentType)
{
    struct Case {
        const char* name;
        const char* type;
        DownloadKind kind;
    };
    const Case cases[] = {
        {"ep.mp3", "", DownloadKind::kAudio},
        {"ep.Mp3", "application/octet-stream", DownloadKind::kAudio},
        {"ep.M4A", "", DownloadKind::kAudio},
        {"clip.MP4", "audio/mpeg", DownloadKind::kVideo}, // the extension wins
        {"pic.JPEG", "", DownloadKind::kImage},
        {"page.HTML", "", DownloadKind::kRefused},
        {"setup.exe", "", DownloadKind::kRefused},
        {"get", "Audio/MPEG; charset=x", DownloadKind::kAudio},
        {"get", " video/mp4", DownloadKind::kVideo},
        {"get", "image/png", DownloadKind::kImage},
        {"notes.zip", "audio/mpeg", DownloadKind::kOther},
        {"get", "", DownloadKind::kOther},
        {"archive.tar.gz", "", DownloadKind::kOther},
        {"trailing.", "video/ogg", DownloadKind::kVideo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyDownload(c.name, c.type), c.kind) << c.name << " " << c.type;
}

TEST(DownloadFiling, FoldersByKindWithTheSiteMadeSafe)
{
    const DownloadFolders folders{"/m", "/v", "/p", "/d"};
    EXPECT_EQ(ChooseDownloadFolder(folders, DownloadKind::kAudio, "My Show"), fs::path("/m/Podcasts/My Show"));
    EXPECT_EQ(ChooseDownloadFolder(folders, DownloadKind::kVideo, "../../etc"), fs::path("/v/Podcasts/etc"));
    EXPECT_EQ(ChooseDownloadFolder(folders, DownloadKind::kAudio, ".."), fs::path("/m/Podcasts/Unknown Site"));
    EXPECT_EQ(ChooseDownloadFolder(folders, DownloadKind::kImage, "x"), fs::path("/p"));
    EXPECT_EQ(ChooseDownloadFolder(folders, DownloadKind::kOther, "x"), fs::path("/d"));
    EXPECT_FALSE(ChooseDownloadFolder(folders, DownloadKind::kRefused, "x"));
}

TEST(DownloadFiling, OnlyHttpAndHttpsAddressesAreTaken)
{
    for (const char* good :
         {"http://host/a.mp3", "HTTPS://host:8443/a?b=c", "http://127.0.0.1:1/x", "http://host/my file.mp3"})
        EXPECT_TRUE(IsDownloadableURL(good)) << good;
    for (const char* bad : {"file:///etc/passwd", "ftp://host/a.mp3", "data:text/plain,x", "http:///nohost", "",
                            "/etc/passwd", "javascript:alert(1)", "http://ho st/"})
        EXPECT_FALSE(IsDownloadableURL(bad)) << bad;
}

TEST(DownloadFiling, NamesStayInsideTheirFolder)
{
    const std::string longName(100 * 1024, 'a');
    struct Case {
        const char* url;
        std::string disposition;
        std::string name;
    };
    const Case cases[] = {
        {"http://h/feed/ep%201.mp3?x=1", "", "ep 1.mp3"},
        {"http://h/a.mp3", "attachment; filename=\"../../x\"", "x"},
        {"http://h/a.mp3", "attachment; filename=..", "download"},
        {"http://h/a.mp3", "attachment; filename=\"..\\..\\win.mp3\"", "win.mp3"},
        {"http://h/a.mp3", "inline; filename=\".hidden.mp3\"", "hidden.mp3"},
        {"http://h/a.mp3", "attachment; filename=\"/etc/passwd\"", "passwd"},
        {"http://h/a.mp3", "attachment; filename=\"x\"; filename*=UTF-8''na%C3%AFve.mp3", "na\xC3\xAFve.mp3"},
        {"http://h/a.mp3", "attachment; filename*=utf-8''dir%2F.mp3", "mp3"},
        {"http://h/a.mp3", "attachment; filename*=UTF-8''..%2F..%2Fup.mp3", "up.mp3"},
        {"http://h/a.mp3", "attachment; filename=\"a\\\"b.mp3\"", "a\"b.mp3"},
        {"http://h/a.mp3", "attachment; filename=\"\"", "a.mp3"},
        {"http://h/a.mp3", "attachment; filename=\"tab\tname\x01.mp3\"", "tab-name-.mp3"},
        {"http://h/", "", "download"},
        {"http://h/%2e%2e", "", "download"},
        {"http://h/dir/..%2F..%2Fx.mp3", "", "x.mp3"},
        {"http://h/a.mp3", "attachment; filename=" + longName + ".mp3", std::string(196, 'a') + ".mp3"},
    };
    for (const Case& c : cases) {
        const std::string name = MakeDownloadFileName(c.url, c.disposition);
        EXPECT_EQ(name, c.name) << c.url << " " << c.disposition.substr(0, 60);
        EXPECT_LE(name.size(), kDownloadNameMaxBytes);
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

TEST(DownloadFiling, FilesAreCreatedNewAndNeverReplaceOthers)
{
    ScratchFolder scratch;
    const fs::path folder = scratch / "Music/Podcasts/Site";
    QFile first, second, third;
    const CreatedDownloadFile a = CreateDownloadFile(folder, "ep.mp3", first);
    const CreatedDownloadFile b = CreateDownloadFile(folder, "ep.mp3", second);
    ASSERT_EQ(a.status, kNoErr);
    ASSERT_EQ(b.status, kNoErr);
    EXPECT_EQ(a.path, folder / "ep.mp3");
    EXPECT_EQ(b.path, folder / "ep 2.mp3");
    EXPECT_TRUE(first.isOpen() && second.isOpen());

    // A name taken by a dangling link is taken too: nothing is written through it.
    fs::create_symlink(scratch / "elsewhere", folder / "noext");
    const CreatedDownloadFile c = CreateDownloadFile(folder, "noext", third);
    ASSERT_EQ(c.status, kNoErr);
    EXPECT_EQ(c.path, folder / "noext 2");
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));

    // A folder that cannot be made is a clear failure.
    WriteBytes(scratch / "plain", "x");
    QFile fourth;
    EXPECT_EQ(CreateDownloadFile(scratch / "plain/sub", "a.mp3", fourth).status, kDownloadCannotCreateErr);
}

TEST(DownloadFiling, EveryFailureHasAText)
{
    for (OSStatus code : {kDownloadCannotCreateErr, kDownloadTimeoutErr, kDownloadBadAddressErr, kDownloadShortBodyErr,
                          kDownloadTooManyRedirectsErr, kDownloadNotFoundErr, kDownloadRefusedTypeErr})
        EXPECT_FALSE(DownloadErrorText(code).empty()) << code;
    EXPECT_EQ(DownloadErrorText(kDownloadCannotCreateErr - 2), "Cannot create file");
    EXPECT_EQ(DownloadErrorText(kDownloadNotFoundErr), "File not found");
}
