#pragma once
// The configuration of a roll report type: which document kinds it lists and its columns
// (REP_AC and its REP_AC_F rows), edited in a session of its own and written on "Записати";
// and the editor of one column.
#include <QDialog>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class TClientDS;
class TDocListGridForm;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

class TReportRollForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportRollForm(QWidget* parent = nullptr);
    ~TReportRollForm() override;

    // The configuration of key (0: the roll type has none; a new one is made for rollType).
    void OpenRoll(int key, const core::SettingsList& settings, int rollType);
    // Writes the configuration and its columns in the write transaction; false after the
    // message when it was not written.
    bool SaveRoll();

    data::MemDataSet* MainDS() const;
    data::MemDataSet* FieldsDS() const;
    TDocListGridForm* ConfigGrid() const;
    QAction* NewRollConfigAction() const;
    QAction* EditRollConfigAction() const;
    QAction* DeleteRollConfigAction() const;
    QAction* SaveAction() const;

private:
    void EditColumn(bool isNew);
    void LoadControls();
    void StoreControls();

    struct Private;
    std::unique_ptr<Private> d;
};

class TReportRollConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TReportRollConfigForm(QWidget* parent = nullptr);
    ~TReportRollConfigForm() override;

    // Edits the current row of rollColumns; its account is accountColumn.
    void Open(data::MemDataSet* rollColumns, const QString& accountColumn, const core::SettingsList& settings);
    // What the controls hold goes into the row (the row stays in edit).
    void Store();

    QLineEdit* NameEdit() const;
    QLineEdit* SortEdit() const;
    QLineEdit* AccountEdit() const;
    QComboBox* FieldCombo() const;
    QComboBox* SumTypeCombo() const;
    QCheckBox* AddIfEmptyCB() const;
    QAction* SaveAction() const;

private:
    void SumTypeChanged();

    struct Private;
    std::unique_ptr<Private> d;
};
