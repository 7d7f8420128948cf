#pragma once
// The window shell the sales and the purchase document lists share: the list's actions,
// each enabled by the user's rights and the rows selected and kept current, Esc closing
// the MDI child, Enter never closing the window, and the window's state saved as it goes.
#include <QDialog>
#include <QList>

#include <functional>

class QAction;
namespace db { class Query; }

namespace sales {

// One action of a list: its object name, caption, hint, shortcut, the rights it needs on
// the list's table (core::ActionKind bits) and whether it works on exactly one row.
struct ListActionDef {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
    unsigned kinds;
    bool oneRow;
};

class TDocListDialog : public QDialog {
    Q_OBJECT
public:
    virtual db::Query* ListQuery() const = 0;
    virtual int SelectedCount() const = 0;
    QAction* FindAction(const QString& name) const;
    QList<QAction*> Actions() const { return m_actions; }
    void UpdateActions();

protected:
    explicit TDocListDialog(QWidget* parent = nullptr);

    // Creates an action enabled by the rights rule on the table or code (and extra, when
    // given); after its effect every action's state is brought up to date.
    QAction* AddListAction(const ListActionDef& def, const QString& code, std::function<void()> execute,
                           std::function<bool()> extra);
    // The state is saved (and the list query let go) only when the window really goes.
    virtual void SaveState() = 0;

    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QAction*> m_actions;
};

} // namespace sales
