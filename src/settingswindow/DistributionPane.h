// The settings window's distribution pane: mail or upload, the fields of
// each (ASCII only, each within its record width; a refused key is told in
// the pane's status line), the period and size-limit menus and the test
// button. Tab cycles through the chosen method's fields only. The upload
// password is read and written through the settings layer's accessor.
#pragma once

#include "settings/SettingsRecords.h"

#include <QWidget>

#include <array>
#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class DistributionPane : public QWidget {
    Q_OBJECT
public:
    explicit DistributionPane(QWidget* parent = nullptr);

    // The controls from the records; an empty SMTP server or sender is
    // first proposed from the system.
    void Setup(const SettingsRecord& environs, const ExtendedSettingsRecord& extendedSettings,
               const std::string& password);
    // The records from the controls; `extendedSettings.mobileSitePass` is left
    // alone, the password comes back in `password`.
    void Retrieve(SettingsRecord& environs, ExtendedSettingsRecord& extendedSettings, std::string& password) const;

    QString StatusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text fields, in the order of their Tab cycles.
    enum Field {
        kMailAddress,
        kSmtpHost,
        kSender,
        kSmtpUser,
        kSmtpPassword,
        kSiteAddress,
        kSiteUser,
        kSitePassword,
        kFieldCount
    };

    QLineEdit* MakeField(Field field, const char* name, size_t width);
    void FieldEdited(Field field, const QString& text);
    void SwitchMethod(bool upload);
    void AskTestDistribution();
    void ApplyToSettings() const;
    bool IsUpload() const;

    std::array<QLineEdit*, kFieldCount> m_fields{};
    std::array<size_t, kFieldCount> m_widths{};
    std::array<QString, kFieldCount> m_accepted{}; // each field's last acceptable text
    QRadioButton* m_mail = nullptr;
    QRadioButton* m_upload = nullptr;
    QCheckBox* m_hotNews = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QComboBox* m_period = nullptr;
    QComboBox* m_limits = nullptr;
    QLabel* m_status = nullptr;
};
