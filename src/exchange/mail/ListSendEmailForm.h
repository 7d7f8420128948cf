#pragma once
// The e-mail texts of a period: the templates (ET_IS_TEMPLATE -1) offered when documents
// are e-mailed, or, opened with ET_IS_TEMPLATE 0, the mailings; shown for choosing or
// keeping.
#include "directories/common/DirectoryListForm.h"

namespace exchange {

class TListSendEmailForm : public directories::TDirectoryListForm {
    Q_OBJECT
public:
    explicit TListSendEmailForm(QWidget* parent = nullptr);
    ~TListSendEmailForm() override;

    QAction* SelectAction = nullptr;
    QAction* NewAction = nullptr;
    QAction* CopyAction = nullptr;
    QAction* EditAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* RefreshAction = nullptr;
    QAction* ExportAction = nullptr;

    // The template query of the e-mail texts.
    static QString ListSql();
    // The SQL expression of the kind's name of ET_TYPE ("Рахунки" for SCHET), ET_TYPE_NAME in
    // the lists.
    static QString TypeNameSql();

private:
    // The editor over the current row (0: a new one), copy: written as a new text.
    void RunEditor(int key, bool copy);
    bool MailingList() const;
};

} // namespace exchange
