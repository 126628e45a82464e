// The viewer window's menus, toolbar, contextual menus and keys, all made
// from the core's command table: one action per command, shared by every
// place that offers it, enabled by the table's rules whenever the
// selection, the focus or the page changes, and performed through
// ProcessCommand by the command handler.
#include "window/ViewerWindow.h"

#include "model/NewsList.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "settings/SyndicationList.h"
#include "viewer/DescriptionWeb.h"
#include "viewer/HeadlineModel.h"
#include "viewer/ViewerIdle.h"
#include "window/DescriptionPane.h"
#include "window/DescriptionView.h"
#include "window/HeadlinePane.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerCommandHandler.h"
#include "window/ViewerCommands.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

constexpr char kCommandContext[] = "ViewerCommands";

static QString CommandLabel(const char* label)
{
    return QCoreApplication::translate(kCommandContext, label);
}

/* ---- Actions ---- */

void ViewerWindow::BuildActions()
{
    for (const ViewerCommand& command : ViewerCommands()) {
        auto* action = new QAction(CommandLabel(command.label), this);
        action->setObjectName(QString::fromStdString(FourCharCodeToString(command.id)));
        if (*command.shortcut)
            action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(command.shortcut)));
        // Every key of the window reaches the actions, also those not in a menu.
        addAction(action);
        action->setEnabled(command.route != CommandRoute::kLater);
        FourCharCode id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { ProcessCommand(id); });
        m_actions.emplace(id, action);
    }
    m_commandTimer = new QTimer(this);
    m_commandTimer->setSingleShot(true);
    connect(m_commandTimer, &QTimer::timeout, this, &ViewerWindow::UpdateCommandStates);
    connect(qApp, &QApplication::focusChanged, this, [this] { ScheduleCommandUpdate(); });
}

QAction* ViewerWindow::CommandAction(FourCharCode command) const
{
    auto found = m_actions.find(command);
    return found == m_actions.end() ? nullptr : found->second;
}

void ViewerWindow::BuildMenuBar()
{
    struct MenuTitle {
        CommandMenu menu;
        const char* title;
    } const kMenus[] = {
        {CommandMenu::kFile, QT_TR_NOOP("&File")},
        {CommandMenu::kEdit, QT_TR_NOOP("&Edit")},
        {CommandMenu::kView, QT_TR_NOOP("&View")},
        {CommandMenu::kSubscriptions, QT_TR_NOOP("&Subscriptions")},
        {CommandMenu::kHeadlines, QT_TR_NOOP("Hea&dlines")},
        {CommandMenu::kWeb, QT_TR_NOOP("&Web")},
        {CommandMenu::kHistory, QT_TR_NOOP("Hi&story")},
        {CommandMenu::kBookmarks, QT_TR_NOOP("&Bookmarks")},
        {CommandMenu::kWindow, QT_TR_NOOP("Wi&ndow")},
        {CommandMenu::kHelp, QT_TR_NOOP("&Help")},
    };
    QMenuBar* bar = menuBar();
    QMenu* history = nullptr;
    QMenu* bookmarks = nullptr;
    for (const MenuTitle& title : kMenus) {
        QMenu* menu = bar->addMenu(tr(title.title));
        menu->setObjectName(QStringLiteral("menu.") + QString::fromLatin1(title.title).remove(QLatin1Char('&')));
        for (const ViewerCommand& command : ViewerCommands()) {
            QMenu* into = MenuOfCommand(*menu, title.menu, command);
            if (!into)
                continue;
            if (command.separatorBefore && !into->isEmpty())
                into->addSeparator();
            into->addAction(CommandAction(command.id));
        }
        if (title.menu == CommandMenu::kView) {
            menu->addSeparator();
            menu->addAction(m_toolbar->toggleViewAction());
        }
        if (title.menu == CommandMenu::kHelp)
            AddSyndicationMenu(*menu);
        if (title.menu == CommandMenu::kHistory)
            history = menu;
        if (title.menu == CommandMenu::kBookmarks)
            bookmarks = menu;
        // Shown menus are current even between two selection changes.
        connect(menu, &QMenu::aboutToShow, this, &ViewerWindow::UpdateCommandStates);
    }
    BuildWebMenus(*history, *bookmarks);
}

// The menu `command` goes into while the menu bar's `barMenu` is built;
// null when it goes elsewhere. The Import submenu is made at its first
// command.
QMenu* ViewerWindow::MenuOfCommand(QMenu& menuBarMenu, CommandMenu barMenu, const ViewerCommand& command)
{
    if (command.menu == barMenu)
        return &menuBarMenu;
    if (command.menu != CommandMenu::kFileImport || barMenu != CommandMenu::kFile)
        return nullptr;
    if (!m_importMenu) {
        if (command.separatorBefore && !menuBarMenu.isEmpty())
            menuBarMenu.addSeparator();
        m_importMenu = menuBarMenu.addMenu(tr("&Import"));
        m_importMenu->setObjectName(QStringLiteral("menu.Import"));
        // A reader installed while the program runs shows the next time
        // (the command handler fills it as it opens).
    }
    return m_importMenu;
}

// The shipped syndication links, each opened in the browser by the
// application's command for its place in the list.
void ViewerWindow::AddSyndicationMenu(QMenu& help)
{
    QMenu* links = nullptr;
    for (size_t index = 0; index < kSyndicationCommandEntries; ++index) {
        const std::string* url = GetSyndicationURL(index);
        if (!url)
            break;
        if (url->empty())
            continue;
        if (!links) {
            QAction* before = help.actions().isEmpty() ? nullptr : help.actions().back();
            links = new QMenu(tr("Feeds to Follow"), &help);
            links->setObjectName(QStringLiteral("menu.Syndication"));
            help.insertMenu(before, links);
        }
        QUrl address(ToQString(*url));
        QString shown = address.host().isEmpty() ? ToQString(*url) : address.host() + address.path();
        FourCharCode command = kCommandFirstSyndication + FourCharCode(index);
        connect(links->addAction(shown), &QAction::triggered, this, [command] { PerformShellCommand(command); });
    }
}

void ViewerWindow::BuildToolbar()
{
    m_toolbar = addToolBar(tr("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("varnoke.toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->toggleViewAction()->setText(tr("Show Toolbar"));
    RedrawToolbar();
    struct Icon {
        FourCharCode command;
        QStyle::StandardPixmap icon;
    } const kIcons[] = {
        {kCommandNextUnread, QStyle::SP_ArrowDown},
        {kCommandMarkAllRead, QStyle::SP_DialogApplyButton},
        {kCommandSubscribe, QStyle::SP_FileDialogNewFolder},
        {kCommandRefresh, QStyle::SP_BrowserReload},
        {kCommandUnsubscribe, QStyle::SP_TrashIcon},
        {kCommandSearch, QStyle::SP_FileDialogContentsView},
        {kCommandShowInfo, QStyle::SP_FileDialogInfoView},
        {kCommandShowList, QStyle::SP_FileDialogListView},
        {kCommandOpenNewsFilter, QStyle::SP_FileDialogDetailedView},
        {kCommandDistribute, QStyle::SP_DriveNetIcon},
    };
    for (const ToolbarItem& item : ViewerToolbarItems()) {
        if (item.id == 0) {
            auto* spacer = new QWidget(m_toolbar);
            spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            m_toolbar->addWidget(spacer);
            continue;
        }
        QAction* action = CommandAction(item.id);
        if (!action)
            continue;
        for (const Icon& icon : kIcons) {
            if (icon.command == item.id)
                action->setIcon(style()->standardIcon(icon.icon));
        }
        action->setIconText(CommandLabel(item.label));
        m_toolbar->addAction(action);
    }
}

// The toolbar's mode and size from the settings, and the controls laid out
// again under it.
void ViewerWindow::RedrawToolbar()
{
    switch (ToolbarMode()) {
    case 2:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        break;
    case 3:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        break;
    default:
        m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        break;
    }
    int iconSize = ToolbarSize() == 2 ? 16 : 24;
    m_toolbar->setIconSize(QSize(iconSize, iconSize));
    // The toolbar's height moves every control under it.
    if (m_content)
        AdjustWindowControls(nullptr);
}

void ViewerWindow::FillMenu(QMenu& menu, std::span<const FourCharCode> commands)
{
    UpdateCommandStates();
    for (FourCharCode command : commands) {
        if (command == 0)
            menu.addSeparator();
        else if (QAction* action = CommandAction(command))
            menu.addAction(action);
    }
}

/* ---- Dispatch ---- */

void ViewerWindow::ProcessCommand(FourCharCode command)
{
    if (!m_viewer)
        return;
    if (ProcessLayoutCommand(command))
        return;
    if (command == kCommandHeadlineClicked)
        return m_headlines->ReturnToShownItem();
    if (!FindViewerCommand(command)) {
        LogInfo("the viewer window ignores the command %s", FourCharCodeToString(command).c_str());
        return;
    }
    if (!RunViewerCommand(*m_commands, command, CurrentCommandContext())) {
        // A key or a stale control asked for what cannot be done now.
        QApplication::beep();
        return;
    }
    ScheduleCommandUpdate();
}

// The split bars' commands; false for any other.
bool ViewerWindow::ProcessLayoutCommand(FourCharCode command)
{
    switch (command) {
    case kCommandAdjustWindow:
        m_viewer->webZoomValue = 0; // a manual drag ends the maximised state
        AdjustWindowControls(nullptr);
        return true;
    case kCommandZoomHorizontal:
        ZoomDescription();
        return true;
    case kCommandAdjustDescription:
        AdjustWindowControls(nullptr);
        m_headlines->CenterShownRow();
        return true;
    case kCommandZoomVertical:
        // The subscription pane has no maximised state: a click on its bar does nothing.
        return true;
    default:
        return false;
    }
}

void ViewerWindow::ZoomDescription()
{
    if (std::optional<int> position = ToggleDescriptionZoom(m_viewer->webZoomValue, m_hsplit->Value())) {
        m_hsplit->SetValue(*position);
        ProcessCommand(kCommandAdjustDescription);
    }
}

/* ---- Enabling ---- */

CommandContext ViewerWindow::CurrentCommandContext() const
{
    if (!m_viewer)
        return {};
    ViewerSelection selection;
    const DescriptionView* page = m_description->View();
    selection.subscriptions = m_pane->SelectedSubscriptions();
    for (const NewsList* item : m_headlines->SelectedNews())
        selection.headlines.push_back(item);
    selection.headlineRows = size_t(m_headlines->Model()->rowCount());
    selection.headlineFocus = m_headlines->HasFocus();
    selection.findText = m_headlines->FindField()->text().trimmed().toStdString();
    selection.canGoBack = page->CanGoBack() && IsWebPageURL(m_viewer->currentWebURL);
    selection.canGoForward = page->CanGoForward();
    selection.canBigger = page->CanBigger();
    selection.canSmaller = page->CanSmaller();
    selection.canSnapBack = !m_description->SnapBackURL().empty() && IsWebPageURL(m_viewer->currentWebURL);
    return MakeCommandContext(*m_viewer, selection);
}

void ViewerWindow::UpdateCommandStates()
{
    if (m_commandTimer)
        m_commandTimer->stop();
    CommandContext context = CurrentCommandContext();
    for (const auto& [id, action] : m_actions)
        action->setEnabled(m_viewer && IsViewerCommandEnabled(id, context));
    // Refresh turns into Stop while a round of several feeds runs.
    if (auto refresh = m_actions.find(kCommandRefresh); refresh != m_actions.end()) {
        const bool round = m_viewer && IsRefreshRoundShown();
        refresh->second->setText(round ? tr("Stop") : tr("Refresh"));
        refresh->second->setIconText(refresh->second->text());
        refresh->second->setIcon(style()->standardIcon(round ? QStyle::SP_BrowserStop : QStyle::SP_BrowserReload));
    }
}

void ViewerWindow::ScheduleCommandUpdate()
{
    // Once for a burst of changes: a selection sweep changes it at each row.
    if (m_commandTimer && !m_commandTimer->isActive())
        m_commandTimer->start(0);
}

/* ---- Keys ---- */

// Keys that reach a control of this window after the shortcuts had their
// turn: Enter and Return, the space bar and the control codes no command
// took.
bool ViewerWindow::HandleViewerKey(QObject* watched, QKeyEvent* key)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || !m_viewer)
        return false;
    QWidget* focus = QApplication::focusWidget();
    bool inText = qobject_cast<QLineEdit*>(focus) != nullptr;
    bool inWeb = m_description->IsWebFocused();
    QLineEdit* findField = m_headlines->FindField();
    Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        if (focus == findField) {
            // Return runs the find; an empty field does what Enter does.
            if (findField->text().trimmed().isEmpty())
                return m_description->LoadInWebView(m_headlines->HasFocus());
            m_headlines->RunFind(findField->text());
            return true;
        }
        // In a page the key belongs to the page (a form, a link) unless
        // there is an item's page to move into.
        return m_description->LoadInWebView(m_headlines->HasFocus());
    case Qt::Key_Space:
        if (modifiers != Qt::NoModifier || inText || inWeb)
            return false;
        m_commands->NextUnread();
        return true;
    default:
        break;
    }
    // A control code no command took: a beep, and the control never sees it.
    // Text fields and pages keep their editing keys.
    QString text = key->text();
    if (text.size() != 1 || text.front().unicode() >= 0x20 || inText || inWeb)
        return false;
    switch (text.front().unicode()) {
    case '\b':
    case '\t':
    case '\r':
    case 0x1B: // escape
        return false;
    default:
        break;
    }
    if (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy))
        return false;
    LogInfo("Pressed KeyCode : %x", unsigned(key->key()));
    QApplication::beep();
    return true;
}
