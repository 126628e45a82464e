// The strip's painting and timers. A frame only places a picture made once
// per entry and repaints the columns it leaves and enters, so a frame costs
// a blit, not a text layout.
#include "tickerwindow/TickerWindow.h"

#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "platform/gui/Desktop.h"
#include "settings/CurrentSettings.h"
#include "settings/FontFamilies.h"
#include "ticker/TickerMessage.h"
#include "tickerwindow/TickerKeys.h"
#include "tickerwindow/TickerSoundPlayer.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <ctime>

// Set by the constructor and cleared by the destructor only while it still points at that window,
// so GetTickerWindow never returns a destroyed strip.
static TickerWindow* gTickerWindow = nullptr;

// Converts the core's tick periods to timer milliseconds.
static constexpr int kMillisecondsPerSecond = 1000;
// Shadows: black at 0.7 over the vector text; grey (13107 of 65535) under
// the script fonts.
static constexpr double kVectorShadowAlpha = 0.7;
// Used only when the entry's drawing mode is kTickerDrawingBitmap; the vector mode uses black at
// kVectorShadowAlpha instead.
static const QColor kBitmapShadowColor(0x33, 0x33, 0x33);
// The shadow is drawn this far right and down from the text, in logical pixels.
static constexpr int kShadowOffset = 1;
// The drawing is made this much wider than measured, for the shadow and for
// glyphs that overhang their advance.
static constexpr int kDrawingOverhang = 4;

/* ---- Fonts and colours ---- */

// The font of an entry's script: the ticker font for Roman text; the
// script's font otherwise, bold for Cyrillic and Korean, one size smaller for
// Cyrillic and Japanese. Missing glyphs come from the fallback fonts.
static QFont GetTickerFont(TickerScript script)
{
    // The size is adjusted per script below and then clamped to at least one pixel, since a pixel
    // size of zero or less is not a usable font size.
    int size = TickerTextSize();
    QFont font;
    switch (script) {
    case kTickerScriptRoman:
        font.setFamily(ToQString(TickerFontName()));
        break;
    case kTickerScriptCyrillic:
        font.setFamily(ToQString(GetFontFamilyNameOrDefault(TickerCyrillicFontID())));
        font.setBold(true);
        --size;
        break;
    case kTickerScriptKorean:
        font.setFamily(ToQString(GetFontFamilyNameOrDefault(TickerKoreanFontID())));
        font.setBold(true);
        break;
    case kTickerScriptChineseTrad:
        font.setFamily(ToQString(GetFontFamilyNameOrDefault(TickerTraditionalChineseFontID())));
        break;
    case kTickerScriptChineseSimp:
        font.setFamily(ToQString(GetFontFamilyNameOrDefault(TickerSimplifiedChineseFontID())));
        break;
    case kTickerScriptJapanese:
        font.setFamily(ToQString(GetFontFamilyNameOrDefault(TickerJapaneseFontID())));
        --size;
        break;
    }
    // For example, a text size of 1 with Cyrillic or Japanese drops to 0 and is raised back to 1
    // here.
    font.setPixelSize(std::max(size, 1));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

static QColor GetTickerColor()
{
    const RGBColor& color = TickerTextColor();
    // Shifting right by 8 keeps the high byte of each channel, so a channel of 0xFFFF becomes 255
    // and 0x8000 becomes 128.
    return QColor(color.red >> 8, color.green >> 8, color.blue >> 8);
}

/* ---- Icons ---- */

static QPixmap MakeFeedIcon()
{
    QPixmap icon(kTickerIconSize, kTickerIconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF2, 0x8A, 0x1E));
    painter.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(5.5, 14.5), 2.2, 2.2);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, so these are quarter arcs from 0 to 90
    // degrees that form the two broadcast waves above the dot.
    painter.drawArc(QRectF(-3.5, 5.5, 18, 18), 0 * 16, 90 * 16);
    painter.drawArc(QRectF(-9.5, -0.5, 30, 30), 0 * 16, 90 * 16);
    return icon;
}

static QPixmap MakeMailIcon()
{
    QPixmap icon(kTickerIconSize, kTickerIconSize);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF envelope(1.5, 4.5, 17, 12);
    painter.setPen(QPen(QColor(0x40, 0x50, 0x70), 1.2));
    painter.setBrush(QColor(0xF4, 0xF6, 0xFA));
    painter.drawRoundedRect(envelope, 1.5, 1.5);
    QPainterPath flap;
    flap.moveTo(envelope.topLeft());
    // The flap's point sits 7 pixels below the envelope's top edge, at its centre.
    flap.lineTo(envelope.center().x(), envelope.top() + 7);
    flap.lineTo(envelope.topRight());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(flap);
    return icon;
}

// The sending program's icon by its process name, else Varnoke's.
static QPixmap MakeApplicationIcon(uint32_t processID)
{
    // A process ID of 0 skips the lookup and goes straight to the fallback icons.
    if (processID != 0) {
        // On Linux this file holds the process's short name followed by a newline, which trimmed()
        // removes before the theme lookup.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(processID));
        if (comm.open(QIODevice::ReadOnly)) {
            QString name = QString::fromUtf8(comm.readAll()).trimmed();
            QIcon themed = QIcon::fromTheme(name);
            if (!themed.isNull())
                return themed.pixmap(kTickerIconSize, kTickerIconSize);
        }
    }
    // If the resource is missing or fails to load, the feed icon below is used, so an entry always
    // has an icon.
    if (std::optional<std::filesystem::path> path = MakeResourcePath("icons/varnoke.png")) {
        QPixmap icon(QString::fromStdString(path->string()));
        if (!icon.isNull())
            return icon.scaled(kTickerIconSize, kTickerIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return MakeFeedIcon();
}

static QPixmap GetEntryIcon(const TickerQueue& entry)
{
    switch (entry.iconRef) {
    case TickerIcon::kFeed:
        return MakeFeedIcon();
    case TickerIcon::kMail:
        return MakeMailIcon();
    case TickerIcon::kApplication:
        return MakeApplicationIcon(entry.newsSender);
    }
    // Reached only for an iconRef value outside the listed cases.
    return MakeFeedIcon();
}

/* ---- The window ---- */

TickerWindow::TickerWindow()
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("TCW "));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle(QStringLiteral("Varnoke Ticker"));
    // The geometry is set before the window registers as the presenter, so the core sees a real
    // width from its first query.
    PlaceOnScreen();
    gTickerWindow = this;
    SetTickerPresenter(this);
    InstallTickerSoundPlayer();

    // Ticks are multiplied by 1000 before dividing, so the conversion keeps precision; for
    // example, 30 ticks at 60 ticks per second gives 500 ms, while dividing first would round the
    // result down to whole seconds.
    m_idleTimer.setInterval(int(kTickerIdlePeriodTicks * kMillisecondsPerSecond / kTicksPerSecond));
    // The window is the connection's context, so the connection ends when the window is destroyed.
    connect(&m_idleTimer, &QTimer::timeout, this, [] { IdleEventLoop(); });
    m_idleTimer.start();
    // A precise timer is used so the effect's frames keep close to their millisecond period.
    m_effectTimer.setTimerType(Qt::PreciseTimer);
    // The timer is connected here but runs only between StartEffectTimer and StopEffectTimer.
    connect(&m_effectTimer, &QTimer::timeout, this, [] { FireTickerEffectTimer(); });
}

TickerWindow::~TickerWindow()
{
    SetTickerPresenter(nullptr);
    if (gTickerWindow == this)
        gTickerWindow = nullptr;
}

TickerWindow* GetTickerWindow()
{
    return gTickerWindow;
}

void TickerWindow::PlaceOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the strip is laid out as if on a 1024 by 768 screen.
    QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // QRect::bottom is the last row, so adding 1 puts the strip flush with the area's lower edge;
    // for example, an area from 0 to 1079 and a 32-pixel strip give a top of 1048.
    setGeometry(area.left(), area.bottom() + 1 - kTickerWindowHeight, area.width(), kTickerWindowHeight);
}

int32_t TickerWindow::GetTickerScreenWidth()
{
    // Re-placing first lets the reported width follow a change of screen or work area.
    PlaceOnScreen();
    return width();
}

int32_t TickerWindow::MeasureTickerText(std::string_view text, TickerScript script)
{
    // It uses the same font as RenderDrawing, so the widths the core lays out with match the drawn
    // glyphs.
    return QFontMetrics(GetTickerFont(script)).horizontalAdvance(ToQString(text));
}

void TickerWindow::ShowTicker()
{
    PlaceOnScreen();
    // A clear frame means the first DrawTickerFrame has no previous rectangle to repaint.
    m_frame = TickerFrame{TickerFrameKind::kClear};
    show(); // stays on top by its flags; raising would take nothing more
}

void TickerWindow::HideTicker()
{
    hide();
    m_frame = TickerFrame{TickerFrameKind::kClear};
    // The cached drawing and its entry pointer are both dropped, so a later entry at the same
    // address is not taken for the old one.
    m_drawing = QPixmap();
    m_drawingEntry = nullptr;
}

void TickerWindow::StartEffectTimer(uint32_t periodTicks)
{
    // Forgetting the entry makes the next frame render the drawing again.
    m_drawingEntry = nullptr;
    m_effectTimer.setInterval(int(periodTicks * kMillisecondsPerSecond / kTicksPerSecond));
    m_effectTimer.start();
    // One frame is fired at once, so the effect does not wait a whole period before it starts.
    FireTickerEffectTimer();
}

void TickerWindow::StopEffectTimer()
{
    m_effectTimer.stop();
}

QPixmap TickerWindow::RenderDrawing(const TickerState& viewer, double textAlpha, double shadowAlpha) const
{
    const TickerQueue& entry = *viewer.queue;
    // Made at the screen's pixel density, so that text stays sharp on a
    // high-density screen.
    const qreal ratio = devicePixelRatioF();
    // The size is in device pixels and the ratio is then set on the pixmap, so painting works in
    // logical pixels; for example, a width of 300 at a ratio of 2 gives a 608-pixel-wide pixmap
    // for the 304 logical pixels. The max keeps a zero width from making a null pixmap.
    QPixmap drawing(QSize(std::max(viewer.drawingWidth + kDrawingOverhang, 1), kTickerWindowHeight) * ratio);
    drawing.setDevicePixelRatio(ratio);
    drawing.fill(Qt::transparent);
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(GetTickerFont(entry.script));
    const bool bitmap = viewer.drawingMode == kTickerDrawingBitmap;
    QColor shadow = bitmap ? kBitmapShadowColor : QColor(0, 0, 0);
    // A vector shadow at shadowAlpha 0.5 gets alpha 0.35, and a bitmap shadow gets 0.5;
    // out-of-range inputs are clamped to the range 0 to 1.
    shadow.setAlphaF(float(std::clamp((bitmap ? 1.0 : kVectorShadowAlpha) * shadowAlpha, 0.0, 1.0)));
    QColor text = GetTickerColor();
    text.setAlphaF(float(std::clamp(textAlpha, 0.0, 1.0)));
    // The baseline is measured up from the strip's bottom edge.
    const int baselineY = kTickerWindowHeight - kTickerTextBaseline;
    // The icon's bottom edge sits kTickerIconBelowBaseline below the text baseline.
    const int iconTop = baselineY + kTickerIconBelowBaseline - kTickerIconSize;
    const QPixmap icon = GetEntryIcon(entry);
    // The shadow is drawn before the text, so the text lies over it.
    auto drawText = [&](int x, const QString& string) {
        painter.setPen(shadow);
        painter.drawText(QPoint(x + kShadowOffset, baselineY + kShadowOffset), string);
        painter.setPen(text);
        painter.drawText(QPoint(x, baselineY), string);
    };
    // The layout is icon, then title, the gap and a second icon, then the message. With a
    // titleWidth of 0, only one icon comes before the message. The widths come from the core's
    // state, not from measuring here.
    int x = 0;
    painter.drawPixmap(x, iconTop, icon);
    x += kTickerIconAdvance;
    if (viewer.titleWidth > 0) {
        drawText(x, ToQString(entry.title.view()));
        x += viewer.titleWidth + kTickerTitleGap;
        painter.drawPixmap(x, iconTop, icon);
        x += kTickerIconAdvance;
    }
    drawText(x, ToQString(viewer.drawMessage));
    return drawing;
}

void TickerWindow::RedrawTickerSettings()
{
    // Settings such as the font or colour changed, so the cached drawing is thrown away whatever
    // entry it belongs to.
    m_drawingEntry = nullptr;
    m_drawing = QPixmap();
    const TickerState& viewer = GetTickerState();
    if (m_frame.kind == TickerFrameKind::kDraw && viewer.queue)
        MakeDrawing(viewer);
    // The whole window is repainted, since the new drawing's size can differ from the old one.
    update();
}

void TickerWindow::MakeDrawing(const TickerState& viewer)
{
    // The drawing is cached by entry pointer, so each entry is laid out once, at full strength.
    if (m_drawingEntry == viewer.queue && !m_drawing.isNull())
        return;
    m_drawing = RenderDrawing(viewer, 1.0, 1.0);
    m_drawingEntry = viewer.queue;
}

QRect TickerWindow::DrawingRect(const TickerFrame& frame) const
{
    if (frame.kind != TickerFrameKind::kDraw || m_drawing.isNull())
        return {};
    // A frame whose baseline equals kTickerTextBaseline is placed at a y of 0; a baseline 2 higher
    // places the drawing at -2, lifting it.
    int dy = kTickerTextBaseline - frame.baseline;
    // The rectangle is clipped to the window, and is empty when nothing is drawn, so it can be
    // joined into a repaint region directly.
    return QRect(QPoint(frame.x, dy), m_drawing.deviceIndependentSize().toSize()).intersected(rect());
}

void TickerWindow::DrawTickerFrame(const TickerState& viewer, const TickerFrame& frame)
{
    // The old frame's rectangle must be taken before m_frame is replaced, or the columns the
    // drawing leaves would never be erased.
    QRect before = DrawingRect(m_frame);
    if (frame.kind == TickerFrameKind::kDraw && viewer.queue) {
        MakeDrawing(viewer);
        bool faded = frame.textAlpha < 1.0 || frame.shadowAlpha < 1.0;
        // A faded frame gets its own rendering at its strengths; at full strength this pixmap is
        // null, so paintEvent uses the cached drawing.
        m_twinkleDrawing = faded ? RenderDrawing(viewer, frame.textAlpha, frame.shadowAlpha) : QPixmap();
    }
    m_frame = frame;
    QRect after = DrawingRect(m_frame);
    QRect dirty = before.united(after);
    // A clear frame repaints everything, because the old rectangle is empty when the cached
    // drawing was already dropped.
    if (frame.kind == TickerFrameKind::kClear)
        dirty = rect();
    if (!dirty.isEmpty())
        update(dirty);
}

void TickerWindow::paintEvent(QPaintEvent* event)
{
    std::timespec start{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    QPainter painter(this);
    // Source mode writes the transparent fill itself, clearing the old pixels in the region; an
    // over-blend of transparency would leave them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    if (m_frame.kind == TickerFrameKind::kDraw && !m_drawing.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        int dy = kTickerTextBaseline - m_frame.baseline;
        painter.drawPixmap(m_frame.x, dy, m_twinkleDrawing.isNull() ? m_drawing : m_twinkleDrawing);
    }
    painter.end();
    std::timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond difference may be negative across a second boundary, and the sum still comes
    // out right; for example, from 1.9 s to 2.1 s gives 1000000 plus -800000, which is 200000
    // microseconds.
    m_paintMicroseconds += (end.tv_sec - start.tv_sec) * 1000000 + (end.tv_nsec - start.tv_nsec) / 1000;
    ++m_paintCount;
}

bool TickerWindow::IsTickerKeyDown(TickerKey key)
{
    return IsFunctionKeyDown(key);
}

void TickerWindow::OpenTickerLink(std::string_view url)
{
    LaunchURL(url);
}

/* ---- The shell's ticker ---- */

namespace {

class TickerShell : public ShellTicker {
public:
    // The strip is created with the shell and lives exactly as long as it.
    TickerShell() : m_window(std::make_unique<TickerWindow>()) { }

    void RegisterMessage(const TickerMessage& message) override
    {
        // Other programs' messages are noted as they arrive, as before the
        // strip existed, so that a sender can see its message was taken.
        LogInfo("ticker message from \"%s\": \"%s\" (priority %d, sound \"%s\", effect \"%s\", "
                "message %d, process %d)",
                message.source.c_str(), message.message.c_str(), int(message.priority), message.sound.c_str(),
                message.effect.c_str(), int(message.messageID), int(message.processID));
        // A negative priority would read as the highest of all: it is the lowest.
        uint32_t priority = message.priority < 0 ? 0 : uint32_t(message.priority);
        // The message and process IDs are passed on as unsigned 32-bit values; a process ID of 0
        // later selects Varnoke's own icon.
        AddMessageToTicker(message.message, priority, message.sound, message.effect, message.source,
                           uint32_t(message.messageID), uint32_t(message.processID));
    }

    void Close() override
    {
        // The core is closed before the window is hidden.
        CloseTicker();
        m_window->hide();
    }

private:
    // Destroying the shell destroys the window, whose destructor unregisters it as the presenter.
    std::unique_ptr<TickerWindow> m_window;
};

} // namespace

std::unique_ptr<ShellTicker> OpenTickerWindow()
{
    // Every call makes a new shell, and with it a new strip window.
    return std::make_unique<TickerShell>();
}
