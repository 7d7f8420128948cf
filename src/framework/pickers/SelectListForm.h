#pragma once
// The check-list dialog "Вибір зі списку": several values of a short list.
#include <QDialog>
#include <QStringList>

class QAction;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

class TSelectListForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectListForm(QWidget* parent = nullptr);
    ~TSelectListForm() override;

    // Shows the captions, all unchecked, under the prompt. "Виконати" writes the values of
    // the checked items into *result (an item without a value is not shown).
    void Setup(const QStringList& items, const QStringList& values, QStringList* result, const QString& prompt);

    QLabel* PromptLabel() const { return m_prompt; }
    QGroupBox* ListBox() const { return m_box; }
    QListWidget* CheckList() const { return m_list; }
    QAction* SelectAllAction() const { return m_selectAll; }
    QAction* ClearAllAction() const { return m_clearAll; }
    QAction* InvertAction() const { return m_invert; }
    QPushButton* ExecuteBtn() const { return m_execute; }
    QPushButton* CancelBtn() const { return m_cancel; }
    QPushButton* HelpBtn() const { return m_help; }
    int Columns() const { return m_columns; }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ExecuteBtnClick();
    void SetAllChecks(int mode);  // 0 uncheck, 1 check, 2 invert
    void UpdateActions();
    void UpdateColumns();

    QLabel* m_prompt = nullptr;
    QGroupBox* m_box = nullptr;
    QListWidget* m_list = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_clearAll = nullptr;
    QAction* m_invert = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;
    QStringList m_values;
    QStringList* m_result = nullptr;
    int m_columns = 1;
};
