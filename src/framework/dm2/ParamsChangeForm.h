#pragma once
// "Групова зміна параметру": asks for the one value that a group change writes into all
// chosen records, as a value of a list, a type of a type tree or a yes/no flag.
#include <QDialog>
#include <memory>

namespace data { class MemDataSet; }
namespace db { class Query; }
namespace Ui { class TParamsChangeForm; }
class TRyDBComboTreeView;

class TParamsChangeForm : public QDialog {
    Q_OBJECT
public:
    // Kinds of value.
    enum Mode { LookupValue = 0, TypeTreeValue = 1, FlagValue = 2 };

    explicit TParamsChangeForm(QWidget* parent = nullptr);
    ~TParamsChangeForm() override;

    // Puts the row in edit mode and shows the panel of the mode: a list over listSource
    // (shown by listField, the value keyField), the type tree of category and period, or
    // the check box, each headed by label and starting at currentValue. Another mode only
    // prepares the row.
    void Setup(int mode, db::Query* listSource, const QString& category, const QString& period, const QString& label,
               const QString& currentValue, const QString& listField, const QString& keyField);

    // "Записати": the value (F1, or CB1 as text for a flag) into the session's chosen text,
    // then closed with OK.
    void SaveBtnClick();
    // The value as it would be written now.
    QString Value() const;

    data::MemDataSet* Row() const;
    TRyDBComboTreeView* TypeTree() const;
    Ui::TParamsChangeForm* Form() const;

private:
    void BlankFieldsToZero();
    std::unique_ptr<Ui::TParamsChangeForm> ui;
    data::MemDataSet* m_row = nullptr;
    TRyDBComboTreeView* m_tree = nullptr;
    int m_mode = -1;
};
