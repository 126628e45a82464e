// Tarvish's windows with its controller in the same process: a refused
// order or form shows its reason in the status window, and the upload form
// sends the page to a real server or shows why it could not.
#include "UploadTestServers.h"

#include "agents/common/AgentOrders.h"
#include "agents/upload/Tarvish.h"
#include "agents/upload/gui/TarvishUploadForm.h"
#include "agents/upload/gui/TarvishWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh window and a temporary folder holding the test page, and Tarvish's
// failure reports are routed into that window so a test can read what it shows.
class TarvishWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(WriteTestFile(PagePath(), TestPageBytes()));
        // The report lambda captures this fixture, so TearDown sets it back to nullptr; otherwise
        // a report after the test would reach a window that is gone.
        SetTarvishFailureReport(
            [this](const std::string& text) { m_window.ShowFailure(QString::fromStdString(text)); });
    }
    void TearDown() override { SetTarvishFailureReport(nullptr); }

    QString PagePath() const { return m_folder.filePath("varnoke.html"); }

    // Opens the form through its button, as a user would, then fills its fields by object name;
    // the user is always the test server's account.
    TarvishUploadForm* FillForm(const QString& file, const std::string& address, const char* password)
    {
        m_window.findChild<QPushButton*>("openUploadForm")->click();
        TarvishUploadForm* form = m_window.OpenUploadForm();
        form->findChild<QLineEdit*>("fileField")->setText(file);
        form->findChild<QLineEdit*>("uploadField")->setText(QString::fromStdString(address));
        form->findChild<QLineEdit*>("userField")->setText(UploadTestServer::kUser);
        form->findChild<QLineEdit*>("passwordField")->setText(password);
        return form;
    }

    QTemporaryDir m_folder;
    TarvishWindow m_window;
};

} // namespace

TEST_F(TarvishWindows, ARefusedOrderShowsItsReason)
{
    const struct {
        std::string filePath;
        std::string uploadPath;
        QString shown;
    } cases[] = {
        {PagePath().toStdString(), "file:///tmp/copy.html", "scheme \"file\""},
        {PagePath().toStdString(), "-T/etc/passwd", "begins with \"-\""},
        {PagePath().toStdString(), "ftp://host/a\"b", "quote"},
        {m_folder.filePath("gone.html").toStdString(), "ftp://host/a.html", "does not exist"},
        {m_folder.path().toStdString(), "ftp://host/a.html", "is a folder"},
    };
    for (const auto& c : cases) {
        // Closing the message first makes the visibility and text checked below belong to this
        // case alone.
        m_window.CloseMessage();
        Result<AgentWork> work = ReadUploadOrder(BuildUploadOrder({c.filePath, c.uploadPath, "joe"}));
        EXPECT_EQ(work.Status(), kOrderRefusedErr);
        EXPECT_FALSE(work);
        EXPECT_TRUE(m_window.isVisible()) << c.uploadPath;
        // The window must hold both the case's phrase and the Result's own reason, so the text
        // shown is the reason the order was refused for.
        EXPECT_TRUE(m_window.FailureText().contains(c.shown)) << m_window.FailureText().toStdString();
        EXPECT_TRUE(m_window.FailureText().contains(QString::fromStdString(work.Reason())));
    }
}

TEST_F(TarvishWindows, TheFormUploadsThePage)
{
    UploadTestServer http("http");
    // kPassword holds a space, quotes and a backslash, so a stored file shows the credentials
    // reached the server whole.
    TarvishUploadForm* form = FillForm(PagePath(), http.Address("byhand.html"), UploadTestServer::kPassword);
    form->findChild<QPushButton*>("upload")->click();
    // Waiting for no agent orders as well as for the file means the upload has finished, so the
    // window's state checked below is final.
    ASSERT_TRUE(SpinUntil([&] { return http.Has("byhand.html") && CountAgentOrders() == 0; }, 30000));
    // The page holds CR LF, a NUL and 0xFF, so any changed byte fails this.
    EXPECT_EQ(http.Stored("byhand.html"), TestPageBytes());
    EXPECT_FALSE(m_window.isVisible()) << m_window.FailureText().toStdString();
}

TEST_F(TarvishWindows, TheFormShowsAFailedOrRefusedUpload)
{
    UploadTestServer http("http");
    FillForm(PagePath(), http.Address("byhand.html"), "wrong");
    // Upload returns true because the order is accepted; the failure comes later from the
    // transfer, hence the wait for the window.
    EXPECT_TRUE(m_window.OpenUploadForm()->Upload());
    ASSERT_TRUE(SpinUntil([&] { return m_window.isVisible(); }, 30000));
    EXPECT_TRUE(m_window.FailureText().startsWith("Failed in uploading news as html ( 22 )."))
        << m_window.FailureText().toStdString();
    EXPECT_FALSE(http.Has("byhand.html"));

    m_window.CloseMessage();
    FillForm(PagePath(), "file://" + PagePath().toStdString() + ".copy", UploadTestServer::kPassword);
    // A file address is refused before any transfer starts, so Upload returns false and the window
    // is already showing.
    EXPECT_FALSE(m_window.OpenUploadForm()->Upload());
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_TRUE(m_window.FailureText().contains("scheme \"file\"")) << m_window.FailureText().toStdString();
    EXPECT_TRUE(SpinUntil([] { return CountAgentOrders() == 0; }, 30000));
}
