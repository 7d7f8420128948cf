#pragma once
// The editor of one print-template row ("Файли шаблонів": its name, kind and file),
// provided by the printing subsystem. Callers append or position the row first; the
// editor returns its modal result and leaves posting or cancelling the row to them.
#include <QString>
#include <functional>

namespace core { class SettingsList; }
namespace data { class MemDataSet; }

namespace framework {

using TemplateFileEditor =
    std::function<int(data::MemDataSet& templates, const QString& startFolder, const core::SettingsList& settings)>;
void SetTemplateFileEditor(TemplateFileEditor editor);
bool HasTemplateFileEditor();
// The editor's modal result; Rejected when none is registered.
int RunTemplateFileEditor(data::MemDataSet& templates, const QString& startFolder, const core::SettingsList& settings);

// "Шаблони звітів" over the print templates of a kind (a table's caption) that belong to
// no own firm and no period, provided by the printing subsystem; the lists' "Настройка
// шаблонів" stays disabled until it is registered.
using ReportTemplateList = std::function<void(const QString& kind, const core::SettingsList& settings)>;
void SetReportTemplateList(ReportTemplateList list);
bool HasReportTemplateList();
void ShowReportTemplateList(const QString& kind, const core::SettingsList& settings);

} // namespace framework
