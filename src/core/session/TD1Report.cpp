// The session's report engine: its two datasets over the report queries and the
// handlers that answer its variables and template functions.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"

#include "core/data/ReportVariables.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportExpr.h"

// The engine gets only raw pointers to the two datasets, so all three are kept together and
// replaced or destroyed as one.
struct TD1::Private::ReportObjects {
    std::unique_ptr<report::Report> engine;
    std::unique_ptr<report::QueryReportDataSet> master, slave;
};

// Defined here, where the struct is complete: deleting a type that is only declared would not run
// the destructors of its members.
void TD1::Private::ReportObjectsDeleter::operator()(ReportObjects* objects) const { delete objects; }

namespace {
// One evaluator serves all sessions. As a local static it is built at first use, so it can be set
// during start-up regardless of the order in which other statics are built.
TD1::TemplateFunctionEvaluator& td1TemplateFunctions()
{
    static TD1::TemplateFunctionEvaluator evaluator;
    return evaluator;
}
} // namespace

// An empty evaluator switches the template functions off: ReportUserFunction then leaves its
// result as it was.
void TD1::SetTemplateFunctionEvaluator(TemplateFunctionEvaluator evaluator)
{
    td1TemplateFunctions() = std::move(evaluator);
}

// Builds the engine on the first call and returns the same one later. The handlers capture this,
// so the engine must not be used after the session object is gone.
report::Report& TD1::Report()
{
    if (!d->reportObjects) {
        d->reportObjects.reset(new Private::ReportObjects);
        Private::ReportObjects& r = *d->reportObjects;
        r.engine = std::make_unique<report::Report>();
        r.engine->setObjectName(QStringLiteral("frReport1"));
        // The scroll handler is looked up when the callback runs, so one assigned after the engine
        // was built still counts. The slave dataset gets no such callback.
        r.master = std::make_unique<report::QueryReportDataSet>(RQ1(), [this](db::Query& q) {
            if (const QueryCallback handler = AfterScroll(q)) handler(q);
        });
        r.slave = std::make_unique<report::QueryReportDataSet>(RQ2());
        r.engine->SetDataSet(QStringLiteral("frDBMaster"), r.master.get());
        r.engine->SetDataSet(QStringLiteral("frDBSlave"), r.slave.get());
        r.engine->OnGetValue = [this](const QString& name, QVariant& value) { ReportGetValue(name, value); };
        r.engine->OnUserFunction = [this](const QString& name, const QVariant& p1, const QVariant& p2,
                                          const QVariant& p3, QString& val) { ReportUserFunction(name, p1, p2, p3, val); };
        r.engine->OnBeginDoc = [this] { ReportBeginDoc(); };
    }
    return *d->reportObjects->engine;
}

void TD1::ReportGetValue(const QString& parName, QVariant& parValue)
{
    GetVariableValue(parName, parValue);
    // A report given no title of its own is named by its template, however it is printed:
    // a footer such as "Ведарій - [НАЗВАНИЕ ОТЧЕТА]" never ends in a bare dash.
    if (parName == QStringLiteral("НАЗВАНИЕ ОТЧЕТА") && parValue.toString().trimmed().isEmpty())
        parValue = Report().Name();
}

// Translates the variable into a column and takes it from the first open query that has it. If
// neither has, value stays as the caller passed it.
void TD1::GetVariableValue(const QString& parName, QVariant& value)
{
    const QString column = core::ColumnByVariable(parName);
    // The slave query before the master, unless the band being printed shows the master's
    // rows: then a row names its own values, not those of the slave's current row.
    bool masterFirst = false;
    // Looks at reportObjects directly because Report() would build the whole engine just to answer
    // a variable.
    if (d->reportObjects && d->reportObjects->engine)
        masterFirst = d->reportObjects->engine->ContextDataSet() == d->reportObjects->master.get();
    const db::Query* const first = masterFirst ? &RQ1() : &RQ2();
    const db::Query* const second = masterFirst ? &RQ2() : &RQ1();
    for (const db::Query* q : {first, second}) {
        if (!q->isOpen() || q->fieldIndex(column) < 0) continue;
        // An open query with the column ends the search even when it has no current row: the
        // answer is then empty text, not the other query's value.
        value = q->isEmpty() || q->eof() ? QVariant(QString()) : q->field(column).asVariant();
        if (!value.isValid()) value = QString();
        return;
    }
}

// Finds the function by the part of its pattern before the bracket, ignoring case, and computes
// only the first argument. An unknown name leaves val untouched.
void TD1::ReportUserFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                             QString& val)
{
    Q_UNUSED(p2);
    Q_UNUSED(p3);
    const TemplateFunctionEvaluator& evaluate = td1TemplateFunctions();
    for (const core::VariableRow& f : core::templateFunctions()) {
        const QString pattern = QString::fromUtf8(f.variable);
        if (name.toUpper() != pattern.left(pattern.indexOf(u'(')).toUpper()) continue;
        if (!evaluate) return;
        const QString argument = report::DisplayText(Report().Calc(p1.toString()), QString());
        const db::Query& rq1 = RQ1();
        QString result = evaluate(argument, QString::fromUtf8(f.column), QStringLiteral("UAH"), rq1.isOpen() ? &rq1 : nullptr);
        // Goes back as a quoted literal with inner quotes doubled: 5 o'clock becomes '5 o''clock'.
        // Without the doubling the literal would end early.
        val = u'\'' + result.replace(u'\'', QStringLiteral("''")) + u'\'';
        return;
    }
}

// Ties bands to datasets at the start of each document. On a single page the band type decides,
// and bands of other types keep the dataset they had.
void TD1::ReportBeginDoc()
{
    report::Template& tpl = Report().Tpl();
    const QString master = QStringLiteral("frDBMaster"), slave = QStringLiteral("frDBSlave");
    if (tpl.pages.size() == 1) {
        for (report::Band& band : tpl.pages[0].bands) {
            if (band.type == report::BandType::MasterData) band.dataSet = master;
            else if (band.type == report::BandType::DetailData || band.type == report::BandType::SubdetailData)
                band.dataSet = slave;
        }
        return;
    }
    // With several pages the position decides instead: all bands of the first page read the
    // master, all of the second the slave, and later pages are left alone.
    for (int p = 0; p < tpl.pages.size() && p < 2; ++p)
        for (report::Band& band : tpl.pages[p].bands) band.dataSet = p == 0 ? master : slave;
}
