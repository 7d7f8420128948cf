#pragma once
// Name=value lines over a caller's string list: typed reads and appending writes, and the
// state of a form's controls saved to and loaded from such lines (report presets).
#include <QChar>
#include <QDate>
#include <QString>

class QAbstractItemView;
class QObject;
#include <QStringList>
struct QMetaObject;

// Dynamic or Q_PROPERTY of an embedded list panel ("TDocListGridForm") that carries its
// selection as text; the control-state store reads and writes it.
inline constexpr char kListPanelSelectionProperty[] = "SelectionText";

class TStringsIni {
public:
    // The list stays the caller's: it is never owned or cleared here.
    explicit TStringsIni(QStringList* list, QChar separator = QLatin1Char('='));

    QStringList* Strings() const { return m_list; }

    // Writes append a line; reads take the first line of the name.
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);
    void WriteBool(const QString& name, bool value);      // "True" / "False"
    void WriteDate(const QString& name, const QDate& date); // whole days since 30.12.1899

    // The default when the name is absent; 0 when the value is no integer.
    int ReadInteger(const QString& name, int defaultValue) const;
    QString ReadString(const QString& name, const QString& defaultValue) const;
    // The default when absent; false when the value is no Boolean ("True", "False" in
    // any case, or a whole number: non-zero is true).
    bool ReadBool(const QString& name, bool defaultValue) const;
    // The default when absent; else the integer value as a day number.
    QDate ReadDate(const QString& name, const QDate& defaultValue) const;

    // Appends the state of every named object that owner holds and that is of the filter
    // class (any class when none), then of the objects its child widgets hold, in turn:
    // tab widget: page index; button group and combo box: index; checkable button:
    // Boolean; date edit: date; spin box: value; line edit: its text read as a date (a
    // text that is no date raises the conversion error); in-memory dataset: one line per
    // field under the object's name + the field's name; item view with rows: its
    // selection (SaveGridSelection); list panel: its selection text. A data-aware tree
    // combo is left out. Raises "Не заданий елемент TStrings" without a list.
    void SaveControls(QObject* owner, const QMetaObject* filter);
    // The reverse, with the defaults of each kind when a line is absent.
    void LoadControls(QObject* owner, const QMetaObject* filter);

    // The first-column texts of the selected rows, each in double quotes (inner quotes doubled).
    static QString SaveGridSelection(QAbstractItemView* grid);
    // Selects every row whose quoted first-column text occurs in saved; the current row
    // becomes the last selected one (the first row when none is).
    static void RestoreGridSelection(QAbstractItemView* grid, const QString& saved);

    // Dates as whole day numbers from 30.12.1899.
    static int DateToDays(const QDate& date);
    static QDate DaysToDate(int days);

private:
    int IndexOfName(const QString& name) const;
    void RequireList() const;
    void SaveObject(QObject* object);
    void LoadObject(QObject* object);

    QStringList* m_list;
    QChar m_separator;
};
