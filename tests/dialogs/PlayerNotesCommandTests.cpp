// The viewer's music player commands over a volume folder the test makes:
// what is told without a player or without its Notes folder, the option
// sheets in front of each transfer, the notes that arrive, and the alert of a
// player that could not be written.
#include "InfoWindowTestSupport.h"

#include "SheetTestSupport.h"
#include "window/HeadlinePane.h"
#include "window/ViewerCommandHandler.h"

#include "dialogs/Alerts.h"
#include "distribution/PlayerNotes.h"
#include "viewer/HeadlineModel.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The fixture selects Harbour and waits until its two headlines are listed, because the headline
// copy counts on exactly those rows.
class PlayerCommands : public InfoWindowTest {
protected:
    void SetUp() override
    {
        InfoWindowTest::SetUp();
        // After a fatal failure in the base SetUp the fixture stops early, since Find or the
        // window may not exist.
        if (HasFatalFailure())
            return;
        SelectRows({Find("Harbour")->sid});
        ASSERT_TRUE(SpinUntil([&] { return fWindow->Headlines()->Model()->rowCount() == 2; }, 5000));
    }

    // A volume is recognised by its iPod_Control folder; the Notes folder is only created when
    // asked for, to test the unsupported case.
    void MakeVolume(bool withNotes)
    {
        fs::create_directories(m_volume / "iPod_Control");
        if (withNotes)
            fs::create_directories(PlayerNotesFolder(m_volume));
    }

    // Sets the options box's check box, then presses `button`.
    static std::function<void(QDialog*)> Options(bool check, QMessageBox::StandardButton button)
    {
        // ASSERT_TRUE inside the lambda only returns from the lambda; the test notices the missing
        // step through ModalScript's acted count.
        return [check, button](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box && box->checkBox());
            box->checkBox()->setChecked(check);
            box->button(button)->click();
        };
    }

    // Reads the notice's text into `told` and closes it.
    static std::function<void(QDialog*)> Notice(QString& told)
    {
        // told is captured by reference, so the caller's QString has to outlive the ModalScript
        // that runs this step.
        return [&told](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box);
            told = box->text();
            box->button(QMessageBox::Ok)->click();
        };
    }

    // Members are initialised in declaration order: the scratch folder comes first, because the
    // variable and m_volume are both built from its path.
    ScratchFolder m_volumes;
    // The player volume variable points at the scratch folder for the fixture's lifetime, so the
    // commands search there for players.
    ScopedVariable m_variable{kPlayerVolumesVariable, m_volumes.Path().string()};
    fs::path m_volume = m_volumes.Path() / "PLAYER";
};

} // namespace

TEST_F(PlayerCommands, WithoutAPlayerOrItsNotesEveryCommandSaysSoFirst)
{
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"subscriptions", [this] { fWindow->Commands()->CopySubscriptionsToPlayer(); }},
        {"headlines", [this] { fWindow->Commands()->CopyHeadlinesToPlayer(); }},
        {"removal", [this] { fWindow->Commands()->RemoveFromPlayer(); }},
    };
    // In the first round no volume exists; in the second, a volume without Notes changes the
    // message every command shows.
    for (const bool volume : {false, true}) {
        if (volume)
            MakeVolume(false);
        for (const auto& [name, command] : commands) {
            QString told;
            ModalScript script({Notice(told)});
            command();
            // acted equal to 1 shows that only the notice appeared and no options sheet came
            // first.
            EXPECT_EQ(script.acted, 1u) << name;
            EXPECT_EQ(told, volume ? "iPod Notes not supported." : "iPod not connected.") << name;
        }
    }
    // None of the refused commands created the Notes folder.
    EXPECT_FALSE(fs::exists(PlayerNotesFolder(m_volume)));
}

TEST_F(PlayerCommands, SubscriptionsAndHeadlinesArriveAndAreRemoved)
{
    MakeVolume(true);
    QString told;
    {
        ModalScript cancelled({Options(false, QMessageBox::Cancel)});
        fWindow->Commands()->CopySubscriptionsToPlayer();
        EXPECT_EQ(cancelled.acted, 1u);
        // Cancelling the options sheet writes nothing, not even the program's folder under Notes.
        EXPECT_FALSE(fs::exists(PlayerVarnokeFolder(m_volume)));
    }
    {
        ModalScript copied({Options(false, QMessageBox::Ok), Notice(told)});
        fWindow->Commands()->CopySubscriptionsToPlayer();
        // The result notice appears after the transfer finishes asynchronously, so the test waits
        // up to 10 seconds for both scripted steps.
        EXPECT_TRUE(SpinUntil([&] { return copied.acted == 2; }, 10000));
        EXPECT_EQ(told.toStdString(), "Completed to transmit 1 subscriptions.");
    }
    const std::optional<std::string> note = ReadBytes(PlayerVarnokeFolder(m_volume) / "Harbour");
    ASSERT_TRUE(note);
    // The note starts with a UTF-16 little-endian byte order mark followed by the subscription's
    // name; only that prefix is compared.
    const std::string expected = "\xFF\xFEH\0a\0r\0b\0o\0u\0r\0"s;
    EXPECT_EQ(note->substr(0, expected.size()), expected);

    // The first copy sends both selected headlines; the second finds them already on the player.
    for (const char* result : {"Completed to transmit 2 news to News Stack.", "Allready news transmitted."}) {
        told.clear();
        // The list may be rebuilt meanwhile (the shown item is marked read): select again.
        fWindow->Headlines()->List()->selectAll();
        ModalScript copied({Notice(told)});
        fWindow->Commands()->CopyHeadlinesToPlayer();
        EXPECT_TRUE(SpinUntil([&] { return copied.acted == 1; }, 10000));
        EXPECT_EQ(told.toStdString(), result);
    }
    // The clippings folder holds exactly two entries, one for each headline sent.
    EXPECT_EQ(std::distance(fs::directory_iterator(PlayerClippingFolder(m_volume)), fs::directory_iterator()), 2);

    {
        // With the box checked, removal deletes the subscription notes but keeps the clippings
        // folder.
        ModalScript kept({Options(true, QMessageBox::Ok), Notice(told)});
        fWindow->Commands()->RemoveFromPlayer();
        EXPECT_EQ(told.toStdString(), "Completed to delete news in iPod.");
        EXPECT_FALSE(fs::exists(PlayerVarnokeFolder(m_volume) / "Harbour"));
        EXPECT_TRUE(fs::is_directory(PlayerClippingFolder(m_volume)));
    }
    // With the box unchecked, the program's whole folder goes, but the player's Notes folder
    // stays.
    ModalScript all({Options(false, QMessageBox::Ok), Notice(told)});
    fWindow->Commands()->RemoveFromPlayer();
    EXPECT_EQ(told.toStdString(), "Completed to delete news in iPod.");
    EXPECT_FALSE(fs::exists(PlayerVarnokeFolder(m_volume)));
    EXPECT_TRUE(fs::is_directory(PlayerNotesFolder(m_volume)));
}

TEST_F(PlayerCommands, ASecondTransferWhileOneWritesIsRefused)
{
    MakeVolume(true);
    fWindow->Headlines()->List()->selectAll();
    std::vector<std::string> told;
    auto collect = [&told](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box);
        told.push_back(box->text().toStdString());
        box->button(QMessageBox::Ok)->click();
    };
    // The busy notice and the first transfer's result may show in either order.
    ModalScript script({Options(false, QMessageBox::Ok), collect, collect});
    fWindow->Commands()->CopySubscriptionsToPlayer();
    fWindow->Commands()->CopyHeadlinesToPlayer();
    EXPECT_TRUE(SpinUntil([&] { return script.acted == 3; }, 10000));
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told,
              (std::vector<std::string>{"Completed to transmit 1 subscriptions.",
                                        "Notes are being copied to the music player already."}));
    // The refused headline copy wrote no clippings.
    EXPECT_FALSE(fs::exists(PlayerClippingFolder(m_volume)));
}

TEST(PlayerNotesAlerts, AWriteFailureSaysWhatHappenedAndWhatWasWritten)
{
    const struct {
        PlayerWriteFailure failure;
        uint32_t written;
        const char* text;
        const char* detail;
    } cases[] = {
        {PlayerWriteFailure::kVolumeGone, 2, "The music player went away during the transfer.",
         "2 notes were written whole"},
        {PlayerWriteFailure::kVolumeFull, 0, "The music player is full.", "No note was written."},
        {PlayerWriteFailure::kNotWritable, 0, "The music player cannot be written; it may be read-only.",
         "No note was written."},
    };
    for (const auto& c : cases) {
        QString text;
        QString detail;
        ModalScript script({[&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box);
            text = box->text();
            detail = box->informativeText();
            box->button(QMessageBox::Ok)->click();
        }});
        // A null parent is passed; the alert still runs as a modal, and ModalScript closes it with
        // OK.
        EXPECT_EQ(PlayerWriteFailedAlert(nullptr, c.failure, c.written), kSheetOK);
        EXPECT_EQ(text, c.text);
        // Only the start of the detail is compared, so text appended after it does not break the
        // test.
        EXPECT_TRUE(detail.startsWith(c.detail)) << detail.toStdString();
    }
}
