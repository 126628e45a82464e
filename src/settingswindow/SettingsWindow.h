// The settings window: one non-modal window with five panes (general,
// headlines, description, ticker, distribution) over the settings records.
// Colours, the headline size and the style sheet take effect as they are
// chosen; everything else is read back and both records are saved when the
// window closes (also when the program quits with it open). It reaches the
// viewer and the ticker only through their cores' update calls.
#pragma once

#include "settings/SettingsRecords.h"
#include "settings/SettingsTypes.h"

#include <QWidget>

#include <optional>

class DistributionPane;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

    QTabWidget* Tabs() const { return m_tabs; }
    DistributionPane* Distribution() const { return m_distribution; }
    QString StyleSheetStatus() const;

    // Reads the controls back and saves; the close does it once, this is
    // for the quit, which closes the window afterwards.
    void ApplySettingsWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MakeGeneralPane();
    QWidget* MakeHeadlinesPane();
    QWidget* MakeDescriptionPane();
    QWidget* MakeTickerPane();
    QPushButton* MakeColorButton(const char* name, RGBColor SettingsRecord::*field, const QString& title);

    void FillSettingsWindow();
    void ReadSettingsWindow(SettingsRecord& environs) const;
    void RestoreBounds();
    void SaveBounds() const;

    // At once: a colour, the headline size, the style sheet.
    void ChooseColor(QPushButton* button, RGBColor SettingsRecord::*field, const QString& title);
    void ChooseHeadlineSize(int index);
    void FillStyleSheetMenu();
    std::optional<int> FindStyleSheetItem(const QString& name) const; // among the css folder's items
    void ChooseStyleSheet(int index);
    void AddStyleSheetFile();
    void SetStyleSheetStatus(const QString& text);

    QTabWidget* m_tabs = nullptr;
    // General
    QCheckBox* m_startAtLogin = nullptr;
    QCheckBox* m_openStartup = nullptr;
    QCheckBox* m_showCounts = nullptr;
    QComboBox* m_toolbarMode = nullptr;
    QCheckBox* m_toolbarSmall = nullptr;
    QCheckBox* m_dontSwitchBrowser = nullptr;
    // Headlines
    QComboBox* m_headlineSize = nullptr;
    // Description
    QComboBox* m_htmlFont = nullptr;
    QComboBox* m_htmlSize = nullptr;
    QComboBox* m_styleSheet = nullptr;
    QLabel* m_styleSheetStatus = nullptr;
    QCheckBox* m_autoExpand = nullptr;
    QComboBox* m_autoSwitch = nullptr;
    QCheckBox* m_useFaviconCSS = nullptr;
    QCheckBox* m_usePlayer = nullptr;
    // Ticker
    QComboBox* m_tickerFont = nullptr;
    QComboBox* m_tickerSize = nullptr;
    DistributionPane* m_distribution = nullptr;

    // The toolbar as it was when the window opened: its refresh on close
    // is needed only when it changed.
    uint16_t m_openedToolbarMode = 0;
    uint16_t m_openedToolbarSize = 0;
    int m_styleSheetIndex = 0; // the menu item the style sheet shows
    bool m_applied = false;
};

// Opens the window, or brings it to the front when it is open ('pref').
SettingsWindow* OpenSettingsWindow();
// The 'pref' command's form for the shell's openers.
void OpenSettingsWindowCommand();
// The quit's step: applies the open window's edits, saves and closes it.
void CloseSettingsWindow();
// The open window; null when none is open.
SettingsWindow* GetSettingsWindow();
