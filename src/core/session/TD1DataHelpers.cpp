// Small services of the session data module that almost every window uses: value lists
// and counts read with one call, re-opening a list without running its scroll handler
// for every row, the shared display formats of fields, date, amount, folder and
// computer-name helpers, the export dialog, the cache of pick trees and MDI windows.
#include "core/session/TD1.h"
#include "core/session/ModalRun.h"
#include "core/session/BusyCursor.h"
#include "core/session/TD1_p.h"
#include "core/data/ConstUnit.h"
#include "core/data/SafeFileName.h"
#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/SqlText.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSignalBlocker>
#include <QSysInfo>

#include <cmath>
#include <type_traits>
#include <vector>

namespace {

// The record owns its tree: erasing it from the cache destroys the tree, and with it any pointer
// FindPickTree gave out.
struct Td1PickRec {  // TRyPickRec
    QString name;
    QString key;
    std::unique_ptr<QObject> tree;
};

// dataset serves only as an identity: its address is compared and the query is never read through
// it. An entry without an owner stays until SetAfterScroll replaces or removes it.
struct Td1ScrollEntry {
    const db::Query* dataset = nullptr;
    TD1::QueryCallback handler;
    QPointer<QObject> owner;
    // Tells an entry registered without an owner from one whose owner has been destroyed. The
    // QPointer is null in both cases, but only the second entry may be dropped.
    bool owned = false;
};

// One picker for the whole program, shared by all TD1 objects. It is empty until SetDatePicker is
// called, so users test it first.
TD1::DatePicker& td1dhDatePicker()
{
    static TD1::DatePicker picker;
    return picker;
}

TD1::ExportDialog& td1dhExportDialog()
{
    static TD1::ExportDialog dialog;
    return dialog;
}

// The short date format of the program's texts.
const QString& td1dhShortDate()
{
    // Read once, on first use: a later change of the short date format does not reach
    // FieldDisplayText until the program starts again.
    static const QString format = core::ShortDateFormat();
    return format;
}

QString td1dhControlText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    // For other widgets the text is read as a Qt property. A widget without one gives an empty
    // string, which callers treat like an empty field.
    return control->property("text").toString();
}

void td1dhSetControlText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // An editable box takes any text. In a fixed list setCurrentText only selects a matching
        // item, and a text that is not in the list changes nothing.
        if (combo->isEditable()) combo->setEditText(text);
        else combo->setCurrentText(text);
    } else {
        control->setProperty("text", text);
    }
}

// " WHERE ( K1 IN (v1)) AND ( K2 IN (v2)) ", or nothing without keys.
QString td1dhKeyCondition(const QVariantList& keyValues, const QStringList& keyColumns, bool quote)
{
    // The loop below indexes both lists by the same i, so their lengths must agree before it
    // starts. Two empty lists are allowed and give no WHERE at all, which means the whole table.
    if (keyValues.size() != keyColumns.size())
        throw ProgramError(QStringLiteral("Помилка програми. Значень ключів не стільки, скільки ключових полів"));
    QString condition;
    for (int i = 0; i < keyColumns.size(); ++i) {
        core::RequireSqlIdentifier(keyColumns[i]);
        // A null value becomes IN (null), which is true for no row. It narrows the result to
        // nothing instead of dropping the condition.
        const QVariant& v = keyValues[i];
        // Text reaches the statement only as a quoted literal; unquoted only keys.
        const QString text = v.isNull() ? QStringLiteral("null")
                             : quote    ? core::QuoteStr(v.toString())
                                        : core::RequireIntegerList(v);
        condition += QStringLiteral("( ") + keyColumns[i] + QStringLiteral(" IN (") + text + QStringLiteral(")) ") +
                     QStringLiteral(" AND ");
    }
    if (condition.isEmpty()) return condition;
    // Every pass adds " AND ", so one is left over at the end; the 5 is its length including both
    // blanks.
    condition.chop(5);
    return QStringLiteral(" WHERE ") + condition;
}

// What may stand inside COUNT(): "*", a column, or DISTINCT and a column.
void td1dhRequireCountExpression(const QString& expression)
{
    // Accepts *, D_KEY_ID and distinct D.D_F_ID in any letter case. Anything with brackets, commas
    // or operators is refused, because the expression is put into the statement as plain text.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\*|(DISTINCT\\s+)?[A-Za-z_][A-Za-z0-9_$]*(\\.[A-Za-z_][A-Za-z0-9_$]*)?)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!re.match(expression).hasMatch())
        throw ProgramError(QStringLiteral("Помилка програми. Неправильний вираз підрахунку: ") + expression);
}

// Closes the scratch query on every path out.
class Td1DhScratch {
public:
    // Borrows the query and does not close it here. The callers close it themselves before setting
    // new SQL, and this object only ensures the close at the end.
    explicit Td1DhScratch(db::Query& query) : m_query(query) {}
    ~Td1DhScratch()
    {
        // A destructor that lets an exception out ends the program, so an error from close must
        // stop here.
        try {
            m_query.close();
        } catch (...) {
            // Closing after a failure must not hide the failure.
        }
    }
    Td1DhScratch(const Td1DhScratch&) = delete;
    Td1DhScratch& operator=(const Td1DhScratch&) = delete;
    db::Query& query() { return m_query; }

private:
    db::Query& m_query;
};

// --- display format rules ------------------------------------------------------

QSet<QString> td1dhNameSet(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    // Names are stored in upper case because FieldFormatOf looks them up that way.
    // VarValMyFirmCountF, for instance, would not be found otherwise.
    for (const char* n : names) set.insert(QString::fromLatin1(n).toUpper());
    return set;
}

// The sections stand for positive, negative and zero, and quoted parts are literal text. Here -1
// shows a plus sign, while 1 and 0 show nothing.
const QString td1dhF1 = QStringLiteral("\"\";\"+\";\"\"");
// The same three sections with the sign in the first one: 5 shows a plus sign, 0 and -5 show
// nothing.
const QString td1dhF2 = QStringLiteral("\"+\";\"\";\"\"");
const QString td1dhF3 = QStringLiteral("#,###,##0\" кб\"");
// The third section is empty text, so a count of 0 leaves the cell blank.
const QString td1dhF4 = QStringLiteral("#;#;\"\"");

struct Td1DhFormatRule {
    QSet<QString> names;  // upper case; empty: the rule goes by type
    // A null text or Align::Unchanged means that the rule leaves this part as it was.
    TD1::FieldFormat format;
};

// The order matters: FieldFormatOf applies every rule that fits, and a later one overrides an
// earlier one. The money rule must stay after the general float rule, or its two-decimal format
// would be overwritten.
const std::vector<Td1DhFormatRule>& td1dhFormatRules()
{
    using Align = TD1::FieldFormat::Align;
    static const std::vector<Td1DhFormatRule> rules = [] {
        std::vector<Td1DhFormatRule> r;
        // Flags: -1 shows "+".
        r.push_back({td1dhNameSet({"QACTIVE", "QIS_TEMPLATE", "QIS_DELETED", "EXP_DOC_ACTIVE", "IMP_ACTIVE",
                                   "G_ACTIVE", "SH_IS_DELETED", "ET_ATTACHFILE", "TV_IS_ZAKAZ", "TV_LOCAL_TAXES",
                                   "SVCA_ACTIVE", "D_ACTIVE", "VP_ACTIVE", "VC_ACTIVE", "FHD_ACTIVE", "S_ACTIVE",
                                   "R_ACTIVE", "A_ACTIVE", "OF_ACTIVE", "PK_ACTIVE", "SIN_ACTIVE", "OP_ACTIVE",
                                   "P_ACTIVE", "AIN_ACTIVE", "OIN_ACTIVE", "AS_ACTIVE", "PIN_ACTIVE", "KO_ACTIVE",
                                   "KI_ACTIVE", "AV_ACTIVE", "DV_ACTIVE", "TSK_ACTIVE", "ACT_ACTIVE", "Z_ACTIVE",
                                   "FR_ACTIVE", "V_ACTIVE", "N_ACTIVE", "NIN_ACTIVE", "N_IS_KOREG", "N_IS_EXPORTED",
                                   "NIN_IS_KOREG", "D_SVC_ALERT_ACTIVE", "S_SVC_ALERT_ACTIVE", "FB_MAIN_BANK",
                                   "MFB_MAIN_BANK", "U_ADMIN", "NIN_VAT_PAYER", "N_VAT_PAYER", "P_IS_PRINTED",
                                   "P_IS_EXPORTED", "P_VAT_IS", "P_BUDGET", "P_USAGE5VAT_ADD", "D_PAID1", "D_PAID2",
                                   "S_PAID", "SC_ACTIVE", "SC_IS_DELETED", "ST_HATCH_ADD", "ST_RECT_ADD",
                                   "SL_HISTORY", "CS_ACTIVE", "CS_IS_DELETED", "CT_HATCH_ADD", "CT_MTEXT_ADD",
                                   "CL_HISTORY", "EL_RESULT"}),
                     {td1dhF1, QStringLiteral("#0"), QString(), Align::Center}});
        // Positive values show "+".
        r.push_back({td1dhNameSet({"TV_PERIOD_ID", "SH_PERIOD_ID"}),
                     {td1dhF2, QStringLiteral("#0"), QString(), Align::Center}});
        // Negative values show "+".
        r.push_back({td1dhNameSet({"TP_VALUE_INTEGER", "G_KEY_ID"}),
                     {td1dhF1, QStringLiteral("#0"), QString(), Align::Center}});
        // Size in kilobytes.
        r.push_back({td1dhNameSet({"TF_FILESIZE"}), {td1dhF3, QStringLiteral("#0"), QString(), Align::Right}});
        // Centred statuses.
        r.push_back({td1dhNameSet({"R_STATUS", "PK_STATUS", "OF_STATUS", "A_STATUS", "D_STATUS"}),
                     {QString(), QString(), QString(), Align::Center}});
        // Counts with zero hidden.
        r.push_back({td1dhNameSet({"SIN_NALOGIN_N", "SIN_PRIHODIN_N", "SIN_DOV_N", "SIN_ACTIN_N", "SIN_KASIN_N",
                                   "SIN_KASOUT_N", "SIN_PDRAFT_N", "SIN_AVANS_N", "SIN_OPLATA_N", "AV_KASIN_N",
                                   "AV_KASOUT_N", "P_OPLATA_N", "OP_PDRAFT_N", "D_SCHET_N", "D_NALOG_N",
                                   "D_RASHOD_N", "D_ACT_N", "D_VYPISKA_N", "D_SVC_ALARM_N", "S_SVC_ALARM_N",
                                   "S_NALOG_N", "S_RASHOD_N", "S_ACT_N", "S_VYPISKA_N", "PROEKT_SCHET_N",
                                   "PROEKT_DOG_N", "PROEKT_OFFER_N", "PROEKT_CADSTAND_N", "PROEKT_FORMA_N",
                                   "TP_PROEKT_TYPE_N", "TP_ACTION_TYPE_N", "G_CHILD_COUNT", "SLAVE_ID",
                                   "ACT_FILES_N", "TP_FORMA_TYPE_N", "TP_SCHET_TYPE_N", "TP_DOG_TYPE_N",
                                   "TP_STAND_TYPE_N", "RP_REPORT_TYPE_N", "TP_ISLAND_TYPE_N", "TP_OFFER_TYPE_N",
                                   "TP_PDRAFT_TYPE_N", "TP_FIRM_HISTORY_TYPE_N", "FORMA_TOVAR_N", "FORMA_FILE_N",
                                   "TG_TOVAR_CAT_GRP_N", "TG_TOVAR_GRP_N", "TV_SLAVE_TASK_N", "TV_SLAVE_GRP_N",
                                   "TC_CAT_SLAVE_GRP_N", "TC_CAT_SLAVE_TOVAR_N", "U_USERGRP_N", "U_GRP_N",
                                   "TG_FIRM_GRP_N", "VarValMyFirmCountF", "VarValPeriodCountF", "R_DOG_N",
                                   "R_SCHET_N", "R_NALOG_N", "R_VYPISKA_N", "R_VOZVRATC_N"}),
                     {td1dhF4, QString(), QString(), Align::Right}});
        // Every float, currency or BCD field.
        r.push_back({QSet<QString>(),
                     {QStringLiteral("#,##0.00###"), QStringLiteral("#0.00###"), QString(), Align::Unchanged}});
        // Money.
        r.push_back({td1dhNameSet({"D_TOTAL_DEBT", "D_TOTAL_PAID", "D_TOTAL_DEBT_KURS", "D_TOTAL_DEBT_PROGNOSIS",
                                   "S_TOTAL_PAID", "S_TOTAL_DEBT", "FIRMTOTAL", "PROEKT_DOG_TOTAL",
                                   "PROEKT_DOG_PAID", "PROEKT_DOG_DEBT"}),
                     {QStringLiteral("#,##0.00"), QStringLiteral("#0.00###"), QString(), Align::Right}});
        // Date and time.
        r.push_back({td1dhNameSet({"ACT_DDATE", "FH_TERM_DDATE", "UL_DDATE", "UL_LOGIN", "UL_LOGOUT"}),
                     {QStringLiteral("DD/MM/YYYY hh:mm"), QString(), QStringLiteral("00/00/0000 00:00"),
                      Align::Left}});
        return r;
    }();
    return rules;
}

// Integer types are left out, so the general number rule does not reach them and only rules by
// name do.
bool td1dhIsFloat(db::FieldType type)
{
    return type == db::FieldType::Float || type == db::FieldType::Double || type == db::FieldType::Numeric;
}

} // namespace

// --- private state ---------------------------------------------------------------

namespace {
// All mutable state of these helpers. It is created by td1dhState on first need, while methods
// that only read test the pointer and answer with a default if it does not exist yet.
struct Td1DataHelperState {
    Td1DataHelperState(db::Database& database, db::Transaction& transaction) : rq2(database, transaction)
    {
        rq2.setObjectName(QStringLiteral("RQ2"));
    }
    db::Query rq2;
    // Holds the keyValue passed to ReopenAndLocate, which may be 0, and not the key that was
    // actually searched for.
    int lastRelocatedKey = 0;
    QDateTime calendarDate;
    std::vector<Td1ScrollEntry> scrollHandlers;
    std::vector<Td1PickRec> pickTrees;

    // The live entry of a dataset; entries whose owner is gone are dropped on the way.
    Td1ScrollEntry* scrollEntry(const db::Query* dataset)
    {
        // Dropping dead entries before the search ensures that a handler whose owner is gone is
        // not returned. The pointer returned below points into the vector and is valid only until
        // the vector changes.
        std::erase_if(scrollHandlers, [](const Td1ScrollEntry& e) { return e.owned && e.owner.isNull(); });
        for (auto& e : scrollHandlers)
            if (e.dataset == dataset) return &e;
        return nullptr;
    }
};
} // namespace

// Gives the state the nested name that TD1's private part refers to, while its members stay in
// this file.
struct TD1::Private::DataHelpers : Td1DataHelperState {
    using Td1DataHelperState::Td1DataHelperState;
};

// Defined here because deleting needs the complete type, which is known only in this file.
void TD1::Private::DataHelpersDeleter::operator()(DataHelpers* helpers) const { delete helpers; }

namespace {
// The state, made on first use (a template, so the private types need not be named).
template <class P>
Td1DataHelperState& td1dhState(P& d)
{
    using State = std::remove_reference_t<decltype(*d.dataHelpers)>;
    // RQ2 is bound to the database and read transaction at this moment, so both must exist before
    // the first call that needs the state.
    if (!d.dataHelpers) d.dataHelpers.reset(new State(d.database, d.readTr));
    return *d.dataHelpers;
}

// Takes a dataset's scroll handler off for its lifetime and puts it back on every path.
class Td1DhScrollHold {
public:
    // While the object lives, AfterScroll finds no handler for this dataset, so code that asks for
    // it during a close and open gets nothing. A dataset without a handler is simply left alone.
    Td1DhScrollHold(Td1DataHelperState& state, const db::Query* dataset) : m_state(state), m_dataset(dataset)
    {
        if (Td1ScrollEntry* e = state.scrollEntry(dataset)) {
            // The entry is copied before the erase, since e points into the vector that erase_if
            // is about to change.
            m_entry = *e;
            m_held = true;
            std::erase_if(state.scrollHandlers, [dataset](const Td1ScrollEntry& x) { return x.dataset == dataset; });
        }
    }
    // If the owner died during the hold, the entry goes back with a null owner, and the next
    // scrollEntry call drops it.
    ~Td1DhScrollHold()
    {
        // A handler registered meanwhile is newer than the held one and stays.
        if (m_held && !m_state.scrollEntry(m_dataset)) m_state.scrollHandlers.push_back(m_entry);
    }
    Td1DhScrollHold(const Td1DhScrollHold&) = delete;
    Td1DhScrollHold& operator=(const Td1DhScrollHold&) = delete;

private:
    Td1DataHelperState& m_state;
    const db::Query* m_dataset;
    Td1ScrollEntry m_entry;
    bool m_held = false;
};
} // namespace

// --- value lists and counts ---------------------------------------------------------

QString TD1::JoinColumnValues(const QString& table, const QString& column, const QString& defaultText, bool quote,
                              const QString& separator, const QVariantList& keyValues,
                              const QStringList& keyColumns)
{
    // Table and column names cannot be passed as parameters. They are put into the text itself, so
    // each must first pass as an identifier.
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(column);
    // DISTINCT removes repeated values, and without ORDER BY the order of the joined list is not
    // fixed.
    const QString sql = QStringLiteral("SELECT DISTINCT ") + column + QStringLiteral(" FROM ") + table +
                        td1dhKeyCondition(keyValues, keyColumns, quote);
    Td1DhScratch scratch(LookupQuery());
    db::Query& q = scratch.query();
    // The lookup query is shared, so it is closed before it gets a new statement.
    q.close();
    q.setSql(sql);
    q.open();
    if (q.isEmpty()) return defaultText;
    QString result;
    // A flag is used instead of testing result for emptiness, so that an empty first value still
    // gets its separator: an empty value and B, joined with a comma, give ",B" and not "B".
    bool firstRow = true;
    for (q.first(); !q.eof(); q.next()) {
        if (!firstRow) result += separator;
        result += q.field(0).asString();
        firstRow = false;
    }
    return result;
}

// COUNT of a column skips nulls and COUNT(*) does not, so the expression decides what is counted.
// Key values are passed unquoted and must therefore be integers. Without keys the whole table is
// counted.
int TD1::CountRecords(const QString& table, const QString& expression, const QVariantList& keyValues,
                      const QStringList& keyColumns)
{
    core::RequireSqlIdentifier(table);
    td1dhRequireCountExpression(expression);
    const QString sql = QStringLiteral("SELECT COUNT(") + expression + QStringLiteral(") AS CNT_TOT FROM ") + table +
                        td1dhKeyCondition(keyValues, keyColumns, false);
    Td1DhScratch scratch(LookupQuery());
    db::Query& q = scratch.query();
    q.close();
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? 0 : q.field(QStringLiteral("CNT_TOT")).asInteger();
}

// A row counts when at least one named field equals its value as text. With all set the lists are
// ignored and every row counts; a closed dataset gives 0.
int TD1::CountMatchingRows(db::Query& dataset, const QStringList& fieldNames, const QStringList& values, bool all)
{
    if (!dataset.isOpen()) return 0;
    core::BusyCursor cursor;
    // fetchedCount covers only the rows read so far, so the rest must be fetched first or the
    // count would be too low.
    dataset.fetchAll();
    const int rows = dataset.fetchedCount();
    if (all) return rows;
    // Rows are read in place, so the current row never moves.
    std::vector<int> fields;
    // Names are turned into indexes once, before the row loop. Pairs are formed up to the shorter
    // list, and surplus names or values are ignored.
    for (int i = 0; i < fieldNames.size() && i < values.size(); ++i) fields.push_back(dataset.field(fieldNames[i]).index());
    int count = 0;
    for (int r = 0; r < rows; ++r) {
        for (size_t k = 0; k < fields.size(); ++k) {
            if (dataset.fieldAt(r, fields[k]).asString() == values[static_cast<int>(k)]) {
                ++count;
                // Stops at the first match so that the row counts once: for values 1 and 2, a row
                // holding both adds 1, not 2.
                break;
            }
        }
    }
    return count;
}

int TD1::CountMatchingRows(data::MemDataSet& dataset, const QStringList& fieldNames, const QStringList& values,
                           bool all)
{
    if (!dataset.isActive()) return 0;
    if (all) return dataset.recordCount();
    core::BusyCursor cursor;
    std::vector<int> fields;
    for (int i = 0; i < fieldNames.size() && i < values.size(); ++i) {
        const int f = dataset.fieldIndex(fieldNames[i]);
        if (f < 0) dataset.fieldDef(fieldNames[i]);  // raises the missing field's error
        fields.push_back(f);
    }
    int count = 0;
    for (int r = 0; r < dataset.recordCount(); ++r) {
        for (size_t k = 0; k < fields.size(); ++k) {
            const QVariant v = dataset.value(r, fields[k]);
            // A null is compared as empty text, so an empty value in the list finds rows where the
            // field is null.
            if ((v.isNull() ? QString() : v.toString()) == values[static_cast<int>(k)]) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// Brings the whole result to the client, as the count is taken from the fetched rows.
int TD1::DataSetRecordCount(db::Query& dataset) { return CountMatchingRows(dataset, {}, {}, true); }
int TD1::DataSetRecordCount(data::MemDataSet& dataset) { return CountMatchingRows(dataset, {}, {}, true); }

// --- re-opening ---------------------------------------------------------------------

void TD1::SetAfterScroll(db::Query& dataset, QueryCallback handler, QObject* owner)
{
    auto& state = td1dhState(*d);
    // Removing the old entry first keeps at most one handler per dataset, and it makes an empty
    // handler the way to unregister.
    std::erase_if(state.scrollHandlers, [&dataset](const Td1ScrollEntry& e) { return e.dataset == &dataset; });
    if (!handler) return;
    Td1ScrollEntry e;
    e.dataset = &dataset;
    e.handler = std::move(handler);
    e.owner = owner;
    e.owned = owner != nullptr;
    state.scrollHandlers.push_back(std::move(e));
}

TD1::QueryCallback TD1::AfterScroll(const db::Query& dataset) const
{
    if (!d->dataHelpers) return {};
    const Td1ScrollEntry* e = d->dataHelpers->scrollEntry(&dataset);
    // Returns a copy of the handler, so it can be run even if it changes or removes its own
    // registration.
    return e ? e->handler : QueryCallback();
}

// Closes and opens the dataset, then goes back to a row. keyValue 0 means the row that is current
// now; fire decides whether the scroll handler runs once at the end.
void TD1::ReopenAndLocate(const QString& keyField, int keyValue, bool fire, db::Query* dataset)
{
    if (!dataset) return;
    auto& state = td1dhState(*d);
    {
        // The hold lives only in this inner block. It must end before AfterScroll is asked below,
        // or the handler would not be found.
        Td1DhScrollHold hold(state, dataset);
        core::BusyCursor cursor;
        int key = keyValue;
        // The current key has to be read before the close, because afterwards there is no row to
        // read it from. A missing key field or an empty dataset leaves the key at 0 and no search
        // is made.
        if (key == 0 && dataset->isOpen() && !dataset->isEmpty() && dataset->fieldIndex(keyField) >= 0)
            key = dataset->field(keyField).asInteger();
        dataset->close();
        dataset->open();
        if (key != 0 && dataset->fieldIndex(keyField) >= 0) dataset->locate(keyField, key);
        // Not reached when open or locate throws, so the previous value then stays.
        state.lastRelocatedKey = keyValue;
    }
    // Only after a successful re-open: a handler reading a closed dataset would bury
    // the error that closed it.
    if (fire)
        if (const QueryCallback handler = AfterScroll(*dataset)) handler(*dataset);
}

int TD1::LastRelocatedKey() const { return d->dataHelpers ? d->dataHelpers->lastRelocatedKey : 0; }

// Unlike ReopenAndLocate it does not look for the former row, and it always runs the handler after
// a successful open.
void TD1::RefreshDataSet(db::Query* dataset)
{
    if (!dataset) return;
    {
        Td1DhScrollHold hold(td1dhState(*d), dataset);
        core::BusyCursor cursor;
        dataset->close();
        dataset->open();
    }
    if (dataset->isOpen())
        if (const QueryCallback handler = AfterScroll(*dataset)) handler(*dataset);
}

// Fills RQ2's parameters from the fields of rq1 that have the same names and re-opens it, so RQ2
// must have its statement before this call.
void TD1::LinkSlaveReportQuery(db::Query& rq1)
{
    db::Query& rq2 = RQ2();
    const bool onRow = rq1.isOpen() && !rq1.isEmpty();
    for (const QString& name : rq2.paramNames()) {
        const int f = rq1.fieldIndex(name);
        // A parameter that rq1 has no field for, such as one set by the caller, keeps its value.
        if (f < 0) continue;
        // A null key must select nothing, not fail as an empty text given to a number.
        if (!onRow || rq1.field(f).isNull()) rq2.setParamNull(name);
        else rq2.setParam(name, rq1.field(f).asString());
    }
    RefreshDataSet(&rq2);
}

db::Query& TD1::RQ2() const { return td1dhState(*d).rq2; }

// --- display formats ------------------------------------------------------------------

TD1::FieldFormat TD1::FieldFormatOf(const QString& fieldName, bool floatField)
{
    return FieldFormatOf(fieldName, floatField, FieldFormat());
}

TD1::FieldFormat TD1::FieldFormatOf(const QString& fieldName, bool floatField, FieldFormat base)
{
    const QString name = fieldName.toUpper();
    for (const Td1DhFormatRule& rule : td1dhFormatRules()) {
        // A rule without names fits each float field; a rule with names fits by name, whatever the
        // type. There is no exit after a match, so PROEKT_DOG_TOTAL as a float first gets the
        // general format, then the money format and right alignment.
        if (rule.names.isEmpty() ? !floatField : !rule.names.contains(name)) continue;
        // The test is for null and not for empty: null leaves the base text alone, while an empty
        // text given by a rule would clear it.
        if (!rule.format.displayFormat.isNull()) base.displayFormat = rule.format.displayFormat;
        if (!rule.format.editFormat.isNull()) base.editFormat = rule.format.editFormat;
        if (!rule.format.editMask.isNull()) base.editMask = rule.format.editMask;
        if (rule.format.align != FieldFormat::Align::Unchanged) base.align = rule.format.align;
    }
    return base;
}

void TD1::SetFieldFormats(const db::Query& dataset, QList<FieldFormat>& formats)
{
    const int n = dataset.fieldCount();
    // Entries are matched by field position. Those already in the list are kept and serve as the
    // base, so a format set earlier survives unless a rule overrides that part.
    formats.resize(n);
    for (int i = 0; i < n; ++i) {
        const db::Field f = dataset.field(i);
        formats[i] = FieldFormatOf(f.name(), td1dhIsFloat(f.type()), formats[i]);
    }
}

void TD1::SetFieldFormats(const data::MemDataSet& dataset, QList<FieldFormat>& formats)
{
    const QList<data::FieldDef>& defs = dataset.fieldDefs();
    formats.resize(defs.size());
    for (int i = 0; i < defs.size(); ++i)
        formats[i] = FieldFormatOf(defs[i].name, defs[i].kind == data::FieldKind::Float, formats[i]);
}

QString TD1::FieldDisplayText(const FieldFormat& format, const QVariant& value)
{
    if (value.isNull()) return QString();
    if (!format.displayFormat.isEmpty()) {
        switch (value.typeId()) {
        case QMetaType::Short: case QMetaType::UShort: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::Long: case QMetaType::ULong: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
            return core::FormatFloat(format.displayFormat, value.toDouble());
        case QMetaType::QDateTime:
            return core::FormatDateTimeText(format.displayFormat, value.toDateTime());
        case QMetaType::QDate:
            // The formatter takes a date with a time, so a plain date is given the start of its
            // day.
            return core::FormatDateTimeText(format.displayFormat, value.toDate().startOfDay());
        default:
            break;
        }
    }
    // Reached without a display format, and also by values such as text, which the first switch
    // does not handle even when a format is set.
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate().toString(td1dhShortDate());
    case QMetaType::QDateTime: return value.toDateTime().toString(td1dhShortDate() + QStringLiteral(" hh:mm:ss"));
    case QMetaType::Double: case QMetaType::Float:
        return platform::ShortestDecimalText(value.toDouble(), platform::SystemDecimalSeparator());
    default: return value.toString();
    }
}

// --- dates, amounts, folders -------------------------------------------------------------

void TD1::FormatAmountText(QWidget* control, QString& result)
{
    if (!control) return;
    const QLocale locale;
    const QString sep = locale.decimalPoint();
    const QString text = td1dhControlText(control).trimmed();
    // Empty text, 0 and 0 with a trailing separator all become zero with two decimals, without
    // going through the number reader.
    if (text.isEmpty() || text == QStringLiteral("0") || text == QStringLiteral("0") + sep) {
        result = QStringLiteral("0") + sep + QStringLiteral("00");
        return;
    }
    QLocale reader = locale;
    // Without this option a group separator typed by mistake would be skipped: where the comma
    // groups digits, 1,234 would be read as 1234 instead of being refused.
    reader.setNumberOptions(reader.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = reader.toDouble(text, &ok);
    // The reader also accepts words such as inf and nan, so being finite is tested separately. On
    // failure the focus goes to the control and result stays as it was.
    if (!ok || !std::isfinite(value)) {
        FocusControl(control);
        return;
    }
    // Two decimals, no thousands separators.
    result = platform::DecimalText(value, 2, 2, platform::SystemDecimalSeparator());
}

// An unknown preset leaves result untouched, so the caller's text survives.
void TD1::PresetDateText(int preset, QString& result)
{
    const QDate today = QDate::currentDate();
    QDate date;
    switch (preset) {
    case 0: date = today; break;
    case 1: date = today.addDays(-1); break;
    // Monday is day 1, so this goes back to the Monday of the current week: Wednesday, day 3, goes
    // back 2 days and Sunday, day 7, goes back 6.
    case 2: date = today.addDays(-(today.dayOfWeek() - 1)); break;
    case 3: date = QDate(today.year(), today.month(), 1); break;
    case 4: date = QDate(today.year(), 1, 1); break;
    case 5: date = QDate(1990, 1, 1); break;
    default: return;
    }
    result = core::ShortDateText(date);
}

QDateTime TD1::CalendarDate() const { return d->dataHelpers ? d->dataHelpers->calendarDate : QDateTime(); }
void TD1::SetCalendarDate(const QDateTime& date) { td1dhState(*d).calendarDate = date; }
void TD1::SetDatePicker(DatePicker picker) { td1dhDatePicker() = std::move(picker); }

// date goes in as the starting value and may be changed by the picker. Unlike PickDateIntoControl,
// this call does not touch CalendarDate.
bool TD1::RunDatePicker(QDateTime& date)
{
    const DatePicker& picker = td1dhDatePicker();
    if (!picker) throw ProgramError(QStringLiteral("Помилка програми. Календар не підключено"));
    return picker(date);
}

void TD1::PickDateIntoControl(QWidget* control)
{
    if (!control) return;
    const DatePicker& picker = td1dhDatePicker();
    if (!picker) throw ProgramError(QStringLiteral("Помилка програми. Календар не підключено"));
    const QString text = td1dhControlText(control).trimmed();
    QDate date;
    if (!text.isEmpty()) date = core::ShortDateFromText(text);
    // A text that is no date, or the zero date, opens the calendar on today, as an empty one does.
    if (core::IsEmptyDate(date)) date = QDate::currentDate();
    auto& state = td1dhState(*d);
    // Stored before the picker runs, so after a cancel CalendarDate holds the date the calendar
    // opened on while the control keeps its text.
    state.calendarDate = date.startOfDay();
    QDateTime chosen = state.calendarDate;
    if (!picker(chosen)) return;
    state.calendarDate = chosen;
    // Only the date part is written to the control; a chosen time stays in CalendarDate.
    td1dhSetControlText(control, core::ShortDateText(chosen.date()));
}

// Cancelling leaves result unchanged. An accepted folder ends in a slash, so a file name can be
// appended directly.
void TD1::SelectFolder(const QString& caption, const QString& startFolder, QString& result)
{
    // Shown through the modal runner, so that tests answer it.
    QFileDialog dialog(QApplication::activeWindow(), caption, startFolder);
    dialog.setObjectName(QStringLiteral("SelectFolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (core::execModal(dialog) != QDialog::Accepted) return;
    // The folder picked in the list, or else the one the dialog stands in (a name left in
    // the name box that is no folder there does not count).
    QString folder = dialog.selectedFiles().value(0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = dialog.directory().absolutePath();
    if (folder.isEmpty()) return;
    // /data becomes /data/, while the root / already ends in a slash and stays as it is.
    result = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString TD1::GetComputerName()
{
    // Keeps the part before the first dot, at most 16 characters: pc1.lan gives pc1.
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0).left(16);
}

// --- export ---------------------------------------------------------------------------------

void TD1::SetExportDialog(ExportDialog dialog) { td1dhExportDialog() = std::move(dialog); }

bool TD1::HasExportDialog() { return bool(td1dhExportDialog()); }

namespace {
// A hook separate from the export dialog: this one exports documents by profile and keys, the
// other takes a grid or a dataset.
TD1::DocumentExporter& td1dhDocumentExporter()
{
    static TD1::DocumentExporter exporter;
    return exporter;
}
} // namespace

void TD1::SetDocumentExporter(DocumentExporter exporter) { td1dhDocumentExporter() = std::move(exporter); }

bool TD1::HasDocumentExporter() { return bool(td1dhDocumentExporter()); }

bool TD1::RunDocumentExport(int profileKey, const QString& keys, const core::SettingsList& settings)
{
    if (!td1dhDocumentExporter())
        throw ProgramError(QStringLiteral("Помилка програми. Модуль експорту документів не зареєстрований."));
    return td1dhDocumentExporter()(profileKey, keys, settings);
}

void TD1::ExportListGrid(QWidget* listPanel, const QString& tableName, const core::SettingsList& settings)
{
    const ExportDialog& dialog = td1dhExportDialog();
    if (!dialog) throw ProgramError(QStringLiteral("Помилка програми. Експорт не підключено"));
    ExportRequest request;
    request.listPanel = listPanel;
    request.tableName = tableName;
    // Only the address is stored, so the request is valid during this call alone and the dialog
    // must not keep it.
    request.settings = &settings;
    request.caption = core::TableCaption(tableName);
    request.fileName = core::MakeSafeFileName(request.caption);
    // The dialog's result is dropped here, while both ExportDataSet forms return it.
    dialog(request);
}

int TD1::ExportDataSet(db::Query& dataset, const QString& caption, const core::SettingsList& settings,
                       const QString& fileName, const QStringList& fieldNames, const QStringList& captions)
{
    const ExportDialog& dialog = td1dhExportDialog();
    if (!dialog) throw ProgramError(QStringLiteral("Помилка програми. Експорт не підключено"));
    ExportRequest request;
    request.settings = &settings;
    request.caption = caption;
    request.fileName = fileName;
    // The source is told by which pointer is set: dataset here, memDataSet in the other form,
    // listPanel in ExportListGrid.
    request.dataset = &dataset;
    request.fieldNames = fieldNames;
    request.captions = captions;
    return dialog(request);
}

int TD1::ExportDataSet(data::MemDataSet& dataset, const QString& tableName, const QString& caption,
                       const core::SettingsList& settings, const QString& fileName, const QStringList& fieldNames,
                       const QStringList& captions)
{
    const ExportDialog& dialog = td1dhExportDialog();
    if (!dialog) throw ProgramError(QStringLiteral("Помилка програми. Експорт не підключено"));
    ExportRequest request;
    request.tableName = tableName;
    request.settings = &settings;
    request.caption = caption;
    request.fileName = fileName;
    request.memDataSet = &dataset;
    request.fieldNames = fieldNames;
    request.captions = captions;
    return dialog(request);
}

// --- pick trees ---------------------------------------------------------------------------------

void TD1::AddPickTree(const QString& name, const QString& key, std::unique_ptr<QObject> tree)
{
    // Takes over the tree without looking for an equal name and key. If there are two,
    // FindPickTree returns the one added first.
    td1dhState(*d).pickTrees.push_back(Td1PickRec{name, key, std::move(tree)});
}

// The pointer is only lent: the cache still owns the tree, and DropPickTreeCache or
// ClearPickTreeCache may destroy it.
QObject* TD1::FindPickTree(const QString& name, const QString& key) const
{
    if (!d->dataHelpers) return nullptr;
    for (const Td1PickRec& rec : d->dataHelpers->pickTrees)
        if (rec.name == name && rec.key == key) return rec.tree.get();
    return nullptr;
}

// Removes the first tree with this key, and an empty category accepts any name. A second match
// stays for another call.
void TD1::DropPickTreeCache(const QString& category, const QString& key)
{
    if (!d->dataHelpers) return;
    auto& trees = d->dataHelpers->pickTrees;
    for (auto it = trees.begin(); it != trees.end(); ++it) {
        if (it->key == key && (category.isEmpty() || it->name == category)) {
            trees.erase(it);
            // Must leave at once, as the erase has made the iterator invalid.
            return;
        }
    }
}

void TD1::ClearPickTreeCache()
{
    if (d->dataHelpers) d->dataHelpers->pickTrees.clear();
}

int TD1::PickTreeCount() const { return d->dataHelpers ? int(d->dataHelpers->pickTrees.size()) : 0; }

// --- MDI windows ------------------------------------------------------------------------------------

bool TD1::ActivateMdiChild(const QString& caption)
{
    if (!VEDMainForm || !VEDMainForm->MdiArea()) return false;
    QMdiArea* area = VEDMainForm->MdiArea();
    // Topmost first, as the frame numbers its children.
    QList<QMdiSubWindow*> children = area->subWindowList(QMdiArea::StackingOrder);
    // StackingOrder lists the topmost window last, so the list is turned round. Of several windows
    // with the same caption the one on top is then found first.
    std::reverse(children.begin(), children.end());
    for (QMdiSubWindow* sub : children) {
        // The caption is compared with the title of the inner widget, which counts before that of
        // its frame.
        const QString title = sub->widget() ? sub->widget()->windowTitle() : sub->windowTitle();
        if (title != caption) continue;
        // Minimising takes the focus out of the window, and restoring leaves it on the
        // frame, where the window's own keys do not reach: it goes back where it was.
        QWidget* inner = sub->widget();
        // Remembered before the window is minimised, and held in a QPointer because the field may
        // be destroyed while the window changes state.
        const QPointer<QWidget> last = inner ? inner->focusWidget() : nullptr;
        sub->showMinimized();
        sub->showNormal();
        area->setActiveSubWindow(sub);
        // The old field gets the focus only if it can still take it. Otherwise the window itself
        // does, but only when the focus is not already somewhere inside it.
        if (last && last->isVisible() && last->isEnabled() && last->focusPolicy() != Qt::NoFocus)
            last->setFocus(Qt::OtherFocusReason);
        else if (inner && (!QApplication::focusWidget() || !inner->isAncestorOf(QApplication::focusWidget())))
            inner->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return false;
}
