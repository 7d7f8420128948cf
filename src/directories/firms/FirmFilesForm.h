#pragma once
// The files of a counterparty: its TBL_FILES rows in an edit session of their own, shown in
// the shared files panel and written together.
#include <QDialog>
#include <functional>
#include <memory>

class TClientDS;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

class TFirmFilesForm : public QDialog {
    Q_OBJECT
public:
    explicit TFirmFilesForm(QWidget* parent = nullptr);
    ~TFirmFilesForm() override;

    // The firm row and its files; listDataSet (the caller's list, may be null) is put
    // back on the firm after a save.
    void OpenFiles(db::Query* listDataSet, int firmKey, const core::SettingsList& settings);
    // True when the files were written (or nothing had changed).
    bool SaveFiles();
    data::MemDataSet* Files() const;
    QWidget* FilePanel() const;

protected:
    void done(int result) override;
    void keyPressEvent(class QKeyEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
