/*
 * Holds two process-wide callbacks, the template file editor and the report template list, which
 * the printing subsystem registers and other code starts through the functions here. With nothing
 * registered, the list call does nothing and the editor call returns Rejected.
 */
#include "framework/templates/TemplateFileEditor.h"

#include <QDialog>

namespace framework {

namespace {
TemplateFileEditor& templateFileEditor()
{
    static TemplateFileEditor editor;
    return editor;
}
ReportTemplateList& reportTemplateList()
{
    static ReportTemplateList list;
    return list;
}
} // namespace

void SetReportTemplateList(ReportTemplateList list) { reportTemplateList() = std::move(list); }
bool HasReportTemplateList() { return bool(reportTemplateList()); }
void ShowReportTemplateList(const QString& kind, const core::SettingsList& settings)
{
    const ReportTemplateList list = reportTemplateList();
    if (list) list(kind, settings);
}

void SetTemplateFileEditor(TemplateFileEditor editor) { templateFileEditor() = std::move(editor); }
bool HasTemplateFileEditor() { return bool(templateFileEditor()); }

int RunTemplateFileEditor(data::MemDataSet& templates, const QString& startFolder, const core::SettingsList& settings)
{
    // Runs a copy, so registering another editor while this one's window is open does not destroy
    // the function being executed.
    const TemplateFileEditor editor = templateFileEditor();
    return editor ? editor(templates, startFolder, settings) : QDialog::Rejected;
}

} // namespace framework
