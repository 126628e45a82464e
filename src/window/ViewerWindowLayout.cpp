// The viewer window's layout: every control placed at the frame the core
// computes for the window's size and the split bars (viewer/WindowLayout),
// the headline columns fitted, and the saved layout block and bounds read
// at open and written at quit.
#include "window/ViewerWindow.h"

#include "platform/FourCharCode.h"
#include "viewer/HeadlineModel.h"
#include "window/DescriptionPane.h"
#include "window/HeadlinePane.h"
#include "window/SplitBar.h"
#include "window/SubscriptionPane.h"
#include "window/ViewerControls.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

// The column properties stored as the sort column.
constexpr FourCharCode kColumnProperties[] = {MakeFourCharCode("Head"), MakeFourCharCode("Date"),
                                              MakeFourCharCode("Site")};

/* ---- Layout ---- */

void ViewerWindow::AdjustWindowControls(const QRect* content)
{
    // With a rect from resizeEvent, right() + 1 gives the width because QRect's right edge is
    // inclusive and a widget's own rect starts at 0: a 800-pixel-wide content has right() 799, so
    // width 800. With no rect, the content widget's current size is used instead.
    const int width = content ? content->right() + 1 : m_content->width();
    const int height = content ? content->bottom() + 1 : m_content->height();
    // The frames come from the size and both bar positions. Nothing moves until the placing below,
    // so every control is placed against one consistent set of frames.
    const ViewerControlFrames frames = LayOutViewerControls(width, height, m_vsplit->Value(), m_hsplit->Value());
    // The width before placing is kept so that the columns are refitted only when placing changed
    // the headline list's width.
    const int oldHeadWidth = m_headlines->List()->width();
    // Each entry binds a control to a reference into frames, which lives until the end of the
    // method.
    const std::pair<QWidget*, const ControlFrame&> placed[] = {
        {m_chasing, frames.chasing},   {m_status, frames.status}, {m_mouseOver, frames.mouseOver},
        {m_vsplit, frames.vsplit},     {m_hsplit, frames.hsplit}, {m_pane, frames.pane},
        {m_siteInfo, frames.siteInfo},
    };
    for (const auto& [control, frame] : placed)
        SetControlFrame(control, frame);
    // The headline and description panes place their own inner controls from the same frames.
    m_headlines->PlaceControls(frames);
    m_description->PlaceControls(frames);
    // Until ApplySavedLayout marks the layout applied, no refit happens. During that method's own
    // AdjustWindowControls call, the column widths it has just restored therefore stay as saved.
    if (m_headlines->List()->width() != oldHeadWidth && m_headlines->IsLayoutApplied())
        m_headlines->FitHeadlineColumns();
}

void ViewerWindow::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; the bars are then clamped to the new content size
    // before anything is placed.
    QMainWindow::resizeEvent(event);
    // Bars outside the new limits come back inside them.
    m_vsplit->SetValue(
        LimitSplitPosition(SplitType::kVertical, m_vsplit->Value(), m_content->width(), m_content->height()));
    m_hsplit->SetValue(
        LimitSplitPosition(SplitType::kHorizontal, m_hsplit->Value(), m_content->width(), m_content->height()));
    // The content rect is passed so that AdjustWindowControls takes its size from it rather than
    // reading the widget again.
    QRect content = m_content->rect();
    AdjustWindowControls(&content);
}

// The saved bounds, bar positions, sort, column widths and toolbar state are restored. The bars
// are then clamped, everything is placed, and the panes are filled. Only after this do width
// changes refit the headline columns.
void ViewerWindow::ApplySavedLayout()
{
    QHeaderView* header = m_headlines->List()->header();
    // With no saved parameters, the defaults branch near the end sizes the columns instead.
    std::optional<ViewerLayoutParams> params = LoadViewerWindowParams();
    if (std::optional<Rect> bounds = LoadViewerWindowBounds()) {
        std::vector<Rect> screens;
        for (QScreen* screen : QGuiApplication::screens()) {
            QRect area = screen->availableGeometry();
            // Rect holds 16-bit values in top, left, bottom, right order, with bottom and right
            // one past the last pixel. An available area at (0, 25) of 1920×1055 becomes top 25,
            // left 0, bottom 1080, right 1920.
            screens.push_back(
                Rect{int16_t(area.top()), int16_t(area.left()), int16_t(area.bottom() + 1), int16_t(area.right() + 1)});
        }
        Rect placed = PlaceOnVisibleScreen(*bounds, screens);
        // setGeometry takes a width and height, so these are the exclusive right minus left and
        // bottom minus top.
        setGeometry(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    }
    if (params) {
        m_vsplit->SetValue(params->vsplit);
        m_hsplit->SetValue(params->hsplit);
        // The saved sort property picks the column whose entry in kColumnProperties matches it; if
        // none matches, the sort indicator is left as it is.
        for (int column = 0; column < HeadlineModel::kColumnCount; ++column) {
            if (kColumnProperties[column] == params->sortProperty)
                header->setSortIndicator(
                    column, params->sortOrder == kSortOrderIncreasing ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        // A zero width stands for nothing saved, so that column keeps its current size.
        if (params->headWidth)
            header->resizeSection(HeadlineModel::kColumnTitle, params->headWidth);
        if (params->dateWidth)
            header->resizeSection(HeadlineModel::kColumnDate, params->dateWidth);
        if (params->srcWidth) {
            header->resizeSection(HeadlineModel::kColumnSite, params->srcWidth);
            // The pane keeps its own copy of the site width, and CurrentParams saves that copy
            // rather than the header's size.
            m_headlines->SetSiteColumnWidth(params->srcWidth);
        }
        // srcIndex is the site column's visual position. Only 1 up to kColumnCount − 1 moves it,
        // so 0 and out-of-range values leave the column order unchanged.
        if (params->srcIndex > 0 && params->srcIndex < uint32_t(HeadlineModel::kColumnCount))
            header->moveSection(header->visualIndex(HeadlineModel::kColumnSite), int(params->srcIndex));
        // A zero hideToolbar means the toolbar is shown.
        m_toolbar->setVisible(params->hideToolbar == 0);
    }
    // Apply the bars within this window's limits.
    if (QLayout* frame = layout())
        frame->activate();
    m_vsplit->SetValue(
        LimitSplitPosition(SplitType::kVertical, m_vsplit->Value(), m_content->width(), m_content->height()));
    m_hsplit->SetValue(
        LimitSplitPosition(SplitType::kHorizontal, m_hsplit->Value(), m_content->width(), m_content->height()));
    // nullptr makes AdjustWindowControls read the content widget's size just set by the layout.
    AdjustWindowControls(nullptr);
    // With no saved layout, the date and site columns get the default width and the columns are
    // fitted to the list. The fitting is done here directly, because the applied flag is still
    // unset.
    if (!params) {
        header->resizeSection(HeadlineModel::kColumnDate, kDefaultColumnWidth);
        header->resizeSection(HeadlineModel::kColumnSite, kDefaultColumnWidth);
        m_headlines->SetSiteColumnWidth(kDefaultColumnWidth);
        m_headlines->FitHeadlineColumns();
    }
    // From here on, AdjustWindowControls refits the columns whenever the list's width changes.
    m_headlines->SetLayoutApplied();
    // The panes are filled only after placing, so they draw at their final sizes.
    m_pane->Reload();
    m_description->ShowOverview();
    UpdateSiteInfo();
    m_headlines->UpdateHeadInfo();
    ScheduleBadge();
}

// ApplySavedLayout reads back the same fields that this gathers when the window closes.
ViewerLayoutParams ViewerWindow::CurrentParams() const
{
    ViewerLayoutParams params;
    const QHeaderView* header = m_headlines->List()->header();
    params.hideToolbar = m_toolbar->isVisible() ? 0 : 1;
    // While the viewer has a nonzero webZoomValue, that value is stored in hsplit in place of the
    // horizontal bar's position.
    params.hsplit = uint16_t(m_viewer && m_viewer->webZoomValue ? m_viewer->webZoomValue : m_hsplit->Value());
    params.vsplit = uint16_t(m_vsplit->Value());
    int sortColumn = header->sortIndicatorSection();
    // With no sort indicator, the section is -1, so sortProperty keeps its default.
    if (sortColumn >= 0 && sortColumn < HeadlineModel::kColumnCount)
        params.sortProperty = kColumnProperties[sortColumn];
    params.sortOrder = header->sortIndicatorOrder() == Qt::AscendingOrder ? kSortOrderIncreasing : kSortOrderDecreasing;
    params.headWidth = uint16_t(header->sectionSize(HeadlineModel::kColumnTitle));
    params.dateWidth = uint16_t(header->sectionSize(HeadlineModel::kColumnDate));
    // This is the pane's copy of the site width, which ApplySavedLayout sets alongside the header
    // section.
    params.srcWidth = uint16_t(m_headlines->SiteColumnWidth());
    // This is the visual position that ApplySavedLayout moves the site column back to when it is
    // between 1 and kColumnCount − 1.
    params.srcIndex = uint32_t(header->visualIndex(HeadlineModel::kColumnSite));
    return params;
}

Rect ViewerWindow::CurrentBounds() const
{
    // The same Rect convention as the screens in ApplySavedLayout: bottom and right are exclusive,
    // so a 640-pixel-wide window at left 100 stores right 740.
    QRect bounds = geometry();
    return Rect{int16_t(bounds.top()), int16_t(bounds.left()), int16_t(bounds.bottom() + 1),
                int16_t(bounds.right() + 1)};
}
