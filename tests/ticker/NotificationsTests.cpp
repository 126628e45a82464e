// Desktop notifications: the texts and their cuts, the address hash, and
// the worker against a stand-in notification service on a private bus that
// each test starts, with a local server for the subscription's image.
#include "PrivateBus.h"
#include "model/NewsList.h"
#include "platform/Folders.h"
#include "platform/Tasks.h"
#include "refresh/RefreshSchedule.h"
#include "support/ScratchSpace.h"
#include "ticker/Notifications.h"

#include "platform/Digests.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Notifications, TextsAreCutInUTF16UnitsWithoutSplittingAPair)
{
    // The two limits here are 80 and 200 UTF-16 units. For ASCII text each byte is one unit, so
    // 100 't's come back as 80 and 300 'd's come back as 200.
    EXPECT_EQ(CutUTF16Units(std::string(100, 't'), kNotificationTitleUnits), std::string(80, 't'));
    EXPECT_EQ(CutUTF16Units(std::string(300, 'd'), kNotificationTextUnits), std::string(200, 'd'));
    std::string japanese;
    for (int i = 0; i < 90; ++i)
        japanese += "\xE6\x97\xA5"; // one unit, three bytes
    // Each of the 90 three-byte characters is a single UTF-16 unit, so the cut keeps 80 of them:
    // 80 × 3 = 240 bytes.
    EXPECT_EQ(CutUTF16Units(japanese, 80).size(), 240u);
    std::string emoji(79, 'x');
    emoji.append("\xF0\x9F\x98\x80"); // the pair would straddle 80
    // The four-byte sequence needs two UTF-16 units, which would make 81 after the 79 'x's. The
    // whole pair is dropped rather than half of it kept, leaving only the 79 bytes.
    EXPECT_EQ(CutUTF16Units(emoji, 80), std::string(79, 'x'));
}

TEST(Notifications, MarkupIsEscapedOnlyForServicesThatReadIt)
{
    NotificationInfo info{"AT&T <b>news</b>", "1 < 2 && 3 > 2", ""};
    // The third argument chooses whether the service reads markup. With it false, the text passes
    // through unescaped, ampersands and angle brackets included.
    NotificationPayload plain = MakeNotificationPayload(info, "file:///icon.png", false, false);
    EXPECT_EQ(plain.summary, "AT&T <b>news</b>");
    EXPECT_EQ(plain.body, "1 < 2 && 3 > 2");
    NotificationPayload markup = MakeNotificationPayload(info, "file:///icon.png", true, false);
    // Even when the service reads markup, only the body is escaped; the summary comes back exactly
    // as given.
    EXPECT_EQ(markup.summary, "AT&T <b>news</b>"); // the summary is never markup
    EXPECT_EQ(markup.body, "1 &lt; 2 &amp;&amp; 3 &gt; 2");
    // With the last argument false, imagePath stays empty even though an icon URL was supplied.
    EXPECT_TRUE(markup.imagePath.empty());
}

TEST(Notifications, ImagesAreCachedUnderTheirAddressHash)
{
    // The cached file name is the first 16 hex digits of the MD5 of the whole URL, query included,
    // then a dash, then the last path segment without its query. Here that segment is "logo.png".
    EXPECT_EQ(GetImageFilePath("http://host/img/logo.png?size=2").filename().string(),
              MD5Hex("http://host/img/logo.png?size=2").substr(0, 16) + "-logo.png");
    // A URL whose path has no file segment falls back to the name "image" after the hash.
    EXPECT_EQ(GetImageFilePath("http://host/").filename().string(), MD5Hex("http://host/").substr(0, 16) + "-image");
}

TEST(Notifications, TitleAndTextFollowWhatTheItemHas)
{
    SubscriptionList subscription;
    subscription.name = "Daily";
    NewsList news;
    news.parent = &subscription;
    // Both fields are still absent here, so there is nothing to show and no info is made at all.
    EXPECT_FALSE(MakeNotificationInfo(news)); // neither headline nor description

    // Fields set to an empty string count as present, unlike the absent fields just above. With
    // both present but empty, the title becomes the subscription's name.
    news.headlineRef = "";
    news.descriptionRef = "";
    std::optional<NotificationInfo> empty = MakeNotificationInfo(news);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->headline, "Daily");
    EXPECT_EQ(empty->description, "");

    news.headlineRef = "Headline";
    // When there is a headline but no description text, the headline moves into the description.
    EXPECT_EQ(MakeNotificationInfo(news)->description, "Headline");
    news.descriptionRef = "Text";
    EXPECT_EQ(MakeNotificationInfo(news)->headline, "Headline");
    EXPECT_EQ(MakeNotificationInfo(news)->description, "Text");
    news.headlineRef = "";
    // A description with an empty headline takes the default title, not the subscription's name as
    // in the all-empty case.
    EXPECT_EQ(MakeNotificationInfo(news)->headline, kNotificationDefaultTitle);
}

/* ---- Against a service ---- */

// A notification service that records what it is sent.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // The capabilities given here are what GetCapabilities reports back, so each test decides
    // whether the service reads body markup.
    explicit StandInNotifications(QStringList capabilities) : m_capabilities(std::move(capabilities)) { }

    struct Received {
        QString appName, appIcon, summary, body;
        QVariantMap hints;
    };
    std::vector<Received> received;

public slots:
    QStringList GetCapabilities() { return m_capabilities; }
    // Exported as a D-Bus slot; only the app name, icon, summary, body and hints are recorded.
    uint Notify(const QString& appName, uint, const QString& appIcon, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int)
    {
        received.push_back({appName, appIcon, summary, body, hints});
        // The returned id is the count so far, so successive calls get 1, 2, 3 and so on.
        return uint(received.size());
    }

private:
    QStringList m_capabilities;
};

class NotificationBus : public PrivateBus {
protected:
    void SetUp() override
    {
        PrivateBus::SetUp();
        // Keeps http_proxy unset for the test, so the image request goes straight to the local
        // server.
        m_proxy.emplace("http_proxy", std::nullopt);
    }
    void TearDown() override
    {
        // Waits for every notification worker to finish before the service is disconnected and the
        // bus is torn down, so no worker is still calling into them.
        SpinUntil([] { return CountNotificationThreads() == 0; });
        if (m_service)
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        PrivateBus::TearDown();
    }
    StandInNotifications& StartService(QStringList capabilities)
    {
        m_service = std::make_unique<StandInNotifications>(std::move(capabilities));
        // Opens a second, named connection on this private bus, so the sender and the service are
        // separate peers and TearDown can close this one by name.
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, QStringLiteral("stand-in"));
        // ExportAllSlots makes GetCapabilities and Notify callable at the standard object path.
        EXPECT_TRUE(connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service.get(),
                                              QDBusConnection::ExportAllSlots));
        // Claims the well-known notification name; without it the worker finds no service, as in
        // NoServiceSendsNothingAndLogsOneLine.
        EXPECT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.Notifications")));
        return *m_service;
    }

    ScratchFolder m_home;
    // Declared after m_home because its value uses m_home.Path(). It points the cache into the
    // scratch folder, so each test starts with no cached image.
    ScopedVariable m_cache{"XDG_CACHE_HOME", (m_home.Path() / "cache").string()};
    std::optional<ScopedVariable> m_proxy;
    std::unique_ptr<StandInNotifications> m_service;
};

TEST_F(NotificationBus, MarkupServiceGetsTheEscapedTextAndVarnokesIcon)
{
    // Because "body-markup" is offered, the body arrives escaped.
    StandInNotifications& service = StartService({"body", "body-markup"});
    SubscriptionList subscription;
    subscription.name = "Telecom";
    NewsList news;
    news.parent = &subscription;
    news.headlineRef = "AT&T buys <everything>";
    SendNewsNotification(news);
    // The notification is sent from a worker, so the event loop must run before the call reaches
    // the service in this thread.
    ASSERT_TRUE(SpinUntil([&] { return !service.received.empty(); }));
    const StandInNotifications::Received& got = service.received[0];
    EXPECT_EQ(got.appName, "Varnoke");
    EXPECT_EQ(got.summary, "Telecom");
    EXPECT_EQ(got.body, "AT&amp;T buys &lt;everything&gt;");
    EXPECT_TRUE(got.appIcon.startsWith("file://")) << got.appIcon.toStdString();
    // With no subscription image, the icon is the application's own icon file.
    EXPECT_TRUE(got.appIcon.endsWith("icons/varnoke.png")) << got.appIcon.toStdString();
    EXPECT_FALSE(got.hints.contains("image-path"));
}

TEST_F(NotificationBus, NoServiceSendsNothingAndLogsOneLine)
{
    SubscriptionList subscription;
    NewsList news;
    news.parent = &subscription;
    news.headlineRef = "Unseen";
    ::testing::internal::CaptureStdout();
    SendNewsNotification(news);
    // With no service registered, this waits until both the notification workers and the other
    // running threads have ended.
    bool finished = SpinUntil([] { return CountNotificationThreads() == 0 && CountRunningThreads() == 0; });
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(finished);
    // Exactly one line of stdout is expected, the "no notification service" message.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("no notification service"), std::string::npos) << log;
}

TEST_F(NotificationBus, TheSubscriptionsImageIsFetchedOnceAndBecomesTheIcon)
{
    StandInNotifications& service = StartService({"body"});
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
            // Nothing is answered until the blank line that ends the request headers arrives; any
            // earlier chunk is read and ignored.
            if (!socket->readAll().contains("\r\n\r\n"))
                return;
            ++requests;
            QByteArray image("\x89PNG\r\n\x1a\n-an-image", 18);
            // An HTTP/1.0 reply with a Content-Length, followed by closing the connection.
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(image.size()) + "\r\n\r\n" + image);
            socket->disconnectFromHost();
        });
    });
    SubscriptionList subscription;
    subscription.name = "Pictures";
    subscription.imageURL = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/img/logo.png";
    NewsList news;
    news.parent = &subscription;
    news.headlineRef = "One";
    news.descriptionRef = "Body";
    SendNewsNotification(news);
    ASSERT_TRUE(SpinUntil([&] { return service.received.size() == 1; }));
    SendNewsNotification(news);
    ASSERT_TRUE(SpinUntil([&] { return service.received.size() == 2; }));
    // The second notification reuses the file cached by the first, so the server sees only one
    // request.
    EXPECT_EQ(requests, 1);
    // This resolves to the cache under XDG_CACHE_HOME, which points into the scratch folder set in
    // the fixture.
    std::filesystem::path cached = GetImageFilePath(subscription.imageURL.view());
    EXPECT_TRUE(std::filesystem::exists(cached));
    for (const StandInNotifications::Received& got : service.received) {
        EXPECT_EQ(got.summary, "One");
        // The service did not offer "body-markup", so the body is sent unescaped.
        EXPECT_EQ(got.body, "Body"); // no body-markup: as written
        EXPECT_TRUE(got.appIcon.endsWith(QString::fromStdString(cached.filename().string())))
            << got.appIcon.toStdString();
        // The cached image is sent both as the app icon and as the "image-path" hint.
        EXPECT_EQ(got.hints.value("image-path").toString(), got.appIcon);
    }
}

} // namespace

#include "NotificationsTests.moc"
