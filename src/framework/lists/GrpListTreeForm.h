#pragma once
// The filter tree docked beside a list: a hierarchy read by one query (the user's groups
// of a table, or the types of a category) as a two-column tree "Назва" / "#". Moving to
// a node tells the host which node is current; a double click (or Enter, Space, Right
// arrow below the top level) runs the host's action on it.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QTreeWidget;
namespace core { class SettingsList; }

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
    int initialId = 0;           // 0: the first top-level node
    QMenu* popupMenu = nullptr;  // none: the panel's own menu
    const core::SettingsList* settings = nullptr;
};

class TGrpListTreeForm : public QWidget {
    Q_OBJECT
public:
    explicit TGrpListTreeForm(QWidget* parent = nullptr);
    ~TGrpListTreeForm() override;

    // Runs the query, builds the tree and puts the panel into host, filling it.
    void SetupGroupTree(QWidget* host, const TGrpTreeSetup& setup);
    // Re-reads the tree and moves back to the node of the same id (the scroll handler
    // runs when it is found); otherwise the tree stays on its first row.
    void RefreshTree();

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

    QTreeWidget* TreeView() const;

Q_SIGNALS:
    // The current node or the selection changed.
    void nodeChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTree();
    void scrollStep();
    struct Private;
    std::unique_ptr<Private> d;
};
