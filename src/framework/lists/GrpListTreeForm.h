#pragma once
// The filter tree docked beside a list: a hierarchy read by one query (the user's groups
// of a table, or the types of a category) kept in a tree dataset and shown by the
// data-aware tree as the two columns "Назва" / "#". Moving to a node tells the host which
// node is current; a double click (or Enter, Space, Right arrow below the top level) runs
// the host's action on it; a node dragged onto another one (or onto empty space) goes to
// the host's drop handler after a question; the popup menu ("Змінити", "Обновити", or the
// host's own) is mirrored by a collapsible toolbar.
#include "framework/controls/DTDBTreeView.h"   // the tree view the panel hands out

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TGrpListTreeForm;
class TMenuToolBand;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }

// What SetupGroupTree gets, by name. Empty column names are columns the query lacks.
struct TGrpTreeSetup {
    QString sql;
    QStringList paramNames;
    QStringList paramValues;     // same order as the names
    QString idColumn;            // the record's id (IndexOrig)
    QString parentColumn;        // its parent's id; the root value (or null) at the top
    QString listColumn;          // the node text
    QString childCountColumn;    // child count (HasChildren when > 0)
    QString countColumn;         // the "#" column
    QString activeColumn;
    QString textColumn;          // an extra value (cut to 255 characters)
    QString onScrollColumn;      // an id handed to the host in place of the record's id
    int countWidth = 30;
    QString countHideValue = QStringLiteral("0");   // a "#" value shown empty
    int rootValue = 0;
    std::function<void(const QString& id)> onDoubleClick;
    std::function<void(const QString& id)> onScroll;
    // A node dropped onto another (or onto empty space), after the user said Yes: the
    // dragged record's id, its old parent's id (the root value at the top level), the
    // target's id (0 for empty space), each as decimal text, and whether it is a copy.
    // Without it nodes cannot be dragged.
    std::function<void(TGrpListTreeForm& panel, const QString& dragged, const QString& oldParent,
                       const QString& target, bool copy)>
        onDrop;
    // Asked before the question of a drop: false refuses it (having said why) and nothing
    // is asked. None: every drop is asked.
    std::function<bool()> mayDrop;
    bool copyAllowed = false;    // a drag may copy as well as move
    int initialId = 0;           // 0: the first top-level node
    QMenu* popupMenu = nullptr;  // none: the panel's own menu
    const core::SettingsList* settings = nullptr;
};

// What "Змінити" of a type tree opens: the type list of a category.
struct TGrpEditContext {
    QString category;
    QString caption;
    QString table;
    QString column;
    QString value;      // the period, as text
    int userId = 0;     // not 0: the category's types of that user
};

class TGrpListTreeForm : public QWidget {
    Q_OBJECT
public:
    explicit TGrpListTreeForm(QWidget* parent = nullptr);
    ~TGrpListTreeForm() override;

    // Runs the query, builds the tree and puts the panel into host, filling it.
    void SetupGroupTree(QWidget* host, const TGrpTreeSetup& setup);
    // Re-reads the tree and moves back to the node of the same id (the scroll handler
    // runs when it is found); otherwise the tree stays on its first row. A tree that stood
    // on no node (it was empty) moves to its first node and the scroll handler runs.
    // A commit elsewhere that writes a table the tree's statement reads (the records it
    // counts) re-reads it by itself, after the running event.
    void RefreshTree();
    // Makes "Змінити" open the category's type list; the tree takes the type-filter
    // colours and lines under its rows.
    void SetEditContext(const QString& category, const QString& caption, const QString& table, const QString& column,
                        const QString& value);
    // Not 0: "Змінити" opens the category's types of that user.
    void SetEditValue(int userId);
    const TGrpEditContext& EditContext() const;

    bool IsEmpty() const;
    int RowCount() const;
    bool HasSelection() const;
    // Moves to a node (0: the first top-level node) without telling the host; then, when
    // asked, tells it once.
    void LocateNode(int id, bool fireScroll);
    // The first node (in text order) whose text starts with text, case aside.
    bool LocateByText(const QString& text);
    // The current node's record id, 0 when there is none.
    int SelectedId() const;
    QString SelectedName() const;
    QString SelectedText() const;
    // The export dialog over the tree's rows (key, parent, name and "#"), named after table.
    void ExportTree(const QString& tableName);

    TDTClientTree* TreeView() const;
    data::MemDataSet* TreeDataSet() const;
    QMenu* PopupMenu() const;       // the host's or the panel's own
    QAction* EditAction() const;    // the panel's own "Змінити"
    QAction* RefreshAction() const; // the panel's own "Обновити"
    TMenuToolBand* ToolBand() const;

    // The type list a category's "Змінити" opens; whoever builds that list registers it.
    // Until then "Змінити" is disabled on a tree with a category.
    using TypeListEditor = std::function<void(const TGrpEditContext& context, const core::SettingsList& settings)>;
    static void SetTypeListEditor(TypeListEditor editor);

Q_SIGNALS:
    // The current node or the selection changed.
    void nodeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDataSet();
    void bindTree(bool bind);
    void fitNames();
    void scrollStep();
    // A commit wrote tables (TD1::RecordsCommitted, RecordsChanged): a tree whose statement
    // reads one of them reads its rows again after the running event.
    void followWrites(const QStringList& tables, quint64 serial);
    // Reads the rows again and goes back to the node it stood on; the host is told of that
    // node when tellSameNode, and otherwise only when the node is gone.
    void reread(bool tellSameNode);
    void setScrollAttached(bool attached);
    void dropNode(class QTreeWidgetItem* dragged, class QTreeWidgetItem* target, int position, Qt::DropAction action);
    void editTypes();
    void updateOwnActions();
    void applyColours(const QString& backSetting, int backDefault, const QString& textSetting);
    struct Private;
    std::unique_ptr<Private> d;
};
