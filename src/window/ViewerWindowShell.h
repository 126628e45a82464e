// The shell's face of the viewer while it has its window: the shell's
// requests are passed to the window, and closing saves the model, then the
// window's bounds and layout. OpenViewerWindow (ViewerWindow.h) makes it.
#pragma once

#include "viewer/ShellViewer.h"
#include "viewer/ViewerModel.h"

#include <QPointer>

class ViewerWindow;

class ViewerWindowShell : public ShellViewer {
public:
    ViewerWindowShell(ViewerState* viewer, ViewerWindow* window);
    ~ViewerWindowShell() override;

    bool IsVisible() const override;
    void ShowAndBringToFront() override;
    bool HoldsHotNews() const override;
    void ShowHotNews() override;
    void SubscribeURL(std::string_view url) override;
    void LoadURL(std::string_view url) override;
    void FilterKeyword(std::string_view keyword) override;
    void MarkDownload(std::string_view enclosureURL) override;
    // The pane completes moves inside itself when its drag ends.
    void DragOutSubscription() override { }
    std::string GetCurrentTitle() const override;
    std::string GetCurrentTitleRJ() const override;
    std::string GetCurrentURL() const override;
    bool IsWebLoading() const override;
    WebBounds GetWebBounds() const override;

    // The model's saves first, then the window's bounds and its layout.
    void Close() override;

private:
    ViewerState* m_viewer;
    QPointer<ViewerWindow> m_window;
};
