#pragma once
// A borderless form holding a two-level tree: group rows with an image, and under each
// group its rows with a caption, a hint and a value text. The caller fills the tables,
// builds the tree and receives the value of a row the user activates; rows with a typed
// value are edited in place in the second column.
// Kept in the core: the core's menu form is its lowest user.
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QModelIndex;
class QPersistentModelIndex;
class QTreeWidget;
class QTreeWidgetItem;
namespace Ui { class TPropertiesForm; }

// The kind of value a row carries; vtNone is a plain menu row, not editable.
enum TVSTValueType : unsigned char { vtNone, vtString, vtPickString, vtNumber, vtPickNumber, vtMemo, vtDate };

class TPropertiesForm : public QWidget {
    Q_OBJECT
public:
    // owner: the host form, which the close mark of the title frees.
    explicit TPropertiesForm(QWidget* owner = nullptr);
    ~TPropertiesForm() override;

    // --- filled by the caller before BuildTree ---
    QList<QStringList> Groups;             // per group: caption, not used, row count, image index
    QList<QList<QStringList>> Rows;        // per group, per row: caption, hint, value, not used
    QList<QList<TVSTValueType>> Types;     // per group, one per row
    int GroupCount = 0;
    std::function<void(const QString& value)> OnSelectKey;  // a row was activated

    void SetColors(const QColor& background, const QColor& text);
    void SetTitle(const QString& text);
    QString Title() const;
    void HideHeader();
    // The icons the group images index (the shared icon list).
    void SetImageList(const QList<QIcon>& images);
    void BuildTree();
    // The value of the first selected row; empty when none is selected.
    QString GetSelectedKey() const;
    // Selects and focuses the first row whose value is the text (nothing for an empty text
    // or one no row has); does not activate it.
    void SelectKey(const QString& value);

    QTreeWidget* VST() const;
    // A row's value after in-place editing, and whether an edit changed it.
    QString RowValue(int group, int row) const;
    bool RowChanged(int group, int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CloseFormStaticTextClick();
    void VSTClick(const QModelIndex& index);
    void VSTDblClick();
    void VSTFocusChanged(QTreeWidgetItem* current);
    bool VSTKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void EditFocusedValue(const QPersistentModelIndex& index);
    QTreeWidgetItem* RowItem(int group, int row) const;

    std::unique_ptr<Ui::TPropertiesForm> ui;
    QPointer<QWidget> m_owner;
    QList<QIcon> m_images;
    bool m_pressWasCurrent = false;   // the pressed row was the focused one already
    bool m_releaseOfDblClick = false; // a double click opened a row; its release follows
    bool m_holdAutoExpand = false;
};
