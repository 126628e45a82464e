// Shows every sheet and alert over a window the size of the viewer and saves
// sheet-<kind>.png of each into the folder given: the screen's pixels under
// the window, so that the sheet is seen where it opens. Needs a real display
// (the screenshots run it under Xvfb). Usage: sheet_shots FOLDER
#include "dialogs/Alerts.h"
#include "dialogs/NewSubscriptionSheets.h"
#include "dialogs/ProxySheet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <vector>

constexpr int kParentWidth = 1000;
constexpr int kParentHeight = 660;
constexpr int kSettleMs = 400; // the sheet is laid out and painted by then
constexpr int kPollMs = 20;

namespace {

// Answers at once with three feeds, as a page announcing several would.
class ThreeFeedsFinder : public FeedFinder {
public:
    void Find(std::string_view, bool, Done done) override
    {
        QTimer::singleShot(0, [done] {
            done(kNoErr,
                 {{"https://harbour.example/news.rss", "Harbour Gazette: News"},
                  {"https://harbour.example/sport.rss", "Harbour Gazette: Sport"},
                  {"https://harbour.example/comments.atom", "Comments"}},
                 "");
        });
    }
    void Cancel() override { }
};

struct Shot {
    const char* name;
    std::function<void(QWidget* parent)> open;                     // shows the sheet modally
    std::function<void(QWidget* sheet)> prepare = [](QWidget*) {}; // fills it before the picture
};

// A plain stand-in for the viewer: its panes, so the sheet is seen in place.
QMainWindow* MakeParent()
{
    auto* window = new QMainWindow;
    window->setWindowTitle("Varnoke");
    auto* split = new QSplitter(window);
    auto* tree = new QTreeWidget(split);
    tree->setHeaderHidden(true);
    for (const char* name : {"Harbour Gazette", "City Council", "Weather", "Tide Tables", "Ferry Notices"})
        new QTreeWidgetItem(tree, QStringList(QString::fromUtf8(name)));
    auto* right = new QSplitter(Qt::Vertical, split);
    auto* headlines = new QTreeWidget(right);
    headlines->setHeaderLabels({"Headline", "Date"});
    for (const char* headline : {"Port strike ends after nine days", "New ferry timetable", "Storm warning lifted"})
        new QTreeWidgetItem(headlines, QStringList{QString::fromUtf8(headline), "12/05 09:30"});
    auto* page = new QTextBrowser(right);
    page->setHtml("<h2>Port strike ends after nine days</h2><p>Dock workers returned on Wednesday.</p>");
    split->setSizes({240, 760});
    window->setCentralWidget(split);
    window->resize(kParentWidth, kParentHeight);
    window->move(20, 20);
    return window;
}

void TypeInto(QWidget* sheet, const char* field, const QString& text)
{
    if (auto* edit = sheet->findChild<QLineEdit*>(field))
        edit->setText(text);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheet_shots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QMainWindow* parent = MakeParent();
    parent->show();

    static ThreeFeedsFinder finder;
    SheetContext context;
    context.finder = &finder;
    SubscriptionList result;
    bool check = true;
    auto clickOK = [](QWidget* sheet) {
        if (auto* frame = qobject_cast<SheetDialog*>(sheet))
            frame->OkButton()->click();
    };
    const std::vector<Shot> shots = {
        {"feed", [&](QWidget* w) { OpenNewRssWindow(result, w, context); },
         [](QWidget* s) { TypeInto(s, "address", "harbour.example"); }},
        {"feed-choices", [&](QWidget* w) { OpenNewRssWindow(result, w, context); },
         [&](QWidget* s) {
             TypeInto(s, "address", "https://harbour.example/");
             clickOK(s);
         }},
        {"feed-refused", [&](QWidget* w) { OpenNewRssWindow(result, w, context); },
         [&](QWidget* s) {
             TypeInto(s, "address", "ftp://harbour.example/feed");
             clickOK(s);
         }},
        {"mail", [&](QWidget* w) { OpenNewPopWindow(result, w, context); },
         [](QWidget* s) {
             TypeInto(s, "name", "Office mail");
             TypeInto(s, "server", "pop.harbour.example");
             TypeInto(s, "account", "ines");
             TypeInto(s, "password", "secret");
         }},
        {"folder", [&](QWidget* w) { OpenNewGroupWindow(result, w, context); }},
        {"search", [&](QWidget* w) { OpenNewSearchWindow(result, w); },
         [](QWidget* s) { TypeInto(s, "keywords", "ferry timetable"); }},
        {"keywords", [&](QWidget* w) { OpenNewPseudoWindow(result, w); },
         [](QWidget* s) { TypeInto(s, "keywords", "strike harbour"); }},
        {"proxy", [&](QWidget* w) { ProxySettingSheet(w); },
         [](QWidget* s) {
             TypeInto(s, "user", "ines");
             TypeInto(s, "password", "secret");
         }},
        {"alert-unremovable", [](QWidget* w) { UnremovableAlert(w); }},
        {"alert-delete", [](QWidget* w) { AskDelete(w, 0, "\u201cHarbour Gazette\u201d"); }},
        {"alert-delete-permanent", [](QWidget* w) { AskDelete(w, 3, "the 2 selected subscriptions"); }},
        {"alert-player-options", [&](QWidget* w) { PlayerNotesOptions(w, 0, check); }},
        {"alert-player-headlines", [&](QWidget* w) { PlayerNotesOptions(w, 1, check); }},
        {"alert-player-delete", [&](QWidget* w) { PlayerNotesOptions(w, 2, check); }},
        {"alert-player-result", [](QWidget* w) { PlayerAlert(12, 0, w); }},
        {"alert-player-failure", [](QWidget* w) { PlayerAlert(-1, 0, w); }},
        {"alert-player-full", [](QWidget* w) { PlayerWriteFailedAlert(w, PlayerWriteFailure::kVolumeFull, 3); }},
        {"alert-player-gone", [](QWidget* w) { PlayerWriteFailedAlert(w, PlayerWriteFailure::kVolumeGone, 0); }},
        {"alert-player-busy", [](QWidget* w) { PlayerBusyAlert(w); }},
        {"alert-audible-options", [&](QWidget* w) { AudibleOptions(w, check); }},
        {"alert-audible", [](QWidget* w) { AudibleAlert(w); }},
        {"alert-mobile-setting", [](QWidget* w) { MobileSettingAlert(w); }},
        {"alert-mobile-news", [](QWidget* w) { MobileNewsAlert(w); }},
        {"alert-test", [](QWidget* w) { AskTest(w); }},
    };

    int failures = 0;
    for (const Shot& shot : shots) {
        // The picture is taken from a timer while the sheet's own loop runs.
        QObject guard;
        std::function<void()> poll = [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible()) {
                QTimer::singleShot(kPollMs, &guard, poll);
                return;
            }
            shot.prepare(sheet);
            QTimer::singleShot(kSettleMs, &guard, [&, sheet] {
                const QRect frame = parent->frameGeometry();
                QPixmap picture = parent->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
                const QString file = folder.filePath(QStringLiteral("sheet-%1.png").arg(shot.name));
                if (!picture.save(file)) {
                    std::fprintf(stderr, "sheet_shots: %s not saved\n", qPrintable(file));
                    ++failures;
                }
                sheet->done(QDialog::Rejected);
            });
        };
        QTimer::singleShot(kPollMs, &guard, poll);
        shot.open(parent);
    }
    delete parent;
    return failures == 0 ? 0 : 1;
}
