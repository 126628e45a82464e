// The subscription info windows: one ordinary window per subscription (a
// feed, a search feed, a mail account or a folder), placed in a staggered
// grid, whose edits are applied when it closes. This header is what the
// viewer window and the shell's quit reach them through; the kinds are in
// FeedInfoWindow.cpp and OtherInfoWindows.cpp.
#pragma once

#include "viewer/SubscriptionSettings.h"
#include "viewer/ViewerModel.h"

#include <QPoint>
#include <QWidget>

#include <cstdint>

class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QVBoxLayout;

/* ---- Opening and finding ---- */

// Opens the info window of the subscription `sid` of `window` (null: the open
// viewer), or brings its open one to the front. Null for an unknown `sid`
// and for a kind without one (HasSubscriptionInfo). `window`, when given,
// must outlive the info window: CloseAllInfoWindows before it goes.
QWidget* OpenInfoWindow(ViewerState* viewer, uint32_t sid);

// The open info window of `sid`; null when none is open.
QWidget* FindInfoWindow(uint32_t sid);
// Whether any info window is open.
bool IsExistInfoWindow();

// The interval and expiry controls of the open window of `sid` again from
// the subscription (the change sheet changed them).
void UpdateInfoWindow(uint32_t sid);

// Closes the windows whose subscriptions are gone from the tree (their
// edits have nothing to go to); called after rows are removed.
void CloseInfoWindowsOfRemoved();

// Closes every open info window, applying its edits, before the model is
// saved at quit or freed. An address a window refuses cannot be asked about
// any more: it is dropped with a diagnostic and the other edits are kept.
void CloseAllInfoWindows();

// The top left corner of the next window opened, in global coordinates: six
// places in two rows of three, each round of six 12 pixels right of and
// below the last. The count starts again when no info window is open.
QPoint GetStaggerPosition();

/* ---- What the kinds share ---- */

class InfoWindow : public QWidget {
    Q_OBJECT
public:
    InfoWindow(ViewerState* viewer, const SubscriptionList& subscription);
    ~InfoWindow() override;

    uint32_t SubscriptionID() const { return m_sid; }

    // Closes the window as the quit does: refused edits are dropped.
    void CloseForQuit();
    // The schedule controls again from the subscription; the kinds without
    // them ignore it.
    virtual void Refill(const SubscriptionList& subscription) { (void)subscription; }

protected:
    // Applies the window's edits to its subscription when it closes. A
    // verdict other than kApplied and kGone keeps the window open (unless
    // the quit closes it) with the reason shown.
    virtual SettingsVerdict Apply() = 0;

    void closeEvent(QCloseEvent* event) override;

    // The layout the kinds fill: a title, a form, then their extras.
    QFormLayout* Form() const { return m_form; }
    QVBoxLayout* Body() const { return m_body; }
    // The subscription's settings as they are now, made valid; null when
    // it is gone.
    const SubscriptionList* Subscription() const;
    ViewerState* Viewer() const { return m_viewer; }
    bool IsQuitting() const { return m_quitting; }
    // A label of the window's texts (translated).
    static QString Text(const char* text);
    // Closes the form and adds the Close button; called once the kind
    // built its controls.
    void FinishLayout();

private:
    void ShowProblem(SettingsVerdict verdict);

    ViewerState* m_viewer;
    uint32_t m_sid;
    bool m_quitting = false;
    bool m_closed = false;
    QVBoxLayout* m_body;
    QFormLayout* m_form;
    QLabel* m_problem;
};

// The kinds (FeedInfoWindow.cpp, OtherInfoWindows.cpp).
InfoWindow* MakeFeedInfoWindow(ViewerState* viewer, const SubscriptionList& feed);
InfoWindow* MakeMailInfoWindow(ViewerState* viewer, const SubscriptionList& mail);
InfoWindow* MakeFolderInfoWindow(ViewerState* viewer, const SubscriptionList& folder);
InfoWindow* MakeSearchInfoWindow(ViewerState* viewer, const SubscriptionList& search);
