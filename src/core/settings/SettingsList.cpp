#include "core/settings/SettingsList.h"

namespace core {

int SettingsList::indexOfName(const QString& name) const
{
    // A name ends at the first separator: a name holding one matches no entry.
    if (name.contains(m_separator)) return -1;
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString& e = m_entries.at(i);
        if (e.size() > n && e.at(n) == m_separator && e.startsWith(name)) return int(i);
    }
    return -1;
}

QString SettingsList::value(const QString& name) const
{
    const int i = indexOfName(name);
    return i < 0 ? QString() : m_entries.at(i).mid(name.size() + 1);
}

int SettingsList::intValue(const QString& name, int fallback) const
{
    const QString text = value(name);
    if (text.isEmpty()) return fallback;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QString SettingsList::nameAt(int index) const
{
    const QString& e = m_entries.at(index);
    const qsizetype p = e.indexOf(m_separator);
    return p < 0 ? e : e.left(p);
}

QString SettingsList::valueAt(int index) const
{
    const QString& e = m_entries.at(index);
    const qsizetype p = e.indexOf(m_separator);
    return p < 0 ? QString() : e.mid(p + 1);
}

void SettingsList::setValueAt(int index, const QString& value)
{
    m_entries[index] = nameAt(index) + m_separator + value;
}

void SettingsList::append(const QString& name, const QString& value)
{
    m_entries.append(name + m_separator + value);
}

void SettingsList::setValue(const QString& name, const QString& value)
{
    // Every older entry of the name goes (a period row may carry two values of one
    // name), so that lookups see the new value.
    for (int i = indexOfName(name); i >= 0; i = indexOfName(name)) m_entries.removeAt(i);
    append(name, value);
}

void SettingsList::setDefault(const QString& name, const QString& value)
{
    if (indexOfName(name) < 0) append(name, value);
}

} // namespace core
