#pragma once
// The statement import dialog "Імпорт виписки": three steps on the toolbar — read a bank
// client's file into payment rows, find the document of each, write the entries — with
// the rows in the list panel between them, and after each step a message of what it did
// and what it left (rows unread, unmatched, already written).
#include <QDialog>
#include <memory>

class QAction;
class TDocListGridForm;
namespace core {
class ProgressSink;
class SettingsList;
} // namespace core

namespace purchase {

class StatementImport;

class TImportVypiskaForm : public QDialog {
    Q_OBJECT
public:
    explicit TImportVypiskaForm(QWidget* parent = nullptr);
    ~TImportVypiskaForm() override;

    // Reads the "Імпорт В: " settings and embeds the list panel over the import rows. A
    // setting that cannot be used is refused with its name.
    void OpenImport(const core::SettingsList& settings);

    // Step 1 with the file chosen in the file dialog; step 1 on a given file.
    void ImportActionExecute();
    void ImportFile(const QString& path);
    // Step 2 and step 3.
    void FindDocsActionExecute();
    void WriteVypActionExecute();

    StatementImport* Import() const;
    TDocListGridForm* Panel() const;
    // Where reading and writing tell their progress; none: a progress window of their own.
    void SetProgress(core::ProgressSink* progress);
    QAction* FindAction(const QString& name) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace purchase
