#pragma once
// The settings list: the effective settings of one period, own firm and user as an
// ordered list of "name=value" entries. Every list window and editor receives a copy;
// the entries are implicitly shared, so a copy costs nothing until one side changes.
#include <QChar>
#include <QString>
#include <QStringList>

namespace core {

class SettingsList {
public:
    SettingsList() = default;
    explicit SettingsList(const QStringList& entries, QChar separator = QLatin1Char('='))
        : m_entries(entries), m_separator(separator) {}

    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    void clear() { m_entries.clear(); }

    QChar nameValueSeparator() const { return m_separator; }
    void setNameValueSeparator(QChar separator) { m_separator = separator; }

    // The first entry whose name (the text before the first separator) is name, exactly
    // and case-sensitively; -1 when there is none.
    int indexOfName(const QString& name) const;
    bool contains(const QString& name) const { return indexOfName(name) >= 0; }
    // The text after the first separator of the entry name; empty when it is missing.
    QString value(const QString& name) const;
    // The entry as an integer; fallback when it is missing, empty or not a whole number.
    int intValue(const QString& name, int fallback) const;
    // Whether the entry is the Boolean text "-1".
    bool isTrue(const QString& name) const { return value(name) == QLatin1String("-1"); }

    // By position (0-based).
    const QString& entryAt(int index) const { return m_entries.at(index); }
    QString nameAt(int index) const;
    QString valueAt(int index) const;
    void removeAt(int index) { m_entries.removeAt(index); }
    // Replaces the value of the entry at index in place, keeping its position.
    void setValueAt(int index, const QString& value);

    // Appends name + separator + value, whether or not the name is already present.
    void append(const QString& name, const QString& value);
    // Sets the entry: every present one of the name is removed and the new one appended
    // at the end.
    void setValue(const QString& name, const QString& value);
    // Appends the entry only when name is missing; an existing entry stays as it is.
    void setDefault(const QString& name, const QString& value);

    // The entries as "name=value" texts, in order.
    const QStringList& entries() const { return m_entries; }

    bool operator==(const SettingsList& other) const
    {
        return m_separator == other.m_separator && m_entries == other.m_entries;
    }

private:
    QStringList m_entries;
    QChar m_separator = QLatin1Char('=');
};

// "-1" for true, "0" for false: the Boolean form of every setting and flag.
inline QString boolSettingText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

} // namespace core
