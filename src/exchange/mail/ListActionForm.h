#pragma once
// "e-mail повідомлення": the messages of ACTION_F from the start date of the display (or
// of one counterparty), with a type tree and filters by period and responsible user; the
// actions that write, copy, resend and delete messages, start the sending over SMTP or
// through the mail program, and stop it between two messages.
#include "directories/common/DirectoryListForm.h"

class QPlainTextEdit;
class QToolButton;
class TDBLookupComboBox;
class TGrpListTreeForm;
namespace data { class MemDataSet; }

namespace exchange {

class TListActionForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListActionForm(QWidget* parent = nullptr);
    ~TListActionForm() override;

    // The message query of the list and of the sender.
    static QString ListSql();
    // Letters queued elsewhere (a mailing) show at once in every open message list.
    static void RefreshOpenLists();

    void ApplyFilters();
    void NewMessage();
    void CopyMessage();
    void EditMessage();
    void Resend();
    void DeleteMessages();
    // Mode 0: as the settings choose; 1 the mail program; 2 SMTP.
    void Send(int mode);
    void StopSending();

    data::MemDataSet* FilterCDS() const;
    TGrpListTreeForm* TypeTree() const;
    QToolButton* PeriodFilterButton() const;
    QToolButton* UserFilterButton() const;
    QPlainTextEdit* TextBox() const;
    // The mode the standard send uses with these settings.
    static int StandardMode(const core::SettingsList& settings);

protected:
    QList<QObject*> StateComponents() const override;
    void BeforeOpenQuery(db::Query& query) override;
    void AfterOpen() override;

private:
    void CreateFilterPanel();
    void BuildTypeTree();
    void SetFilterValue(const QString& field, const QVariant& value);
    int FilterValue(const QString& field) const;
    int CurrentInt(const QString& field) const;
    void ShowText();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
