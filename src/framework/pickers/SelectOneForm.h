#pragma once
// The single-choice dialog "Вибір зі списку": one value of a short list.
#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TSelectOneForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectOneForm(QWidget* parent = nullptr);
    ~TSelectOneForm() override;

    // Shows the captions under the prompt and preselects the item whose value is *value
    // (the first when none is; the last when *value is empty). "Виконати" writes the chosen
    // item's value into *value (an item without a value is not shown).
    void Setup(const QStringList& items, const QStringList& values, QString* value, const QString& prompt);

    QLabel* PromptLabel() const { return m_prompt; }
    QGroupBox* RadioGroup() const { return m_group; }
    QList<QRadioButton*> Buttons() const { return m_buttons; }
    // The chosen item, -1 for none.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QPushButton* ExecuteBtn() const { return m_execute; }
    QPushButton* CancelBtn() const { return m_cancel; }
    QPushButton* HelpBtn() const { return m_help; }
    int Columns() const { return m_columns; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ExecuteBtnClick();
    void UpdateColumns(bool force = false);

    QLabel* m_prompt = nullptr;
    QGroupBox* m_group = nullptr;
    QGridLayout* m_grid = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QList<QRadioButton*> m_buttons;
    QPushButton* m_execute = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QStringList m_values;
    QString* m_value = nullptr;
    int m_columns = 1;
};
