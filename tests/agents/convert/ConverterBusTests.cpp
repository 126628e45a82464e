// The real converter agent on the private session bus this test runs under:
// texts of any script become MP3 tracks in the music folder that sox hears
// as sound and whose tags id3v2 reads back; the answer to a conversion comes
// only once its track is filed; settings are copied when a conversion is
// ordered; without lame the track is WAV; bad orders are refused and the
// agent goes on.
#include "agents/AgentTestSupport.h"
#include "distribution/AgentMessages.h"
#include "platform/Messages.h"
#include "platform/Tasks.h"

#include "support/NetTestSupport.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr int kConversionWaitMs = 60000;

// What sox hears in a file: its length in seconds and its RMS amplitude.
struct Heard {
    double seconds = 0;
    double rms = 0;
};

Heard Hear(const QString& path)
{
    QProcess sox;
    sox.start("sox", {path, "-n", "stat"});
    EXPECT_TRUE(sox.waitForFinished(30000));
    const QString report = QString::fromUtf8(sox.readAllStandardError());
    Heard heard;
    QRegularExpressionMatch length = QRegularExpression(R"(Length \(seconds\):\s*([0-9.]+))").match(report);
    QRegularExpressionMatch rms = QRegularExpression(R"(RMS\s+amplitude:\s*([0-9.]+))").match(report);
    EXPECT_TRUE(length.hasMatch() && rms.hasMatch()) << report.toStdString();
    heard.seconds = length.captured(1).toDouble();
    heard.rms = rms.captured(1).toDouble();
    return heard;
}

// id3v2's listing of the file's tags.
std::string ReadTags(const QString& path)
{
    QProcess id3v2;
    id3v2.start("id3v2", {"-l", path});
    EXPECT_TRUE(id3v2.waitForFinished(10000));
    return QString::fromUtf8(id3v2.readAllStandardOutput()).toStdString();
}

class Converter : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    void TearDown() override
    {
        if (!m_agent)
            return;
        QuitAgent(kCreatorSaffrel);
        if (!m_agent->waitForFinished(10000))
            m_agent->kill();
        m_agent->waitForFinished();
    }

    // Starts saffrel with its music folder in the test's folder; `path`
    // replaces PATH when given.
    void StartSaffrel(const QString& path = QString())
    {
        m_agent = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_MUSIC_DIR", MusicFolder());
        if (!path.isEmpty())
            environment.insert("PATH", path);
        m_agent->setProcessEnvironment(environment);
        m_agent->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_agent->start(SAFFREL_PROGRAM, {});
        ASSERT_TRUE(SpinUntil([] { return IsAgentRunning(kCreatorSaffrel); }, 10000));
    }

    QString MusicFolder() const { return m_folder.path() + "/music"; }
    QString PodcastsFolder() const { return MusicFolder() + "/Podcasts"; }

    QString WriteText(const QString& name, const QByteArray& text)
    {
        QFile file(m_folder.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    }

    QStringList Tracks() const { return QDir(PodcastsFolder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_agent;
};

} // namespace

TEST_F(Converter, ATextOfAnyScriptBecomesATaggedTrackThatSounds)
{
    StartSaffrel();
    const ConverterSettings settings{"Grüße – Новости", "Café Site", "12/13 - 20:45", ""};
    ASSERT_EQ(GiveOrder([&] { return SetConverterParams(MakeConverterSettingsList(settings)); }), kNoErr);
    const QString text = WriteText("item-1.txt", "Grüße aus München.\n\n\n\nПривет, как дела? 新闻。");
    ASSERT_EQ(GiveOrder([&] { return RunConverter(text.toStdString()); }, kConversionWaitMs), kNoErr);

    // Answered only once filed: the track is there as the answer comes.
    ASSERT_EQ(Tracks(), QStringList{"Café Site - Grüße – Новости.mp3"});
    const QString track = PodcastsFolder() + "/" + Tracks().front();
    const Heard heard = Hear(track);
    EXPECT_GT(heard.seconds, 1.0);
    EXPECT_GT(heard.rms, 0.005) << "the track is silent";
    const std::string tags = ReadTags(track);
    EXPECT_NE(tags.find("TIT2 (Title/songname/content description): Grüße – Новости"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TPE1 (Lead performer(s)/Soloist(s)): Café Site"), std::string::npos) << tags;
    EXPECT_NE(tags.find("12/13 - 20:45"), std::string::npos) << tags;
}

// The settings of the second item arrive while the first is still spoken:
// each track keeps the settings that were current when it was ordered, and a
// name already taken gets a number instead of replacing the track.
TEST_F(Converter, SettingsAreCopiedWhenAConversionIsOrdered)
{
    StartSaffrel();
    const QString first = WriteText("item-1.txt", QByteArray("The first item, spoken at some length. ").repeated(8));
    const QString second = WriteText("item-2.txt", "The second item.");
    std::optional<MessageReply> firstAnswer;
    std::optional<MessageReply> secondAnswer;
    auto settingsOf = [](const char* title) {
        return WritePropertyList(MakeConverterSettingsList({title, "Site", "", "en"}));
    };
    // One sender's messages reach the agent in the order they were sent.
    ASSERT_EQ(SendMessageWithReply(kCreatorSaffrel, kEventClassConverter, kEventSetParams, settingsOf("One")).result,
              kNoErr);
    SendMessageAsync(kCreatorSaffrel, kAgentClassAevt, kEventOpenDocuments, first.toStdString(), kConverterTimeoutTicks,
                     [&](const MessageReply& reply) { firstAnswer = reply; });
    ASSERT_EQ(SendMessageWithReply(kCreatorSaffrel, kEventClassConverter, kEventSetParams, settingsOf("Two")).result,
              kNoErr);
    SendMessageAsync(kCreatorSaffrel, kAgentClassAevt, kEventOpenDocuments, second.toStdString(),
                     kConverterTimeoutTicks, [&](const MessageReply& reply) { secondAnswer = reply; });
    SendMessageAsync(kCreatorSaffrel, kAgentClassAevt, kEventOpenDocuments, second.toStdString(),
                     kConverterTimeoutTicks, [](const MessageReply&) {});
    ASSERT_TRUE(SpinUntil([&] { return firstAnswer && secondAnswer && Tracks().size() == 3; }, kConversionWaitMs));
    EXPECT_EQ(firstAnswer->result, kNoErr);
    EXPECT_EQ(secondAnswer->result, kNoErr);
    EXPECT_EQ(firstAnswer->reply, (PodcastsFolder() + "/Site - One.mp3").toStdString());
    EXPECT_EQ(Tracks(), (QStringList{"Site - One.mp3", "Site - Two 2.mp3", "Site - Two.mp3"}));
    EXPECT_NE(ReadTags(PodcastsFolder() + "/Site - One.mp3").find("One"), std::string::npos);
    EXPECT_GT(Hear(PodcastsFolder() + "/Site - One.mp3").seconds, Hear(PodcastsFolder() + "/Site - Two.mp3").seconds);
}

TEST_F(Converter, WithoutLameTheTrackIsFiledAsWav)
{
    // A PATH that holds espeak-ng and nothing else.
    QTemporaryDir tools;
    const QString espeak = QStandardPaths::findExecutable("espeak-ng");
    ASSERT_FALSE(espeak.isEmpty());
    ASSERT_TRUE(QFile::link(espeak, tools.path() + "/espeak-ng"));
    StartSaffrel(tools.path());
    ASSERT_EQ(GiveOrder([&] {
                  return SetConverterParams(MakeConverterSettingsList({"Plain", "Site", "", ""}));
              }),
              kNoErr);
    const QString text = WriteText("item.txt", "Nothing to encode with.");
    ASSERT_EQ(GiveOrder([&] { return RunConverter(text.toStdString()); }, kConversionWaitMs), kNoErr);
    ASSERT_EQ(Tracks(), QStringList{"Site - Plain.wav"});
    const Heard heard = Hear(PodcastsFolder() + "/Site - Plain.wav");
    EXPECT_GT(heard.seconds, 0.5);
    EXPECT_GT(heard.rms, 0.005);
}

TEST_F(Converter, BadOrdersAreRefusedAndTheAgentGoesOn)
{
    StartSaffrel();
    const QString empty = WriteText("empty.txt", " \n\t\n");
    const QString binary = WriteText("controls.txt", QByteArray("\x01\x02\x03\x1B", 4));
    const std::string orders[] = {
        "",
        "relative/path.txt",
        (m_folder.path() + "/missing.txt").toStdString(),
        m_folder.path().toStdString(), // a folder
        empty.toStdString(),
        binary.toStdString(),
        std::string("/tmp/a\0b", 8),
    };
    for (const std::string& order : orders)
        EXPECT_NE(GiveOrder([&] { return RunConverter(order); }), kNoErr) << order;
    const std::string badSettings[] = {
        "not a list", "<plist><array/></plist>",
        WritePropertyList(PlistValue{PlistDictionary{{"title", PlistValue{int64_t(1)}}}})};
    for (const std::string& settings : badSettings) {
        EXPECT_EQ(GiveOrder([&] {
                      return SendAgentOrder(kCreatorSaffrel, kEventClassConverter, kEventSetParams, settings,
                                            kAgentOrderTimeoutTicks);
                  }),
                  kOrderRefusedErr)
            << settings;
    }
    EXPECT_EQ(m_agent->state(), QProcess::Running);
    EXPECT_TRUE(Tracks().isEmpty());
    const QString text = WriteText("item.txt", "Still here.");
    EXPECT_EQ(GiveOrder([&] { return RunConverter(text.toStdString()); }, kConversionWaitMs), kNoErr);
    EXPECT_EQ(Tracks().size(), 1);
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
