#pragma once
// Data-aware edit controls over the in-memory dataset: each shows one field of the
// current row, puts the dataset into edit mode when the user types, and writes the
// typed text into the field when it loses the focus or the row is posted. A field that
// is read-only makes its control read-only.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <functional>
#include <memory>

namespace data { class MemDataSet; }
namespace db { class Query; }

// What the edit session sees of a bound text control.
class TDBTextControl {
public:
    virtual ~TDBTextControl() = default;
    virtual QString DataField() const = 0;
    // The most characters the control takes; 0: no limit.
    virtual void SetMaxTextLength(int length) = 0;
    virtual int MaxTextLength() const = 0;
};

class DBFieldLink;
class DBEditValidator;

// Typing or pasting past the field's size is refused whole with a message naming the field;
// nothing typed is ever cut. Anything but a number typed into a number field, a number the
// field cannot keep as typed (more significant digits than a double keeps, a whole number
// past the column's range), and in a date field anything that is no date or a date that
// does not exist (31.02) is refused with a message naming the field and what was typed; the
// field keeps its value: nothing is written or computed from it.
class TDBEdit : public QLineEdit, public TDBTextControl {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const override;
    void SetDataField(const QString& name);
    void SetMaxTextLength(int length) override;
    int MaxTextLength() const override;
    // Writes typed text into the field; false, with the reason shown, when it does not fit.
    bool UpdateRecord();
    // A control showing a value the document computes is never typed into, whatever its
    // field allows (a value typed there would be lost to the next computation).
    void SetAlwaysReadOnly(bool readOnly);
    bool AlwaysReadOnly() const { return m_alwaysReadOnly; }

Q_SIGNALS:
    // The focus left the control for another one of its window, the field already written.
    void Exited();
    // What the user typed went into the field (on leaving, on UpdateRecord or as the row is
    // posted); not sent for values the field gets otherwise.
    void TextWritten();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowField();
    // An entry the field cannot take (no number, more digits or a wider range than it
    // keeps, no date or a date that does not exist): the field keeps its value, and a
    // message naming the field tells why.
    void Refuse(std::function<QString(const QString& caption)> message);
    std::unique_ptr<DBFieldLink> m_link;
    DBEditValidator* m_validator = nullptr;
    bool m_showing = false;
    bool m_focusing = false;
    bool m_alwaysReadOnly = false;
};

// A change past the field's size is taken back whole with a message naming the field; nothing is cut.
class TDBMemo : public QPlainTextEdit, public TDBTextControl {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget* parent = nullptr);
    ~TDBMemo() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const override;
    void SetDataField(const QString& name);
    void SetMaxTextLength(int length) override;
    int MaxTextLength() const override;
    bool UpdateRecord();
    // A memo showing a text the document composes is never typed into (see TDBEdit).
    void SetAlwaysReadOnly(bool readOnly);
    bool AlwaysReadOnly() const { return m_alwaysReadOnly; }

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowField();
    void TextChanged();
    std::unique_ptr<DBFieldLink> m_link;
    int m_maxLength = 0;
    QString m_accepted;   // the text as it was before the change being checked
    bool m_showing = false;
    bool m_alwaysReadOnly = false;
};

// A memo kept as plain text in a formatted editor.
class TDBRichEdit : public QTextEdit, public TDBTextControl {
    Q_OBJECT
public:
    explicit TDBRichEdit(QWidget* parent = nullptr);
    ~TDBRichEdit() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const override;
    void SetDataField(const QString& name);
    void SetMaxTextLength(int length) override;
    int MaxTextLength() const override;
    bool UpdateRecord();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowField();
    void TextChanged();
    std::unique_ptr<DBFieldLink> m_link;
    int m_maxLength = 0;
    QString m_accepted;   // the text as it was before the change being checked
    bool m_showing = false;
};

// An editable drop-down over a field: the items are suggestions, any text may be typed
// (over a number field any number, refused as in TDBEdit otherwise).
class TDBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget* parent = nullptr);
    ~TDBComboBox() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const;
    void SetDataField(const QString& name);
    bool UpdateRecord();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowField();
    std::unique_ptr<DBFieldLink> m_link;
    bool m_showing = false;
};

// A drop-down list over a key field: shows the name that the list holds for the field's
// key and writes the key of the item the user picks. A key the list does not hold, or
// no key, shows no item.
class TDBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kLookupRows = 15;
    explicit TDBLookupComboBox(QWidget* parent = nullptr);
    ~TDBLookupComboBox() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const;
    void SetDataField(const QString& name);
    // The table (its rights code) whose rows the list offers: to a user whose groups may not
    // read it the list stays empty, and the box says why. Set before the list is filled.
    void SetListTable(const QString& code);
    QString ListTable() const { return m_listTable; }
    // What the box says while its list has no row at all: where the rows are made.
    void SetEmptyListText(const QString& text);
    // The list, row by row: the name shown and the key written.
    void SetListItems(const QStringList& names, const QVariantList& keys);
    // The list from every row of an open query.
    void LoadList(db::Query& list, const QString& keyField, const QString& listField);
    // The key of the item shown; null when none is.
    QVariant KeyValue() const;
    bool UpdateRecord();

private:
    void ShowField();
    std::unique_ptr<DBFieldLink> m_link;
    bool m_showing = false;
    QString m_listTable;
    bool m_refused = false;     // the list is kept empty by the rights
    QString m_ownPlaceholder;   // the box's own, while the refusal stands in its place
    QString m_emptyListText;
};

// A check box over a flag field: checked while the field holds ValueChecked ("-1").
class TDBCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TDBCheckBox(QWidget* parent = nullptr);
    ~TDBCheckBox() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const;
    void SetDataField(const QString& name);
    QString ValueChecked = QStringLiteral("-1");
    QString ValueUnchecked = QStringLiteral("0");

private:
    void ShowField();
    std::unique_ptr<DBFieldLink> m_link;
    bool m_showing = false;
};

// Radio buttons over a field: button i is checked while the field holds value i.
class TDBRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TDBRadioGroup(QWidget* parent = nullptr);
    ~TDBRadioGroup() override;
    data::MemDataSet* DataSource() const;
    void SetDataSource(data::MemDataSet* dataSource);
    QString DataField() const;
    void SetDataField(const QString& name);
    // One button per caption, in a column.
    void SetItems(const QStringList& captions, const QStringList& values);
    QString Value() const;

private:
    void ShowField();
    std::unique_ptr<DBFieldLink> m_link;
    class QButtonGroup* m_buttons = nullptr;
    QStringList m_values;
    bool m_showing = false;
};
