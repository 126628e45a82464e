// The viewer window's side of distribution: the distribute toggle with its
// alerts and the toolbar item's animation, the commands that mail or upload
// the news at once, and the menu of distributed subscriptions. Collecting,
// binding and giving the orders are the distribution core's.
#include "window/ViewerCommandHandler.h"
#include "window/ViewerWindow.h"

#include "dialogs/Alerts.h"
#include "distribution/NewsDistribution.h"
#include "distribution/NewsWebPage.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "settings/CurrentSettings.h"
#include "viewer/ViewerOperations.h"
#include "viewerdistribution/DistributionViewer.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QStyle>
#include <QTimer>

// Ticks between two frames of the toolbar item's animation.
constexpr uint32_t kDistributeFrameTicks = 40;
constexpr int kDistributeFrameMilliseconds = int(kDistributeFrameTicks * 1000 / kTicksPerSecond);

void ViewerCommandHandler::BuildDistributionControls()
{
    m_undistributeMenu = new QMenu(tr("Undistribute"), m_window);
    m_undistributeMenu->setObjectName(QStringLiteral("menu.Undistribute"));
    connect(m_undistributeMenu, &QMenu::aboutToShow, this, &ViewerCommandHandler::FillUndistributeMenu);
    if (QAction* undistribute = CommandAction(kCommandUndistribute))
        undistribute->setMenu(m_undistributeMenu);
    m_distributeTimer = new QTimer(this);
    connect(m_distributeTimer, &QTimer::timeout, this, &ViewerCommandHandler::IdleDistributeIcon);
    ShowDistributeState();
}

// The toggle's label and the toolbar item's icon as automatic distribution
// stands; the animation runs only while it is on.
void ViewerCommandHandler::ShowDistributeState()
{
    QAction* toggle = CommandAction(kCommandDistribute);
    if (!toggle)
        return;
    const DistributionState& distribution = GetDistributionState();
    toggle->setText(distribution.autoDistribute ? tr("Stop Distribution") : tr("Start Distribution"));
    if (!distribution.autoDistribute) {
        m_distributeTimer->stop();
        toggle->setIcon(m_window->style()->standardIcon(QStyle::SP_DriveNetIcon));
        return;
    }
    IdleDistributeIcon();
    m_distributeTimer->start(kDistributeFrameMilliseconds);
}

void ViewerCommandHandler::IdleDistributeIcon()
{
    DistributionState& distribution = GetDistributionState();
    QAction* toggle = CommandAction(kCommandDistribute);
    if (!toggle || !distribution.autoDistribute)
        return;
    // Two frames: odd counts show one, even counts the other.
    toggle->setIcon(
        m_window->style()->standardIcon(distribution.distProgCount % 2 ? QStyle::SP_ArrowUp : QStyle::SP_ArrowRight));
    ++distribution.distProgCount;
    distribution.distProgTicks = TickCount();
}

void ViewerCommandHandler::ToggleDistribution()
{
    DistributionState& distribution = GetDistributionState();
    if (distribution.autoDistribute) {
        distribution.autoDistribute = false;
        LogInfo("Automatic distribution stopped");
        ShowDistributeState();
        return;
    }
    if (!IsEnvReadyForDistribution()) {
        MobileSettingAlert(m_window);
        return;
    }
    if (!HasDistributableSubscriptionList(m_viewer->subscriptions) && !DistributesHotNews()) {
        MobileNewsAlert(m_window);
        return;
    }
    distribution.autoDistribute = true;
    distribution.distProgCount = 0;
    LogInfo("Automatic distribution started");
    ShowDistributeState();
}

// Both commands send the news now, by their own way whatever the setting
// says; the settings they need must be there first.
void ViewerCommandHandler::MailNewsNow()
{
    if (DistributionMailAddress().empty() || DistributionSenderAddress().empty() || DistributionSmtpHost().empty()) {
        MobileSettingAlert(m_window);
        return;
    }
    DistributionViewer viewer = MakeDistributionViewer();
    NewsSelection selection = CollectNewsForMail(viewer.news(), DistributesHotNews());
    if (selection.empty()) {
        LogInfo("No news to distribute as mail");
        return;
    }
    SendNewsAsMail(selection, viewer.news, [save = viewer.saveMarks](OSStatus status) {
        if (status == kNoErr && save)
            save();
    });
}

void ViewerCommandHandler::UploadNewsNow()
{
    if (UploadSiteAddress().empty() || UploadSiteUser().empty() || UploadSitePassword().empty()) {
        MobileSettingAlert(m_window);
        return;
    }
    DistributionViewer viewer = MakeDistributionViewer();
    UploadTarvish(CollectNewsForWeb(viewer.news(), DistributesHotNews()), [](OSStatus) {});
}

void ViewerCommandHandler::OpenUndistributeMenu()
{
    m_undistributeMenu->popup(QCursor::pos());
}

// One item per subscription marked for distribution, in tree order;
// folders without the mark are searched through.
void ViewerCommandHandler::FillUndistributeMenu()
{
    m_undistributeMenu->clear();
    auto add = [this](auto& self, const SubscriptionList* list) -> void {
        for (const SubscriptionList* node = list; node; node = node->next) {
            if (!(node->options & kOptionDistribute)) {
                self(self, node->child);
                continue;
            }
            QAction* item = m_undistributeMenu->addAction(QString::fromUtf8(node->name.view()));
            const uint32_t sid = node->sid;
            connect(item, &QAction::triggered, this, [this, sid] {
                SubscriptionList* subscription = FindSubscriptionByID(m_viewer->subscriptions, sid);
                if (!subscription)
                    return;
                LogInfo("Undistribute '%s'", subscription->name.c_str());
                subscription->options &= ~kOptionDistribute;
                MarkAutoSave(m_viewer);
                AnnounceSubscriptionChange(m_viewer, sid, RowReveal::kRedrawOnly);
                ScheduleCommandUpdate();
            });
        }
    };
    add(add, m_viewer ? m_viewer->subscriptions : nullptr);
}
