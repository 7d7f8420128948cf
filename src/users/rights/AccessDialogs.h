#pragma once
// The two small choice dialogs of the rights grid, both captioned "Права доступу": the
// row dialog edits the seven cells of one object, the column dialog picks what to change
// (a column, or the whole row) and the value to set it to.
#include <QDialog>
#include <QStringList>
#include <memory>

class TDBComboBox;
class QComboBox;
namespace Ui { class TAccessRowForm; class TAccessColumnForm; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

class TAccessRowForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessRowForm(QWidget* parent = nullptr);
    ~TAccessRowForm() override;

    // Binds the seven drop-downs, in kind order, to the fields of the dataset's current row
    // and captions the dialog after the row.
    void BindRow(const QString& caption, data::MemDataSet* dataSet, const core::SettingsList& settings,
                 const QStringList& fieldNames);
    // The drop-down of a kind field ("Read" …); null for another name.
    TDBComboBox* KindBox(const QString& fieldName) const;
    // "ОК": every box written and the dialog accepted; a box holding a text that is none of
    // the three refuses it ("Виберіть значення зі списку"), shows "*" and keeps the dialog.
    void Confirm();

private:
    std::unique_ptr<Ui::TAccessRowForm> ui;
    QList<TDBComboBox*> m_boxes;
};

class TAccessColumnForm : public QDialog {
    Q_OBJECT
public:
    explicit TAccessColumnForm(QWidget* parent = nullptr);
    ~TAccessColumnForm() override;

    // Fills the two lists and selects the presets (the first entry of a list whose preset
    // is empty or not in it).
    void SetChoices(const QString& presetValue, const QString& presetTarget, const core::SettingsList& settings,
                    const QStringList& targets, const QStringList& values);
    // What "ОК" took: the texts shown in the two lists.
    QString ChosenTarget() const { return m_target; }
    QString ChosenValue() const { return m_value; }

    QComboBox* TargetBox() const;
    QComboBox* ValueBox() const;

private:
    std::unique_ptr<Ui::TAccessColumnForm> ui;
    QString m_target;
    QString m_value;
};
