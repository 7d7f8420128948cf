#pragma once
// Two controls of the reports window: a radio group that is one named widget with an item
// index, and the category-button panel of the quick-report presets (categories that open
// and close, each with its buttons, one button marked as the last chosen).
#include <QGroupBox>
#include <QScrollArea>
#include <QStringList>

class QAction;
class QButtonGroup;
class QToolButton;
class QVBoxLayout;

namespace reports {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(const QString& title, QWidget* parent = nullptr);
    // One button per caption, in a column; the index goes back to none.
    void SetItems(const QStringList& captions);
    QStringList Items() const;
    // Renames the items in place, keeping the index.
    void SetItemCaptions(const QStringList& captions);
    int ItemIndex() const;   // -1 when none is checked
    // -1 or an index past the items checks none. Tells nobody.
    void SetItemIndex(int index);
    int Count() const;

Q_SIGNALS:
    // The user checked an item.
    void Clicked(int index);

private:
    QButtonGroup* m_group = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

class TCategoryButtons : public QScrollArea {
    Q_OBJECT
public:
    explicit TCategoryButtons(QWidget* parent = nullptr);
    // Colours as the settings keep them (0x00BBGGRR).
    void SetButtonColors(unsigned normal, unsigned selected);
    void AddCategory(const QString& caption, unsigned color, bool collapsed);
    // A button of the last category, running the action.
    QToolButton* AddButton(QAction* action);
    QStringList Categories() const;
    bool IsCollapsed(const QString& category) const;
    void SetCollapsed(const QString& category, bool collapsed);
    QToolButton* SelectedButton() const { return m_selected; }

private:
    struct Category {
        QString caption;
        QToolButton* header = nullptr;
        QWidget* body = nullptr;
        QVBoxLayout* layout = nullptr;
    };
    void Select(QToolButton* button);
    QString ButtonStyle(bool selected) const;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<Category> m_categories;
    QList<QToolButton*> m_buttons;
    QToolButton* m_selected = nullptr;
    unsigned m_normal = 0xDBE1E2, m_selectedColor = 0xBEC7CA;
};

// A colour kept as 0x00BBGGRR.
QColor BgrColor(unsigned value);

} // namespace reports
