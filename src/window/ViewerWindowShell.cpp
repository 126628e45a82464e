// The shell's requests passed on to the viewer window, the quit-time saves
// in their order, and OpenViewerWindow, which puts the core, its presenter,
// the window and this face together.
#include "window/ViewerWindowShell.h"

#include "dialogs/InfoWindows.h"

#include "platform/Encodings.h"
#include "platform/Log.h"
#include "settings/CurrentSettings.h"
#include "viewer/PseudoLists.h"
#include "viewer/ViewerOperations.h"
#include "window/ViewerWindow.h"
#include "window/WindowPresenter.h"

#include <QGuiApplication>

// GetCurrentTitleRJ converts titles to this target encoding.
constexpr std::string_view kLegacyTitleEncoding = "ISO-8859-1//TRANSLIT";

// m_window is a QPointer, so it becomes null once the window is destroyed. Every forwarding method
// then returns its empty result or does nothing.
ViewerWindowShell::ViewerWindowShell(ViewerState* viewer, ViewerWindow* window) : m_viewer(viewer), m_window(window)
{
}

ViewerWindowShell::~ViewerWindowShell()
{
    // Close returns at once when the window is already gone, so an earlier explicit Close makes
    // this a no-op.
    Close();
}

bool ViewerWindowShell::IsVisible() const
{
    return m_window && m_window->isVisible();
}

void ViewerWindowShell::ShowAndBringToFront()
{
    if (m_window)
        m_window->ShowAndBringToFront();
}

bool ViewerWindowShell::HoldsHotNews() const
{
    // A zero ID from FindHotSubscriptionID means no hot subscription.
    return m_viewer && FindHotSubscriptionID(m_viewer->subscriptions) != 0;
}

void ViewerWindowShell::ShowHotNews()
{
    if (m_window)
        m_window->ShowHotNews();
}

void ViewerWindowShell::SubscribeURL(std::string_view url)
{
    if (m_window)
        m_window->SubscribeURL(url);
}

void ViewerWindowShell::LoadURL(std::string_view url)
{
    if (m_window)
        m_window->LoadURL(url);
}

void ViewerWindowShell::FilterKeyword(std::string_view keyword)
{
    if (m_window)
        m_window->FilterKeyword(keyword);
}

void ViewerWindowShell::MarkDownload(std::string_view enclosureURL)
{
    if (m_window)
        m_window->MarkDownload(enclosureURL);
}

std::string ViewerWindowShell::GetCurrentTitle() const
{
    return m_window ? m_window->CurrentTitle() : std::string();
}

// If the conversion fails, value_or turns it into an empty string.
std::string ViewerWindowShell::GetCurrentTitleRJ() const
{
    // Readers of the old form take the desktop's legacy single-byte
    // encoding; characters it lacks are approximated.
    return ConvertEncoding(GetCurrentTitle(), "UTF-8", kLegacyTitleEncoding).value_or(std::string());
}

std::string ViewerWindowShell::GetCurrentURL() const
{
    return m_window ? m_window->CurrentURL() : std::string();
}

bool ViewerWindowShell::IsWebLoading() const
{
    return m_viewer && m_viewer->webLoading;
}

WebBounds ViewerWindowShell::GetWebBounds() const
{
    return m_window ? m_window->WebBoundsOnScreen() : WebBounds{};
}

void ViewerWindowShell::Close()
{
    // A null window means Close has already run or the window is gone; in that case nothing is
    // saved or closed.
    if (!m_window)
        return;
    // Open info windows apply their edits first, so that the saves keep them.
    CloseAllInfoWindows();
    // Both the layout and the bounds are read while the window still exists, because they are
    // saved only after it is deleted.
    ViewerLayoutParams params = m_window->CurrentParams();
    Rect bounds = m_window->CurrentBounds();
    // The model is detached before the window is deleted. The core is closed only after the window
    // is gone, and m_viewer is cleared with it.
    m_window->DetachModel();
    delete m_window.data();
    m_window = nullptr;
    CloseNewsViewerCore();
    m_viewer = nullptr;
    // A failed save is only logged; Close still goes on to the layout save.
    if (OSStatus status = SaveViewerWindowBounds(bounds); status != kNoErr)
        LogFailure("the viewer window's position was not saved (%d)", int(status));
    if (OSStatus status = SaveViewerWindowParams(params); status != kNoErr)
        LogFailure("the viewer window's layout was not saved (%d)", int(status));
}

/* ---- Opening ---- */

static bool IsShiftKeyHeldNow()
{
    // The keyboard state is read live at each call, not taken from the last event.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// Only one viewer may be open at a time. A second call logs the failure and returns null, leaving
// the open viewer untouched.
std::unique_ptr<ShellViewer> OpenViewerWindow()
{
    if (GetViewerState()) {
        LogFailure("the viewer is open already");
        return nullptr;
    }
    // The shift reader is set before the core opens.
    SetShiftKeyReader(IsShiftKeyHeldNow);
    auto presenter = std::make_unique<WindowPresenter>();
    // A raw pointer is kept because the presenter is moved into the core on the next line.
    WindowPresenter* drawer = presenter.get();
    ViewerState* viewer = OpenNewsViewerCore(std::move(presenter));
    auto* window = new ViewerWindow(viewer);
    // Until this line the presenter has no window, so any drawing during the core's opening and
    // the window's construction draws nothing.
    drawer->SetWindow(window);
    // The saved layout is applied before the window can be shown, so it never appears at its
    // default size.
    window->ApplySavedLayout();
    // Without this setting, the window stays hidden until ShowAndBringToFront.
    if (OpensViewerAtStart())
        window->show();
    return std::make_unique<ViewerWindowShell>(viewer, window);
}
