// The viewer's Speak command up to the start of a run: without a selection
// in the focused headline list it asks first (Cancel does nothing), and
// "Unread news only" over a list read to the end takes nothing and says so.
#include "InfoWindowTestSupport.h"

#include "SheetTestSupport.h"
#include "window/HeadlinePane.h"
#include "window/ViewerCommandHandler.h"

#include "distribution/SpokenNews.h"
#include "viewer/HeadlineModel.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

class SpeakCommand : public InfoWindowTest {
protected:
    // Answers the options box: "Unread news only" set to `unreadOnly`, then `button`.
    static std::function<void(QDialog*)> Options(bool unreadOnly, QMessageBox::StandardButton button)
    {
        return [unreadOnly, button](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box && box->checkBox());
            box->checkBox()->setChecked(unreadOnly);
            box->button(button)->click();
        };
    }
};

} // namespace

TEST_F(SpeakCommand, TheOptionsComeFirstAndNothingUnreadIsToldNotStarted)
{
    SelectRows({Find("Harbour")->sid});
    ASSERT_TRUE(SpinUntil([&] { return fWindow->Headlines()->Model()->rowCount() == 2; }, 5000));
    fWindow->Headlines()->List()->clearSelection();

    ModalScript cancelled({Options(false, QMessageBox::Cancel)});
    fWindow->Commands()->SpeakNews();
    EXPECT_EQ(cancelled.acted, 1u);
    EXPECT_FALSE(IsSpokenNewsRunning());

    fWindow->Commands()->MarkAllRead();
    QString told;
    ModalScript unreadOnly({Options(true, QMessageBox::Ok), [&](QDialog* dialog) {
                                auto* box = qobject_cast<QMessageBox*>(dialog);
                                ASSERT_TRUE(box);
                                told = box->text();
                                box->button(QMessageBox::Ok)->click();
                            }});
    fWindow->Commands()->SpeakNews();
    EXPECT_EQ(unreadOnly.acted, 2u);
    EXPECT_EQ(told, "No news to speak.");
    EXPECT_FALSE(IsSpokenNewsRunning());
}
