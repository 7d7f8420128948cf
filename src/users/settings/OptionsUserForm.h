#pragma once
// "Настройки користувача": the logged-in user's start date of lists, hiding to the
// notification area, the kind of list grids and their buttons, sixteen colours and the
// default subject and signature of e-mails, kept per user in INI_TBL (period 0, keys made of
// the user's key, ">" and the setting's name). Each page writes only its own values. An MDI
// child opened by the list dispatcher for "USERS>Настройки (користувач)".
#include "core/startup/CloseQuery.h"

#include <QWidget>
#include <memory>

class TColorBox;
namespace core { class SettingsList; }

class TOptionsUserForm : public QWidget, public core::CloseQuery {
    Q_OBJECT
public:
    explicit TOptionsUserForm(QWidget* parent = nullptr);
    ~TOptionsUserForm() override;

    void OpenOptions(const QString& ident, const QString& caption, const core::SettingsList& settings);
    void LoadSettings();
    // "Записати" of each page; false when nothing or not every value was written.
    bool SaveInterface();
    bool SaveColors();
    bool SaveEmail();
    // "Стандартні кольори": every box back to its default; nothing is written.
    void SetStandardColors();
    // The sample of the grid kind chosen.
    void ShowGridSample(int kind);

    const core::SettingsList& Settings() const;
    // The colour box of a setting ("Інтерфейс: фон-колір таблиць").
    TColorBox* ColorBox(const QString& setting) const;

    // Closed with other windows: the same question as its own close.
    bool MayCloseWithOthers() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
    void InstallEscape();
    void SaveState();
};
