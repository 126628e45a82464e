// The viewer window's share of enclosure downloads: the download command
// over the selected headlines and the Undownload menu of the subscriptions
// that download their enclosures. The work is the distribution core's.
#include "platform/Log.h"
#include "platform/QtText.h"
#include "viewerdistribution/EnclosureDownloads.h"
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

void ViewerCommandHandler::DownloadEnclosure()
{
    if (!m_viewer)
        return;
    DownloadPodCastings(m_viewer, SelectedNews());
}

// The Undownload item opens a submenu listing the subscriptions that
// download their enclosures; choosing one stops it.
void ViewerCommandHandler::BuildUndownloadMenu()
{
    QAction* action = CommandAction(kCommandUndownload);
    if (!action)
        return;
    m_undownloadMenu = new QMenu(tr("Undownload"), m_window);
    m_undownloadMenu->setObjectName(QStringLiteral("menu.Undownload"));
    action->setMenu(m_undownloadMenu);
    connect(m_undownloadMenu, &QMenu::aboutToShow, this, &ViewerCommandHandler::FillUndownloadMenu);
}

void ViewerCommandHandler::FillUndownloadMenu()
{
    if (!m_undownloadMenu)
        return;
    m_undownloadMenu->clear();
    if (!m_viewer)
        return;
    for (const DownloadSubscription& subscription : ListDownloadSubscriptions(m_viewer->subscriptions)) {
        QAction* item = m_undownloadMenu->addAction(ToQString(subscription.name));
        const uint32_t sid = subscription.sid;
        connect(item, &QAction::triggered, this, [this, sid] {
            if (UndownloadSubscription(m_viewer, sid))
                LogInfo("subscription %u no longer downloads its enclosures", unsigned(sid));
            UpdateCommandStates();
        });
    }
}

void ViewerCommandHandler::Undownload()
{
    if (!m_undownloadMenu)
        return;
    FillUndownloadMenu();
    m_undownloadMenu->popup(QCursor::pos());
}
