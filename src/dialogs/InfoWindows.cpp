// The info windows' registry (one window per subscription), their staggered
// places on the screen, and what every kind shares: the title, the form,
// the Close button and applying the edits on closing.
#include "dialogs/InfoWindows.h"

#include "platform/Log.h"
#include "platform/QtText.h"
#include "viewer/ViewerOperations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

/* ---- The open windows ---- */

// Each open window by its subscription's `sid`; a window leaves when it
// closes, before it is deleted.
static std::map<uint32_t, InfoWindow*> gInfoWindows;
// The count of windows opened since none was open, for their places.
static int gStagger = 0;

namespace {

constexpr int kStaggerPlaces = 6;
constexpr int kStaggerColumns = 3;
constexpr int kStaggerShift = 12;
constexpr int kStaggerColumnWidth = 320;
constexpr int kStaggerRowHeight = 336;
constexpr int kStaggerLeft = 8;
constexpr int kStaggerTop = 48;

// The window placed at `corner`, moved as little as needed to lie inside
// the screen's free area.
void PlaceOnScreen(QWidget& window, QPoint corner)
{
    // The screen is chosen by the corner; a corner on no screen falls back to the primary one, and
    // with no screen at all the window is just moved there.
    QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window.move(corner);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The larger of the frame and client sizes, so a frame not yet measured never makes the window
    // look smaller than it is.
    const QSize size = window.frameGeometry().size().expandedTo(window.size());
    // Clamped to the free area: with an area from x 0 to 1919 and a width of 500, a corner at x
    // 1600 becomes min(1600, 1420) = 1420; a window wider than the area keeps its left edge at
    // area.left().
    int x = std::max(area.left(), std::min(corner.x(), area.right() + 1 - size.width()));
    int y = std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - size.height()));
    window.move(x, y);
}

InfoWindow* MakeInfoWindow(ViewerState* viewer, const SubscriptionList& subscription)
{
    // A search feed shares the RSS site type and is told apart by its flag; hot lists, cool lists
    // and pseudo subscriptions get no window, and OpenInfoWindow then returns null.
    switch (subscription.siteType) {
    case kSiteTypeRSS:
        if (subscription.flags & kSubscriptionFlagSearch)
            return MakeSearchInfoWindow(viewer, subscription);
        return MakeFeedInfoWindow(viewer, subscription);
    case kSiteTypePOP:
        return MakeMailInfoWindow(viewer, subscription);
    case kSiteTypeGroup:
        return MakeFolderInfoWindow(viewer, subscription);
    case kSiteTypeHotList:
    case kSiteTypeCoolList:
    case kSiteTypePseudo:
        return nullptr;
    }
    return nullptr;
}

void BringForward(QWidget& window)
{
    // Shown first, so a window not yet visible appears before it is raised and activated.
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

QPoint GetStaggerPosition()
{
    // For n = 7: 7 % 6 = 1 gives column 1, row 0, and 7 / 6 = 1 gives a shift of 12, so the corner
    // is (320 + 12 + 8, 0 + 12 + 48) = (340, 60).
    const int n = gStagger++;
    const int column = (n % kStaggerPlaces) % kStaggerColumns;
    const int row = (n % kStaggerPlaces) / kStaggerColumns;
    const int shift = (n / kStaggerPlaces) * kStaggerShift;
    return QPoint(column * kStaggerColumnWidth + shift + kStaggerLeft, row * kStaggerRowHeight + shift + kStaggerTop);
}

QWidget* FindInfoWindow(uint32_t sid)
{
    auto found = gInfoWindows.find(sid);
    return found == gInfoWindows.end() ? nullptr : found->second;
}

bool IsExistInfoWindow()
{
    return !gInfoWindows.empty();
}

QWidget* OpenInfoWindow(ViewerState* given, uint32_t sid)
{
    // An open window is reused, so a sid never has two windows.
    if (QWidget* open = FindInfoWindow(sid)) {
        BringForward(*open);
        return open;
    }
    ViewerState* viewer = ResolveViewer(given);
    const SubscriptionList* subscription = viewer ? FindSubscriptionByID(viewer->subscriptions, sid) : nullptr;
    if (!subscription)
        return nullptr;
    InfoWindow* info = MakeInfoWindow(viewer, *subscription);
    if (!info)
        return nullptr;
    // Resetting before the new window is registered gives the first window opened after all were
    // closed the first place.
    if (gInfoWindows.empty())
        gStagger = 0;
    gInfoWindows.emplace(sid, info);
    // Sized to its contents first, so PlaceOnScreen clamps with the window's real size.
    info->adjustSize();
    // The frame's size is known once the window shows: moved to its place
    // first, then kept inside the screen with its frame.
    const QPoint corner = GetStaggerPosition();
    info->move(corner);
    BringForward(*info);
    PlaceOnScreen(*info, corner);
    return info;
}

void UpdateInfoWindow(uint32_t sid)
{
    auto found = gInfoWindows.find(sid);
    if (found == gInfoWindows.end())
        return;
    // Always the open viewer, not the window's own; a window whose subscription is gone is left
    // unchanged.
    ViewerState* viewer = ResolveViewer(nullptr);
    if (const SubscriptionList* subscription = viewer ? FindSubscriptionByID(viewer->subscriptions, sid) : nullptr)
        found->second->Refill(*subscription);
}

void CloseInfoWindowsOfRemoved()
{
    ViewerState* viewer = ResolveViewer(nullptr);
    std::vector<InfoWindow*> gone;
    // Windows are gathered first because closing erases them from gInfoWindows, which would
    // invalidate this loop's iterator.
    for (const auto& [sid, window] : gInfoWindows) {
        if (!viewer || !FindSubscriptionByID(viewer->subscriptions, sid))
            gone.push_back(window);
    }
    // Closing takes each window out of the map and deletes it.
    for (InfoWindow* window : gone)
        window->close();
}

void CloseAllInfoWindows()
{
    // Closing takes each window out of the map.
    while (!gInfoWindows.empty()) {
        // CloseForQuit makes the close succeed whatever Apply answers, and closeEvent then erases
        // the entry, so the loop ends; deletion on close is off, so the window is deleted here at
        // once.
        InfoWindow* window = gInfoWindows.begin()->second;
        window->CloseForQuit();
        delete window;
    }
}

/* ---- The shared frame ---- */

InfoWindow::InfoWindow(ViewerState* viewer, const SubscriptionList& subscription)
    : QWidget(nullptr, Qt::Window), m_viewer(viewer), m_sid(subscription.sid)
{
    // The window manager, the Close shortcut and the Close button all end in closeEvent, which
    // applies the edits before the window goes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Text("%1 Info").arg(ToQString(SubscriptionDisplayName(subscription))));
    m_body = new QVBoxLayout(this);
    auto* title = new QLabel(ToQString(SubscriptionDisplayName(subscription)), this);
    title->setObjectName(QStringLiteral("title"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    m_body->addWidget(title);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_body->addLayout(m_form);
    // Created here but put into the layout only by FinishLayout, below the kind's controls.
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("problem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_problem->hide();
    auto* close = new QShortcut(QKeySequence::Close, this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

InfoWindow::~InfoWindow()
{
    // Erased only when the entry is this window: a close has already erased it, and a new window
    // for the same sid may have been registered before this one's deferred deletion.
    auto found = gInfoWindows.find(m_sid);
    if (found != gInfoWindows.end() && found->second == this)
        gInfoWindows.erase(found);
}

QString InfoWindow::Text(const char* text)
{
    return QCoreApplication::translate("InfoWindows", text);
}

void InfoWindow::FinishLayout()
{
    m_body->addWidget(m_problem);
    m_body->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    m_body->addWidget(buttons);
    setMinimumWidth(420);
}

const SubscriptionList* InfoWindow::Subscription() const
{
    // Looked up by sid each time rather than held, since the subscription may be removed while the
    // window is open.
    ViewerState* viewer = ResolveViewer(m_viewer);
    return viewer ? FindSubscriptionByID(viewer->subscriptions, m_sid) : nullptr;
}

void InfoWindow::CloseForQuit()
{
    m_quitting = true;
    // With deletion on close turned off, CloseAllInfoWindows deletes the window itself right after
    // the close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    close();
}

void InfoWindow::closeEvent(QCloseEvent* event)
{
    // A close that follows an accepted one is accepted without applying the edits again.
    if (m_closed) {
        event->accept();
        return;
    }
    SettingsVerdict verdict = Apply();
    // A refusal keeps the window open with its reason, except during the quit, when nobody is left
    // to correct it.
    if (verdict != SettingsVerdict::kApplied && verdict != SettingsVerdict::kGone && !m_quitting) {
        ShowProblem(verdict);
        event->ignore();
        return;
    }
    m_closed = true;
    auto found = gInfoWindows.find(m_sid);
    if (found != gInfoWindows.end() && found->second == this)
        gInfoWindows.erase(found);
    event->accept();
}

void InfoWindow::ShowProblem(SettingsVerdict verdict)
{
    switch (verdict) {
    case SettingsVerdict::kApplied:
    case SettingsVerdict::kGone:
        m_problem->hide();
        return;
    case SettingsVerdict::kRefusedAddress:
        m_problem->setText(Text("The feed address is not a web address (http or https). Correct it, "
                                "or put back the old one, to close the window."));
        break;
    case SettingsVerdict::kSubscribedAddress:
        m_problem->setText(Text("Another subscription reads this feed address already. Give another "
                                "one, or put back the old one, to close the window."));
        break;
    case SettingsVerdict::kPasswordWithoutUser:
        m_problem->setText(Text("A password is sent only with a user name. Type the user name the site "
                                "gave you, or empty the password, to close the window."));
        break;
    case SettingsVerdict::kPasswordNotKept:
        m_problem->setText(Text("The password could not be kept in the keyring or in Varnoke's secrets "
                                "file, so nothing was changed. Try again, or put back the user name and "
                                "password as they were, to close the window."));
        break;
    }
    m_problem->show();
    // Resized so the shown message fits.
    adjustSize();
}
