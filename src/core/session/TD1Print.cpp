// The print entry of every list: the record and its detail rows into the report queries,
// then the print dialog of the reports subsystem.
#include "core/session/TD1.h"

#include "platform/db/Query.h"

namespace {
// Built on first use, so a runner may be registered even while other statics are being
// constructed. It stays empty until SetPrintDialog fills it.
TD1::PrintDialogRunner& printDialog()
{
    static TD1::PrintDialogRunner runner;
    return runner;
}

// Gives 0 when the query is closed, has no rows or lacks the field. The tests run left to right,
// so field() is reached only for a field that exists.
int keyOf(const db::Query& q, const QString& field)
{
    return q.isOpen() && !q.isEmpty() && q.fieldIndex(field) >= 0 ? q.field(field).asInteger() : 0;
}
} // namespace

void TD1::SetPrintDialog(PrintDialogRunner runner) { printDialog() = std::move(runner); }
bool TD1::HasPrintDialog() { return bool(printDialog()); }

void TD1::PrintDocument(const QString& table, const QString& masterSql, const QString& caption, const QString& keyField,
                        int key, const core::SettingsList& settings, const QString& templateKind, bool direct,
                        bool closeAfter, const QString& slaveSql)
{
    if (!HasPrintDialog()) return;
    db::Query& rq1 = RQ1();
    OpenQuerySql(rq1, masterSql, true, {}, {}, 0, QString(), {QString::number(key)}, {keyField});
    if (!slaveSql.isEmpty()) {
        db::Query& rq2 = RQ2();
        OpenQuerySql(rq2, slaveSql, true, {}, {}, 0, QString(), {}, {});
        // Set once rq1 is already open, so the row it stands on is linked by the direct call
        // below; later moves go through the handler.
        SetAfterScroll(rq1, [this](db::Query& q) { LinkSlaveReportQuery(q); });
        LinkSlaveReportQuery(rq1);
    }
    PrintRequest request;
    request.templateKey = keyOf(rq1, QStringLiteral("SH_KEY_ID"));
    request.myFirmKey = keyOf(rq1, QStringLiteral("M_KEY_ID"));
    request.periodKey = keyOf(rq1, QStringLiteral("M_PERIOD_ID"));
    request.table = table;
    request.caption = caption;
    request.keyField = keyField;
    request.templateKind = templateKind.isEmpty() ? table : templateKind;
    // Only a pointer to the caller's settings: a runner must not keep it after PrintDocument's
    // caller lets them go.
    request.settings = &settings;
    request.direct = direct;
    request.closeAfter = closeAfter;
    // A copy: the dialog may register print dialogs itself.
    const PrintDialogRunner runner = printDialog();
    runner(request);
}
