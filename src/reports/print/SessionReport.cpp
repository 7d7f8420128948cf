/*
 * Runs one report template at a time in the engine that D1 hands out: a load puts the template
 * there, and preview, printing and the designer then work on whatever was loaded last. Preview and
 * printing build the report afresh each time. Without D1 the engine cannot be reached and
 * ProgramError is raised.
 */
#include "reports/print/SessionReport.h"

#include "core/session/BusyCursor.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportOutput.h"
#include "platform/report/ReportPreview.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace reports {

namespace {
report::Report& sessionReport()
{
    if (!D1) throw ProgramError(QStringLiteral("Немає з'єднання з базою даних."));
    return D1->Report();
}

void prepareSessionReport()
{
    // The busy cursor lasts only for this scope, so it is gone before ShowSessionReport opens its
    // modal preview.
    const core::BusyCursor busy;
    sessionReport().PrepareReport();
}
} // namespace

void LoadSessionReportBytes(const QByteArray& bytes, const QString& name, const QString& title)
{
    report::Report& r = sessionReport();
    r.LoadFromBytes(bytes, name);
    r.Title = title;
}

void LoadSessionReport(const QString& fileName, const QString& title)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw VedError(QStringLiteral("Не вдалося відкрити шаблон звіту \"%1\": %2").arg(fileName, file.errorString()));
    LoadSessionReportBytes(file.readAll(), QFileInfo(fileName).fileName(), title);
}

void ShowSessionReport()
{
    prepareSessionReport();
    report::TfrPreviewForm preview(sessionReport(), QApplication::activeWindow());
    core::execModal(preview);
}

bool PrintSessionReport(const QString& printer)
{
    prepareSessionReport();
    return report::PrintReport(sessionReport().Prepared(), printer);
}

bool DesignSessionReport(const QStringList& tables)
{
    report::Report& r = sessionReport();
    report::TfrDesignerForm designer(r, QApplication::activeWindow());
    QStringList variables;
    TD1::ListReportParams(tables, variables);
    designer.SetVariableList(variables);
    designer.SetPreviewHandler([&r](const report::Template& edited) {
        // ShowSessionReport builds from the engine's own template, so the edited one is swapped in
        // and the kept copy put back, also when the build throws. Otherwise a mere preview would
        // leave the designer's edits in the engine.
        const report::Template kept = r.Tpl();
        r.SetTpl(edited);
        try {
            ShowSessionReport();
        } catch (...) {
            r.SetTpl(kept);
            throw;
        }
        r.SetTpl(kept);
    });
    return core::execModal(designer) == QDialog::Accepted;
}

} // namespace reports
