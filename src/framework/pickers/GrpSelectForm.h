#pragma once
// The group picker: a group tree in a small dialog; "Вибрати", a double click or Enter
// on a node chooses it (TD1::SelectedKey) and closes with OK, Esc cancels.
#include <QDialog>

class QAction;
class QMenu;
class TGrpListTreeForm;
namespace core { class SettingsList; }

class TGrpSelectForm : public QDialog {
    Q_OBJECT
public:
    explicit TGrpSelectForm(QWidget* parent = nullptr);
    ~TGrpSelectForm() override;

    // The tree of the groups of masterTable in the period, read by sql, on currentGroup.
    void Setup(const QString& sql, const QString& masterTable, int periodId, int currentGroup,
               const core::SettingsList& settings);

    TGrpListTreeForm* GroupTree() const { return m_tree; }
    QAction* SelectAction() const { return m_select; }
    QAction* SearchAction() const { return m_search; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateActions();
    void Choose(int key);
    void Search();
    // The keys the form sees before the tree: Enter and Esc. True when handled.
    bool FormKey(int key);

    TGrpListTreeForm* m_tree = nullptr;
    QWidget* m_box = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_select = nullptr;
    QAction* m_search = nullptr;
};
