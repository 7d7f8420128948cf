#pragma once
// The list of "Форма" documents "Форми": the sales list shape over FORMA for a period,
// a counterparty or a project, with each document's contract, invoice and project, and
// its own work on the attached files of the chosen documents: exporting them into a
// folder, exporting their list and printing them.
#include "documents/sales/common/SalesListForm.h"

namespace sales {

class TListFormaForm : public TSalesListForm {
    Q_OBJECT
public:
    explicit TListFormaForm(QWidget* parent = nullptr);
    ~TListFormaForm() override;

    static const QList<SalesListColumn>& FormaColumns();

    // The folder the files go to, asked of the user; empty when none was chosen. Tests put
    // their own in place of the folder dialog (an empty function restores it).
    using FolderChooser = std::function<QString(const QString& caption)>;
    static void SetFolderChooser(FolderChooser chooser);

    // "Експорт файлів" and "Експорт файлів (номер проекту)" of the selected documents.
    void ExportFiles(bool byProject);
    // "Експорт списку файлів": the files of the selected documents in the export window.
    void ExportFileNames();
    // "Експорт таблиць": the tables of the selected documents' drawings into a text file.
    void ExportTables();
    // "Друк додатків": every attached file of the selected documents to the printer.
    void PrintAttachments();
    // Opens the current document's contract, else its invoice.
    void OpenMainDocument();

protected:
    QString ListSql(const QStringList& paramNames) const override;
    QString TypeTreeSql(const QStringList& paramNames) const override;
    QString StateCategory() const override;
    QString MasterUserColumn() const override;
    QString PrintSql() const override;
    QList<SalesListColumn> Columns() const override;
    TSalesDocForm* CreateEditor() override;
    void OpenEditor(int key) override;
    void CreateKindActions() override;
    QStringList MenuOrder() const override;
    bool DeleteKeys(const QString& keys) override;
};

} // namespace sales
