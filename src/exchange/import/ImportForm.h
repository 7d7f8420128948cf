#pragma once
// "Імпорт (період)": the wizard that reads an Excel workbook (.xls), a dBASE table (.dbf) or
// a tab-separated text file into a table the user checks, pairs its columns with the
// columns of banks, counterparties, goods or goods categories, and writes its rows as new
// records or as updates of the records that share a key column.
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class MemIniFile;
class QTableWidget;
namespace db { class Query; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace exchange {

class TImportForm : public QWidget {
    Q_OBJECT
public:
    explicit TImportForm(QWidget* parent = nullptr);
    ~TImportForm() override;

    // The dispatcher's open: copies the settings, sets the caption, restores the form state.
    void Setup(const QString& ident, const QString& caption, const core::SettingsList& settings);

    // Where the saved pairings live: the database profile's settings unless a test gives one.
    void SetConfigStore(MemIniFile* store);

    // Asks for the file and reads it for the target ("BANKS", "FIRM", "TOVAR", "TOVAR_CAT"): the
    // window then holds it, its rows and the target, in place of the file it held. False when none
    // was chosen or the user chose not to open it (the window keeps what it held), or when it was
    // refused (the window holds no file).
    bool OpenSourceFile(const QString& target);
    // "Завершити імпорт": writes the rows read to the target of the file's button.
    void ApplyImport();

    data::MemDataSet& ImportTable() const;
    QTableWidget* MappingGrid() const;
    int WizardPage() const;
    // The saved pairing names, as the box lists them.
    QStringList ConfigNames() const;
    // The key caption chosen on the last page.
    QString DuplicateKeyCaption() const;
    void RefillDuplicateKeys();

    // --- the SQL page ---
    // Runs the statement of the SQL text: a query shows its rows; any other statement only
    // for a user with the write right on "Імпорт (період)", after he confirms it.
    void RunSql();
    // The result's rows (null before a query ran).
    db::Query* SqlResult() const;
    // "export_" and today as dd-mm-yy: the name the export proposes.
    static QString ProposedExportName();
    // Asks for the export file (tests answer here) and writes the result by its extension.
    using ExportFileChooser = std::function<QString(const QString& proposedName)>;
    static void SetExportFileChooser(ExportFileChooser chooser);
    void ExportResult();

    // --- the predecessor program's database ---
    // Asks for the old database file (or its gbak backup), confirms and runs the import.
    void ImportPredecessorDatabase();
    // Asks for the scope and copies the old database; true when every step ran. The
    // directories-only scope ends with a silent abort once the end of the run is told.
    bool ImportPredecessorData(const QString& path);

    // The captions of a target ("BANKS", "FIRM", "TOVAR", "TOVAR_CAT"), in list order.
    static QStringList TargetCaptions(const QString& target);
    // Text of code page 866 read as Windows-1251 shows characters that such text never has.
    static bool LooksLikeOem(const QString& sample);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

void RegisterImportWizard();
void UnregisterImportWizard();

} // namespace exchange
