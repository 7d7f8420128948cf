/*
 * Keeps the set-up editors' factories by form class and mirrors each one into the general editor
 * registry as a plain opener. Both entries are made and removed together, so registration should
 * go through here.
 */
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/EditorRegistry.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace framework {

namespace {
QHash<QString, SetupEditorFactory>& factories()
{
    static QHash<QString, SetupEditorFactory> all;
    return all;
}
} // namespace

void RegisterSetupEditor(const QString& formClass, const QString& table, SetupEditorFactory factory)
{
    // An empty factory withdraws the class instead of storing something that cannot be called.
    if (!factory) {
        UnregisterSetupEditor(formClass);
        return;
    }
    factories().insert(formClass, factory);
    RegisterEditor(formClass, table, [factory](db::Query* list, int key, const core::SettingsList& settings) {
        std::unique_ptr<SetupEditor> editor = factory(QApplication::activeWindow());
        // A factory may decline; the opener then returns 0 without opening anything.
        if (!editor) return 0;
        editor->Open(list, key, settings);
        return editor->ShowModal();
    });
}

void UnregisterSetupEditor(const QString& formClass)
{
    // Only a class registered here loses its opener.
    if (factories().remove(formClass)) UnregisterEditor(formClass);
}

bool HasSetupEditor(const QString& formClass) { return factories().contains(formClass); }

std::unique_ptr<SetupEditor> CreateSetupEditor(const QString& formClass, QWidget* parent)
{
    const auto it = factories().constFind(formClass);
    return it == factories().cend() ? nullptr : (*it)(parent);
}

} // namespace framework
