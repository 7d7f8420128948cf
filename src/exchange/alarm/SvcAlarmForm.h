#pragma once
// "Попередження": one row of SVC_ALARM, either a payment-reminder rule (own firm, the due
// date it watches, the days before it, the e-mail template and the SMTP account) or a
// reminder the database manager sent (its time, counterparty, address and text), which the
// user may compose again in his mail program.
#include "directories/common/DirectoryEditForm.h"

#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QWidget;

namespace exchange {

class TSvcAlarmForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TSvcAlarmForm(QWidget* parent = nullptr);
    ~TSvcAlarmForm() override;

    // The reminder query of the editor and the list.
    static QString ReminderSql();
    // The term choice's items: table and field of each.
    static const char* TermTable(int item);
    static const char* TermField(int item);

    // key 0: none (InitRecord makes the new rule).
    void OpenRecord(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new rule, or the open one as a copy: no key, and the defaults of what is empty.
    void InitRecord();

    bool IsSentLayout() const;
    QComboBox* TermChoice() const;
    QComboBox* OwnFirms() const;
    QComboBox* Templates() const;
    QLineEdit* EmailEdit() const;
    QAction* MailAction() const;
    QAction* EditRuleAction() const;

    // "Сформувати листа": the text to the mail program, to the main contact's address.
    void ComposeMail();
    // "Редагувати шаблон": the rule of a sent reminder in an editor of its own.
    void EditRule();
    // The button beside the template: the templates of the term's table to choose from.
    void ChooseTemplate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void PrepareSave() override;
    bool CheckFields() override;

private:
    void WriteTerm();
    void LoadLookups();
    void ShowLayout();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
