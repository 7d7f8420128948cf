#pragma once
// "Настройки формату експорту документів": one export profile with its text layout, DBF
// layout and required fields, its formatting options, delivery targets and the filter of
// the automatic export; and the three small editors of a layout line, a DBF column and a
// required field.
#include "directories/common/DirectoryEditForm.h"
#include "exchange/common/ProfileEditorParts.h"
#include "exchange/export/ExportDocService.h"

#include <QDialog>
#include <memory>

class QAction;
class QListWidget;
class TDocListGridForm;

namespace exchange {

class TDocExportOptionsForm : public directories::TDirectoryEditForm {
    Q_OBJECT
public:
    explicit TDocExportOptionsForm(QWidget* parent = nullptr);
    ~TDocExportOptionsForm() override;

    // key 0: a blank profile (then InitNewProfile); the sources give the captions and
    // fields the layouts may use (empty for the journal's editor).
    void OpenProfile(db::Query* listDataSet, const TDataSetArray& sources, const core::SettingsList& settings, int key,
                     const QString& table);
    // A new profile, or a copy of the open one: written as new rows of a new profile.
    void InitNewProfile();
    bool SaveProfile() { return SaveRecord(); }
    bool SaveProfileQuietly();
    // "_NAME_" of every field of every source, sorted, each once.
    QStringList ListAllFields() const;

    data::MemDataSet* TextLines() const;
    data::MemDataSet* DbfColumns() const;
    data::MemDataSet* CheckFields_() const;
    TDocListGridForm* TextPanel() const;
    TDocListGridForm* DbfPanel() const;
    TDocListGridForm* CheckPanel() const;
    const TDataSetArray& Sources() const;

    // The layout of EXP_TYPE 0 (text) or 1 (DBF) to a file (".xml" as XML, anything else in
    // the program's binary form) and from one (its rows become new rows of this profile).
    void SaveLayout(int type, const QString& fileName);
    void LoadLayout(int type, const QString& fileName);
    // The DBF layout from the columns of a sample table.
    void ImportDbfSample(const QString& fileName);
    // "Створити список": after the question, every used field as a listed field.
    void BuildCheckList();

    // Chooses the files of the layout actions; tests answer without a dialog.
    using FileChooser = profile::FileChooser;
    static void SetFileChooser(FileChooser chooser);

    // The editor of the export dialog and the profile list: new (key 0, copy false), copy or
    // change; the modal result.
    static int Run(db::Query* listDataSet, const TDataSetArray& sources, const core::SettingsList& settings, int key,
                   bool copy, const QString& table);

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    void ShowFilter();
    void ShowFormatPage();
    void LayoutAction(int type, const QString& what);
    struct Private;
    std::unique_ptr<Private> d;
};

// "Текстове поле", "Стовпчик файлу DBF" and "Поле експорту": the current row of a layout
// or of the required fields, edited and checked; OK posts nothing itself (the caller does).
class TDocExportTextFieldForm : public QDialog {
    Q_OBJECT
public:
    TDocExportTextFieldForm(data::MemDataSet* rows, const TDataSetArray& sources, QWidget* parent = nullptr);
    ~TDocExportTextFieldForm() override;
    bool Save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class TDocExportDbfFieldForm : public QDialog {
    Q_OBJECT
public:
    TDocExportDbfFieldForm(data::MemDataSet* rows, const TDataSetArray& sources, QWidget* parent = nullptr);
    ~TDocExportDbfFieldForm() override;
    bool Save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

class TDocExportCheckFieldForm : public QDialog {
    Q_OBJECT
public:
    TDocExportCheckFieldForm(data::MemDataSet* rows, const QStringList& fields, QWidget* parent = nullptr);
    ~TDocExportCheckFieldForm() override;
    bool Save();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
