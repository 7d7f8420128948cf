/*
 * Keeps one program-wide table from form class to opener and runs the opener found by class or by
 * table. A subsystem has to register its editor before it can be opened, and an empty opener
 * counts as no editor in every lookup. Opening by table first finds the class and then goes the
 * same way as opening by class.
 */
#include "framework/dm2/EditorRegistry.h"

#include <QDebug>
#include <QHash>

namespace {

struct Entry {
    QString table;
    framework::EditorOpener opener;
};

QHash<QString, Entry>& editors()
{
    // Built at the first call, so a registration made during static initialisation of another unit
    // already finds the table constructed.
    static QHash<QString, Entry> all;
    return all;
}

} // namespace

namespace framework {

void RegisterEditor(const QString& formClass, const QString& table, EditorOpener opener)
{
    // Upper case here matches the upper case EditorOfTable gives the wanted name, so "Firm" finds
    // "FIRM".
    editors().insert(formClass, {table.toUpper(), std::move(opener)});
}

void UnregisterEditor(const QString& formClass) { editors().remove(formClass); }

bool HasEditor(const QString& formClass)
{
    const auto it = editors().constFind(formClass);
    return it != editors().cend() && it->opener;
}

QStringList RegisteredEditors()
{
    QStringList classes;
    for (auto it = editors().cbegin(); it != editors().cend(); ++it)
        if (it->opener) classes << it.key();
    classes.sort();
    return classes;
}

QString EditorOfTable(const QString& table)
{
    const QString wanted = table.toUpper();
    for (auto it = editors().cbegin(); it != editors().cend(); ++it)
        if (!wanted.isEmpty() && it->table == wanted && it->opener) return it.key();
    return QString();
}

int OpenEditor(const QString& formClass, db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const auto it = editors().constFind(formClass);
    if (it == editors().cend() || !it->opener) {
        qInfo().noquote() << "Editor not registered:" << formClass;
        return 0;
    }
    // A copy: the editor may register editors itself while it runs.
    const EditorOpener opener = it->opener;
    return opener(listDataSet, key, settings);
}

int OpenEditorOfTable(const QString& table, db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    const QString formClass = EditorOfTable(table);
    return formClass.isEmpty() ? 0 : OpenEditor(formClass, listDataSet, key, settings);
}

} // namespace framework
