// Drovik's window on the offscreen platform over a real download list: the
// rows show "Idling", live progress or the error, the title cell holds the
// title and the file name, Remove is enabled only with a selection and
// removing a running row deletes its unfinished file and lets a waiting one
// start; a failed row shows its reason.
#include "agents/download/DownloadList.h"
#include "agents/download/gui/DownloadListModel.h"
#include "agents/download/gui/DownloadWindow.h"

#include "support/NetTestSupport.h"
#include "support/ScratchSpace.h"

#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(DownloadWindow, RowsShowStateProgressAndErrorAndRemoveDeletesThePartialFile)
{
    ScratchFolder scratch;
    TestServer server([](TestExchange& e) {
        if (e.Request().starts_with("GET /missing.mp3"))
            e.SendAndClose("HTTP/1.0 404 Not Found\r\n\r\n");
        else if (e.Request().starts_with("GET /endless.mp3"))
            e.Send("HTTP/1.0 200 OK\r\n\r\nsome bytes");
        else
            e.Send("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'x'));
    });
    DownloadSettings settings;
    settings.folders = {scratch / "Music", scratch / "Videos", scratch / "Pictures", scratch / "Downloads"};
    settings.maxRunning = 2;
    DownloadList list(settings);
    DownloadWindow window(list);
    window.show();
    list.Add({{server.URL("/missing.mp3"), "Gone", "Show"},
              {server.URL("/slow.mp3"), "Slow episode", "Show"},
              {server.URL("/endless.mp3"), "Live", "Show"},
              {server.URL("/later.mp3"), "Later", "Show"}});
    DownloadListModel& model = *window.Model();
    auto progress = [&](int row) {
        return model.index(row, DownloadListModel::kProgressColumn).data().toString().toStdString();
    };
    ASSERT_TRUE(SpinUntil(
        [&] {
            model.Follow();
            return model.rowCount() == 4 && progress(0) == "File not found" && progress(1) == "40%" &&
                progress(2) == "0 KB" && list.At(2).doneLength == 10;
        },
        10000))
        << progress(0) << " | " << progress(1) << " | " << progress(2);
    // Two slots: the failed row freed its own for the third, the fourth waits.
    EXPECT_EQ(progress(3), "Idling");
    EXPECT_EQ(list.CountRunning(), 2u);
    EXPECT_EQ(model.index(1, DownloadListModel::kTitleColumn).data().toString(), "Slow episode\nslow.mp3");
    EXPECT_FALSE(window.grab().isNull()); // every kind of cell paints

    auto* remove = window.findChild<QPushButton*>("removeDownload");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->isEnabled());
    const fs::path partial = list.At(1).destination;
    ASSERT_TRUE(fs::exists(partial));
    window.Table()->selectRow(1);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_FALSE(remove->isEnabled());
    ASSERT_TRUE(SpinUntil([&] { return list.At(2).state == DownloadState::kRunning; }, 10000));
    EXPECT_EQ(model.index(2, DownloadListModel::kTitleColumn).data().toString(), "Later\nlater.mp3");

    // Removing the failed row deletes nothing but the row.
    window.Table()->selectRow(0);
    remove->click();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, DownloadListModel::kTitleColumn).data().toString(), "Live\nendless.mp3");
}

// A failed row shows its code's text, followed by the detail when the list
// gave one (the pace rule, a certificate).
TEST(DownloadWindow, FailedRowsShowTheirTextAndDetail)
{
    struct Case {
        OSStatus code;
        std::string detail;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {kDownloadNotFoundErr, "", "File not found"},
        {kDownloadTimeoutErr, "", "Timeout occurred"},
        {kDownloadTimeoutErr, "fewer than 1 KB in 30 s", "Timeout occurred: fewer than 1 KB in 30 s"},
        {kDownloadConnectErr, "the server's certificate does not verify",
         "Failed to connect: the server's certificate does not verify"},
    };
    for (const Case& c : cases) {
        DownloadEntry entry;
        entry.state = DownloadState::kFailed;
        entry.errorCode = c.code;
        entry.errorDetail = c.detail;
        EXPECT_EQ(DownloadProgressText(entry).toStdString(), c.shown);
    }
}
