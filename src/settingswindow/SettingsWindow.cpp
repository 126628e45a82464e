// The settings window: its panes, the choices that apply at once, and the
// close that reads the controls back and saves. Menus map to stored values
// through settings/SettingsChoices, which never lets a damaged value through.
#include "settingswindow/SettingsWindow.h"

#include "dialogs/WindowBounds.h"
#include "platform/Log.h"
#include "platform/QtText.h"
#include "settings/CurrentSettings.h"
#include "settings/PreferencesFile.h"
#include "settings/SettingsChoices.h"
#include "settings/StyleSheets.h"
#include "settingswindow/DistributionPane.h"
#include "settingswindow/StyleSheetChooser.h"
#include "ticker/Ticker.h"
#include "viewer/ViewerOperations.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

// The one open settings window, or null. OpenSettingsWindow sets it and reuses it. The destructor
// clears it only when it still points at the window being destroyed, so a later open builds a new
// window.
static SettingsWindow* gSettingsWindow = nullptr;

// Used both for the colour buttons' icon size and for the swatch pixmap, so the swatch fills the
// icon exactly.
constexpr QSize kColorSwatchSize(40, 14);
// The fixed items of the style-sheet menu; the css folder's sheets follow.
constexpr int kNoStyleSheetIndex = 0;
// The fixed items are None at 0 and Choose File… at 1. FillStyleSheetMenu inserts the separator at
// 2 after those two items, so the css folder's sheets start at 3.
constexpr int kChooseStyleSheetIndex = 1;
constexpr int kStyleSheetSeparatorIndex = 2;
constexpr int kFirstStyleSheetIndex = 3;

// Columns: the menu text of `headlineSize` 1 to 4.
static const char* const kHeadlineSizeLabels[kHeadlineSizeItems] = {
    QT_TRANSLATE_NOOP("SettingsWindow", "Small"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Standard"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Roomy"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Large"),
};
// Menu index i shows toolbar mode item i + 1; ReadSettingsWindow adds the one back before
// ToolbarModeOfItem.
static const char* const kToolbarModeLabels[kToolbarModeItems] = {
    QT_TRANSLATE_NOOP("SettingsWindow", "Icon and Label"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Icon Only"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Label Only"),
};
// Index 0 to 2 are items 1 to 3 of AutoSwitchOfItem, in the order of this table.
static const char* const kAutoSwitchLabels[kAutoSwitchItems] = {
    QT_TRANSLATE_NOOP("SettingsWindow", "Never"),
    QT_TRANSLATE_NOOP("SettingsWindow", "When the item has no description or enclosure"),
    QT_TRANSLATE_NOOP("SettingsWindow", "Always"),
};

// Takes the record's 16-bit channels as they are; fromRgba64's default alpha makes the colour
// fully opaque.
static QColor ToQColor(const RGBColor& color)
{
    return QColor::fromRgba64(color.red, color.green, color.blue);
}

// Keeps only the 16-bit red, green and blue channels and drops alpha, so a colour survives the
// round trip through ToQColor unchanged.
static RGBColor ToRGBColor(const QColor& color)
{
    QRgba64 rgb = color.rgba64();
    return RGBColor{rgb.red(), rgb.green(), rgb.blue()};
}

// A filled rectangle of the colour with a dark grey outline. The rect is shrunk by one pixel on
// the right and bottom because drawRect's outline reaches one pixel past its rectangle, and the
// outer edge would otherwise be cut off.
static QIcon ColorSwatch(const RGBColor& color)
{
    QPixmap swatch(kColorSwatchSize);
    swatch.fill(ToQColor(color));
    QPainter painter(&swatch);
    painter.setPen(Qt::darkGray);
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    return QIcon(swatch);
}

// N is deduced from the label table, so the menu has exactly one item per label, in table order.
// The "SettingsWindow" context matches the QT_TRANSLATE_NOOP marks on the tables.
template <size_t N> static QComboBox* MakeMenu(QWidget* parent, const char* name, const char* const (&labels)[N])
{
    auto* menu = new QComboBox(parent);
    menu->setObjectName(name);
    for (const char* label : labels)
        menu->addItem(QCoreApplication::translate("SettingsWindow", label));
    return menu;
}

static QCheckBox* MakeCheck(QWidget* parent, const char* name, const QString& label)
{
    auto* check = new QCheckBox(label, parent);
    check->setObjectName(name);
    return check;
}

/* ---- Panes ---- */

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("settingsWindow");
    setWindowTitle(tr("Preferences"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("tabs");
    m_tabs->addTab(MakeGeneralPane(), tr("General"));
    m_tabs->addTab(MakeHeadlinesPane(), tr("Headlines"));
    m_tabs->addTab(MakeDescriptionPane(), tr("Description"));
    m_tabs->addTab(MakeTickerPane(), tr("Ticker"));
    m_distribution = new DistributionPane(m_tabs);
    m_tabs->addTab(m_distribution, tr("Distribution"));
    layout->addWidget(m_tabs);
    // The toolbar's mode and size before any edit; ApplySettingsWindow compares against these to
    // decide whether the toolbar must be redrawn.
    m_openedToolbarMode = ToolbarMode();
    m_openedToolbarSize = ToolbarSize();
    // The controls are filled only after every pane and the distribution pane exist, because
    // FillSettingsWindow writes into all of them.
    FillSettingsWindow();
    RestoreBounds();
}

SettingsWindow::~SettingsWindow()
{
    if (gSettingsWindow == this)
        gSettingsWindow = nullptr;
}

QWidget* SettingsWindow::MakeGeneralPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    m_startAtLogin = MakeCheck(pane, "startAtLogin", tr("Start Varnoke at log-in"));
    m_openStartup = MakeCheck(pane, "openStartup", tr("Show the windows when started at login"));
    m_showCounts = MakeCheck(pane, "showCounts", tr("Show item counts after the subscription names"));
    m_toolbarMode = MakeMenu(pane, "toolbarMode", kToolbarModeLabels);
    m_toolbarSmall = MakeCheck(pane, "toolbarSmall", tr("Small toolbar icons"));
    m_dontSwitchBrowser =
        MakeCheck(pane, "dontSwitchBrowser", tr("Open links in the browser without bringing it to the front"));
    form->addRow(m_startAtLogin);
    form->addRow(m_openStartup);
    form->addRow(m_showCounts);
    form->addRow(tr("Toolbar shows:"), m_toolbarMode);
    // The empty label puts the check box in the field column, under the toolbar menu.
    form->addRow(QString(), m_toolbarSmall);
    form->addRow(m_dontSwitchBrowser);
    return pane;
}

// The member pointer picks which colour of SettingsRecord this button shows and edits. The lambda
// keeps the button and the member pointer so ChooseColor can store the colour and redraw this
// button's swatch.
QPushButton* SettingsWindow::MakeColorButton(const char* name, RGBColor SettingsRecord::*field, const QString& title)
{
    auto* button = new QPushButton;
    button->setObjectName(name);
    button->setIconSize(kColorSwatchSize);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setIcon(ColorSwatch(GetSettings().*field));
    connect(button, &QPushButton::clicked, this, [this, button, field, title] { ChooseColor(button, field, title); });
    return button;
}

QWidget* SettingsWindow::MakeHeadlinesPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    m_headlineSize = MakeMenu(pane, "headlineSize", kHeadlineSizeLabels);
    form->addRow(tr("Headline size:"), m_headlineSize);
    form->addRow(tr("Unread:"), MakeColorButton("unreadColor", &SettingsRecord::unreadColor, tr("Unread Headlines")));
    form->addRow(tr("Read:"), MakeColorButton("readColor", &SettingsRecord::readColor, tr("Read Headlines")));
    form->addRow(tr("Permanent:"), MakeColorButton("permColor", &SettingsRecord::permColor, tr("Permanent Headlines")));
    form->addRow(
        tr("Enclosure downloaded:"),
        MakeColorButton("diddlColor", &SettingsRecord::downloadedColor, tr("Headlines with a Downloaded Enclosure")));
    form->addRow(tr("Alternate rows:"),
                 MakeColorButton("alterColor", &SettingsRecord::alterColor, tr("Background of Alternate Rows")));
    return pane;
}

QWidget* SettingsWindow::MakeDescriptionPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    m_htmlFont = new QComboBox(pane);
    m_htmlFont->setObjectName("htmlFont");
    // Index 0 stands for the default font, so the installed families start at index 1. That is why
    // SelectFamily gets 1 here and ApplySettingsWindow turns index 0 into an empty font name.
    m_htmlFont->addItem(tr("Default"));
    m_htmlFont->addItems(QFontDatabase::families());
    m_htmlSize = new QComboBox(pane);
    m_htmlSize->setObjectName("htmlSize");
    m_htmlSize->addItem(tr("Default"));
    // Item 1 is Default, and items 2 to kHtmlSizeItems show their point size, so menu index = item
    // − 1.
    for (int item = 2; item <= kHtmlSizeItems; ++item)
        m_htmlSize->addItem(tr("%1 points").arg(HtmlSizeOfItem(item, 0)));
    m_styleSheet = new QComboBox(pane);
    m_styleSheet->setObjectName("styleSheet");
    m_styleSheetStatus = new QLabel(pane);
    m_styleSheetStatus->setObjectName("styleSheetStatus");
    m_styleSheetStatus->setWordWrap(true);
    m_styleSheetStatus->hide(); // shown only while it tells something

    m_autoSwitch = MakeMenu(pane, "autoSwitch", kAutoSwitchLabels);
    m_autoExpand = MakeCheck(pane, "autoExpand", tr("Enlarge the pane when it shows a web page"));
    m_useFaviconCSS = MakeCheck(pane, "useFaviconCSS", tr("Use the style sheets made for single sites"));
    m_usePlayer = MakeCheck(pane, "usePlayer", tr("Play video enclosures in the media player"));
    form->addRow(tr("Font:"), m_htmlFont);
    form->addRow(tr("Size:"), m_htmlSize);
    form->addRow(tr("Style sheet:"), m_styleSheet);
    form->addRow(QString(), m_styleSheetStatus);
    form->addRow(tr("Show the linked page:"), m_autoSwitch);
    form->addRow(m_autoExpand);
    form->addRow(m_useFaviconCSS);
    form->addRow(m_usePlayer);
    return pane;
}

QWidget* SettingsWindow::MakeTickerPane()
{
    auto* pane = new QWidget;
    auto* form = new QFormLayout(pane);
    m_tickerFont = new QComboBox(pane);
    m_tickerFont->setObjectName("tickerFont");
    // No Default item here: the ticker menu is all families, so SelectFamily inserts a missing
    // family at 0.
    m_tickerFont->addItems(QFontDatabase::families());
    m_tickerSize = new QComboBox(pane);
    m_tickerSize->setObjectName("tickerSize");
    // Items 1 to kTickerSizeItems at indexes 0 upward; ReadSettingsWindow maps index + 1 back
    // through TickerSizeOfItem.
    for (int item = 1; item <= kTickerSizeItems; ++item)
        m_tickerSize->addItem(tr("%1 points").arg(TickerSizeOfItem(item)));
    form->addRow(tr("Font:"), m_tickerFont);
    form->addRow(tr("Size:"), m_tickerSize);
    form->addRow(tr("Colour:"), MakeColorButton("tickerColor", &SettingsRecord::tickerColor, tr("Ticker Text")));
    return pane;
}

/* ---- Controls and records ---- */

// Selects the item showing `family`; a family not installed gets an item of
// its own at the top, so that closing keeps it.
static void SelectFamily(QComboBox* menu, const QString& family, int first)
{
    // Say the family is "Foo", it isn't installed, and first is 1. "Foo" goes in at index 1, just
    // after Default, and is selected. currentText() is then "Foo", so the close writes the same
    // name back.
    int index = menu->findText(family);
    if (index < 0) {
        menu->insertItem(first, family);
        index = first;
    }
    menu->setCurrentIndex(index);
}

void SettingsWindow::FillSettingsWindow()
{
    const SettingsRecord& environs = GetSettings();
    // The box shows StartsAtLogin(), not the record's startAtLogin field, though
    // ReadSettingsWindow writes the box into that field.
    m_startAtLogin->setChecked(StartsAtLogin());
    m_openStartup->setChecked(environs.openStartup != 0);
    m_showCounts->setChecked(environs.showCounts != 0);
    // The choice helpers give 1-based items; the menus are 0-based.
    m_toolbarMode->setCurrentIndex(ToolbarModeItem(environs.toolbarMode) - 1);
    m_toolbarSmall->setChecked(environs.toolbarSize == kToolbarSizeSmall);
    m_dontSwitchBrowser->setChecked(environs.dontSwitchBrowser != 0);
    m_headlineSize->setCurrentIndex(HeadlineSizeItem(environs.headlineSize) - 1);
    if (DescriptionFontIsDefault())
        m_htmlFont->setCurrentIndex(0);
    else
        SelectFamily(m_htmlFont, ToQString(DescriptionFontName()), 1);
    m_htmlSize->setCurrentIndex(HtmlSizeItem(environs.htmlSize) - 1);
    FillStyleSheetMenu();
    m_autoSwitch->setCurrentIndex(AutoSwitchItem(environs.autoSwitch) - 1);
    m_autoExpand->setChecked(environs.autoExpand != 0);
    m_useFaviconCSS->setChecked(environs.useFaviconCSS != 0);
    // Inverted: the box means "use the player", the record keeps dontUseMediaPlayer.
    m_usePlayer->setChecked(environs.dontUseMediaPlayer == 0);
    SelectFamily(m_tickerFont, ToQString(TickerFontName()), 0);
    m_tickerSize->setCurrentIndex(TickerSizeItem(environs.tickerSize) - 1);
    // The upload password comes from its own accessor, not from the records.
    m_distribution->Setup(environs, GetExtendedSettings(), UploadSitePassword());
    // Connected only after the menus hold their values, so filling them doesn't act as a user's
    // choice. activated, unlike currentIndexChanged, fires only on a user's pick, never on
    // setCurrentIndex.
    connect(m_headlineSize, &QComboBox::currentIndexChanged, this, &SettingsWindow::ChooseHeadlineSize);
    connect(m_styleSheet, &QComboBox::activated, this, &SettingsWindow::ChooseStyleSheet);
}

void SettingsWindow::ReadSettingsWindow(SettingsRecord& environs) const
{
    environs.startAtLogin = m_startAtLogin->isChecked() ? 1 : 0;
    environs.openStartup = m_openStartup->isChecked() ? 1 : 0;
    environs.showCounts = m_showCounts->isChecked() ? 1 : 0;
    environs.toolbarMode = ToolbarModeOfItem(m_toolbarMode->currentIndex() + 1, environs.toolbarMode);
    environs.toolbarSize = m_toolbarSmall->isChecked() ? kToolbarSizeSmall : 0;
    environs.dontSwitchBrowser = m_dontSwitchBrowser->isChecked() ? 1 : 0;
    // Stored as the item itself, 1 to 4, as ChooseHeadlineSize does.
    environs.headlineSize = uint16_t(m_headlineSize->currentIndex() + 1);
    environs.htmlSize = HtmlSizeOfItem(m_htmlSize->currentIndex() + 1, environs.htmlSize);
    environs.autoSwitch = AutoSwitchOfItem(m_autoSwitch->currentIndex() + 1);
    environs.autoExpand = m_autoExpand->isChecked() ? 1 : 0;
    environs.useFaviconCSS = m_useFaviconCSS->isChecked() ? 1 : 0;
    environs.dontUseMediaPlayer = m_usePlayer->isChecked() ? 0 : 1;
    environs.tickerSize = TickerSizeOfItem(m_tickerSize->currentIndex() + 1);
}

void SettingsWindow::RestoreBounds()
{
    RestoreWidgetBounds(*this, kSettingsWindowID);
}

void SettingsWindow::SaveBounds() const
{
    SaveWidgetBounds(*this, kSettingsWindowID, "settings window");
}

void SettingsWindow::ApplySettingsWindow()
{
    // Both the close and the quit call this; the flag makes a second call do nothing, so the
    // records are read back and saved once.
    if (m_applied)
        return;
    m_applied = true;
    // Starting from the current records keeps every field no control covers. That includes the
    // colours, headline size and style sheet already set at once.
    SettingsRecord environs = GetSettings();
    ExtendedSettingsRecord extendedSettings = GetExtendedSettings();
    std::string password;
    ReadSettingsWindow(environs);
    m_distribution->Retrieve(environs, extendedSettings, password);
    SetSettings(environs);
    SetExtendedSettings(extendedSettings);
    SetUploadSitePassword(password);
    // Index 0 is the Default item, stored as an empty name.
    SetDescriptionFontName(m_htmlFont->currentIndex() == 0 ? std::string() : m_htmlFont->currentText().toStdString());
    SetTickerFontName(m_tickerFont->currentText().toStdString());
    // A failed save is only logged: the window still closes and the edits stay in the in-memory
    // settings.
    OSStatus status = SaveSettings();
    if (status != kNoErr)
        LogFailure("settings not saved: %d", int(status));
    SaveBounds();
    // Only a changed mode or size redraws the toolbar. The description, subscriptions and ticker
    // are refreshed on every apply.
    if (ToolbarMode() != m_openedToolbarMode || ToolbarSize() != m_openedToolbarSize)
        AnnounceToolbarChange(nullptr);
    AnnounceDescriptionChange(nullptr);
    AnnounceSubscriptionsChange(nullptr);
    ApplyTickerSettings();
}

// Applies first while the controls still exist. deleteLater then destroys the window, and its
// destructor clears gSettingsWindow.
void SettingsWindow::closeEvent(QCloseEvent* event)
{
    ApplySettingsWindow();
    event->accept();
    deleteLater();
}

/* ---- At once ---- */

void SettingsWindow::ChooseColor(QPushButton* button, RGBColor SettingsRecord::*field, const QString& title)
{
    QColor chosen = QColorDialog::getColor(ToQColor(GetSettings().*field), this, title);
    // The dialog returns an invalid colour when cancelled, and the stored colour stays as it was.
    if (!chosen.isValid())
        return;
    SettingsRecord environs = GetSettings();
    environs.*field = ToRGBColor(chosen);
    SetSettings(environs);
    button->setIcon(ColorSwatch(environs.*field));
    // The ticker colour goes to the ticker; every other colour button belongs to the headlines.
    if (field == &SettingsRecord::tickerColor)
        ApplyTickerSettings();
    else
        AnnounceHeadlineChange(nullptr, false);
}

void SettingsWindow::ChooseHeadlineSize(int index)
{
    SettingsRecord environs = GetSettings();
    // Index 0 to 3 becomes headlineSize 1 to 4.
    environs.headlineSize = uint16_t(index + 1);
    SetSettings(environs);
    AnnounceHeadlineChange(nullptr, true);
}

std::optional<int> SettingsWindow::FindStyleSheetItem(const QString& name) const
{
    // The search starts at the first sheet, so a sheet named like a fixed item ("None") never
    // matches it.
    for (int index = kFirstStyleSheetIndex; index < m_styleSheet->count(); ++index) {
        if (m_styleSheet->itemText(index) == name)
            return index;
    }
    return std::nullopt;
}

void SettingsWindow::FillStyleSheetMenu()
{
    m_styleSheet->clear();
    m_styleSheet->addItem(tr("None"));
    m_styleSheet->addItem(tr("Choose File…"));
    m_styleSheet->insertSeparator(kStyleSheetSeparatorIndex);
    for (const std::string& name : ListStyleSheetMenuNames())
        m_styleSheet->addItem(ToQString(name));
    int index = kNoStyleSheetIndex;
    // A chosen sheet that isn't in the list shows as None; the setting itself is left untouched.
    if (std::optional<std::string> current = ChosenStyleSheet())
        index = FindStyleSheetItem(ToQString(*current)).value_or(kNoStyleSheetIndex);
    m_styleSheet->setCurrentIndex(index);
    // The item the menu shows for the sheet in effect; ChooseStyleSheet puts it back when Choose
    // File… is picked.
    m_styleSheetIndex = index;
}

static void SetStyleSheetSetting(const std::string& name)
{
    SettingsRecord environs = GetSettings();
    // An empty name means no style sheet, as the None item sets it.
    environs.styleSheet = name;
    SetSettings(environs);
    AnnounceDescriptionChange(nullptr);
}

void SettingsWindow::ChooseStyleSheet(int index)
{
    // Choose File… is an action, not a sheet, so the menu goes back to the sheet in effect before
    // the dialog. A cancel or refusal then leaves it showing the right item.
    if (index == kChooseStyleSheetIndex) {
        m_styleSheet->setCurrentIndex(m_styleSheetIndex);
        AddStyleSheetFile();
        return;
    }
    // A real choice clears any earlier refusal from the status line.
    SetStyleSheetStatus(QString());
    m_styleSheetIndex = index;
    SetStyleSheetSetting(index == kNoStyleSheetIndex ? std::string() : m_styleSheet->itemText(index).toStdString());
}

void SettingsWindow::AddStyleSheetFile()
{
    std::optional<std::filesystem::path> file = ChooseStyleSheetFile(this);
    if (!file)
        return;
    std::optional<std::string> name = StyleSheetMenuName(file->filename().string());
    // A name the menu couldn't show is refused before anything is copied: a beep, and the rule in
    // the status line.
    if (!name) {
        QApplication::beep();
        SetStyleSheetStatus(tr("A style sheet's name must end in .css, begin with neither + nor -, and "
                               "have at most %1 characters before .css.")
                                .arg(kStyleSheetSize - 1));
        return;
    }
    // A refused copy leaves the menu and setting unchanged; StyleSheetCopyRefusal turns the status
    // into the status line's words.
    OSStatus status = CopyCSSFile(*file);
    if (status != kNoErr) {
        QApplication::beep();
        SetStyleSheetStatus(StyleSheetCopyRefusal(status));
        return;
    }
    QString text = ToQString(*name);
    std::optional<int> found = FindStyleSheetItem(text);
    // A name already listed is reused, so it isn't listed twice; a new one goes in at the top of
    // the sheets, index 3.
    int index = found.value_or(kFirstStyleSheetIndex);
    if (!found)
        m_styleSheet->insertItem(index, text);
    m_styleSheet->setCurrentIndex(index);
    m_styleSheetIndex = index;
    SetStyleSheetStatus(QString());
    SetStyleSheetSetting(*name);
}

void SettingsWindow::SetStyleSheetStatus(const QString& text)
{
    m_styleSheetStatus->setText(text);
    // The label takes room in the form only while it has something to say.
    m_styleSheetStatus->setVisible(!text.isEmpty());
}

QString SettingsWindow::StyleSheetStatus() const
{
    return m_styleSheetStatus->text();
}

/* ---- Opening ---- */

SettingsWindow* OpenSettingsWindow()
{
    // Built once and reused; later calls only show, raise and focus it.
    if (!gSettingsWindow)
        gSettingsWindow = new SettingsWindow;
    gSettingsWindow->show();
    gSettingsWindow->raise();
    gSettingsWindow->activateWindow();
    return gSettingsWindow;
}

void OpenSettingsWindowCommand()
{
    OpenSettingsWindow();
}

void CloseSettingsWindow()
{
    SettingsWindow* window = gSettingsWindow;
    if (!window)
        return;
    // The quit deletes the window directly, without a close event, so the edits are applied here
    // first. The destructor then clears gSettingsWindow.
    window->ApplySettingsWindow();
    window->hide();
    delete window;
}

SettingsWindow* GetSettingsWindow()
{
    return gSettingsWindow;
}
