#pragma once
// "Настройки формату імпорту документів": one import profile with its file source, value
// formats, default values and its text and DBF layouts.
#include "directories/common/DirectoryEditForm.h"
#include "exchange/common/ProfileEditorParts.h"
#include "exchange/import/ImportDocService.h"

#include <QDialog>

#include <functional>
#include <memory>

class QComboBox;
class QLineEdit;
class TDocListGridForm;
namespace data { class MemDataSet; }

namespace exchange {

class TDocImportOptionsForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TDocImportOptionsForm(QWidget* parent = nullptr);
    ~TDocImportOptionsForm() override;

    // key 0: a blank profile (then InitNewProfile).
    void OpenProfile(db::Query* listDataSet, int key, const core::SettingsList& settings);
    // A new profile, or a copy of the open one: written as new rows of a new profile.
    void InitNewProfile();
    bool SaveProfile() { return SaveRecord(); }
    bool SaveProfileQuietly() { return SaveRecord(); }

    data::MemDataSet* TextLines() const;
    data::MemDataSet* DbfColumns() const;
    data::MemDataSet* DefaultValues() const;
    // The target captions of the chosen table; one nameless entry before a table is chosen.
    QStringList Sources() const;
    // The columns each target offers as target fields (none before a table is chosen or
    // without a database).
    QList<QPair<QString, QStringList>> SourceColumns() const;
    // The pages shown now, by caption.
    QStringList VisiblePages() const;

    // The layout of IMP_TYPE 0 (text) or 1 (DBF) to a file (".xml" as XML, anything else in
    // the program's binary form) and from one (its rows become new rows of this profile).
    void SaveLayout(int type, const QString& fileName);
    void LoadLayout(int type, const QString& fileName);
    // The DBF layout from the columns of a sample table.
    void ImportDbfStructure(const QString& fileName);
    // Where the sample table is looked for first: the profile's folder of files, else the desktop.
    QString SampleFolder() const;
    // Chooses the files of the layout actions; tests answer without a dialog.
    using FileChooser = profile::FileChooser;
    static void SetFileChooser(FileChooser chooser);

    // The editor of the profile list: new (key 0), copy or change; the modal result.
    static int Run(db::Query* listDataSet, const core::SettingsList& settings, int key, bool copy);

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    void ShowTablePages();
    void ShowFormatPage();
    void FitDefaultMask();
    void LayoutAction(int type, const QString& what);
    void EditDbfRow(const QString& what);
    void EditTextRow(const QString& what);
    void EditValueRow(const QString& what);
    struct Private;
    std::unique_ptr<Private> d;
};

// "Стовпчик файлу DBF": the current row of a DBF layout, edited and checked; the caller posts
// the row on the OK result and cancels it otherwise.
class TDocImportDbfFieldForm : public QDialog {
    Q_OBJECT
public:
    // sources: the targets of the profile's table, with their columns.
    TDocImportDbfFieldForm(data::MemDataSet* rows, const ImportTargets& sources, QWidget* parent = nullptr);
    // Defaults of an empty new row: the index after the rows there are, "C" and 100.
    static void InitRow(data::MemDataSet& rows);
    bool Save();

private:
    void FillFields();
    // The target chosen as the row's source; none when the choice names none.
    const ImportTarget* ChosenSource() const;
    // The source of the first other row of the layout that has one; empty when none has.
    QString FirstRowSource() const;
    data::MemDataSet* m_rows;
    ImportTargets m_sources;
    QLineEdit* m_index = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_size = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_source = nullptr;
    QComboBox* m_field = nullptr;
};

} // namespace exchange
