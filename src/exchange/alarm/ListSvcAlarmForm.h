#pragma once
// "Попередження": the payment-reminder rules of a period ("Шаблони попереджень", opened
// with PD_KEY_ID), or the reminders sent for documents or by one rule ("Відправлені
// попередження", newest first).
#include "directories/common/DirectoryListForm.h"

#include <memory>

namespace exchange {

class TListSvcAlarmForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListSvcAlarmForm(QWidget* parent = nullptr);
    ~TListSvcAlarmForm() override;

    // Rule mode when PD_KEY_ID is among the parameter names, else sent mode.
    void OpenList(const QString& ident, const QString& caption, const QStringList& paramNames,
                  const QStringList& paramValues, const QStringList& presetNames, const QStringList& presetValues,
                  const core::SettingsList& settings);
    bool IsRuleMode() const;

    void NewRule();
    void CopyRule();
    void EditRow();
    void ShowSent();
    void OpenFirmCard();

protected:
    void AfterOpen() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
