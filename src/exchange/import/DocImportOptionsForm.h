#pragma once
// "Настройки формату імпорту документів": one import profile with its file source, value
// formats, default values and its text and DBF layouts.
#include "directories/common/DirectoryEditForm.h"

#include <functional>
#include <memory>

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
    // The pages shown now, by caption.
    QStringList VisiblePages() const;

    // The layout of IMP_TYPE 0 (text) or 1 (DBF) to a file (".xml" as XML, anything else in
    // the program's binary form) and from one (its rows become new rows of this profile).
    void SaveLayout(int type, const QString& fileName);
    void LoadLayout(int type, const QString& fileName);
    // The DBF layout from the columns of a sample table.
    void ImportDbfStructure(const QString& fileName);
    // Chooses the files of the layout actions; tests answer without a dialog.
    using FileChooser = std::function<QString(bool save, const QString& title, const QString& filter)>;
    static void SetFileChooser(FileChooser chooser);

    // The editor of the profile list: new (key 0), copy or change; the modal result.
    static int Run(db::Query* listDataSet, const core::SettingsList& settings, int key, bool copy);

protected:
    bool CheckFields() override;
    void WriteDetails(int key, db::Query& aux) override;

private:
    void ShowTablePages();
    void ShowFormatPage();
    void LayoutAction(int type, const QString& what);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace exchange
