// The fillers of the directories' supplied rows, and the look-up of a supplied type
// entry by its code.
#include "core/data/DefaultData.h"
#include "core/session/TD1.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

namespace {

// Runs one filler's statements in the write transaction. A failure has been rolled
// back and shown by RunWrite: the directory check goes on with the next table
// rather than stopping the start-up, and the caller learns of it from false.
bool ddRunFiller(TD1& td1, const std::function<void(db::Query&)>& statements)
{
    // Without a connection the filler reports false at once; no transaction is opened and nothing
    // is thrown.
    if (!td1.IsConnected()) return false;
    try {
        // The filler's statements all run inside this one RunWrite call, so a DELETE and the
        // INSERTs after it stand or fall together. A row that fails half-way brings the old rows
        // back instead of leaving a table partly filled.
        td1.RunWrite([&] {
            auto q = td1.NewWriteQuery();
            statements(*q);
        });
        return true;
    } catch (const AbortError&) {
        // An abort is passed on to the caller instead of becoming false. This handler has to stay
        // ahead of the std::exception one, because the first matching handler is taken.
        throw;
    } catch (const std::exception&) {
        return false;
    }
}

// Each parameter is named exactly like its column. ddFillTypes relies on that when it uses one
// ownerColumn string both as column name and as parameter name.
const char* const ddInsertTypeSql =
    "INSERT INTO TYPES (TP_KEY_ID, TP_PERIOD_ID, TP_CATEGORY, TP_USER_ID, TP_SNAME, TP_LNAME, TP_PARENT_ID, "
    "TP_VALUE_INTEGER)  VALUES (:TP_KEY_ID, :TP_PERIOD_ID, :TP_CATEGORY, :TP_USER_ID, :TP_SNAME, :TP_LNAME, "
    ":TP_PARENT_ID, :TP_VALUE_INTEGER)";

// Sets every parameter of ddInsertTypeSql to NULL, so a column the filler doesn't set is stored as
// NULL and can't carry a value from the row before. It has to run before the setParam calls of
// each row, and a column added to the INSERT must be added to this list too.
void ddClearTypeParams(db::Query& q)
{
    for (const char* name : {"TP_KEY_ID", "TP_PERIOD_ID", "TP_CATEGORY", "TP_USER_ID", "TP_SNAME", "TP_LNAME",
                             "TP_PARENT_ID", "TP_VALUE_INTEGER"})
        q.setParamNull(QString::fromLatin1(name));
}

// The supplied entries of a category for one owner: ownerColumn is TP_PERIOD_ID or
// TP_USER_ID. The key is left to the database, which gives a supplied entry its code
// as key while that key is free.
bool ddFillTypes(TD1& td1, const QString& category, const QString& ownerColumn, int ownerKey)
{
    const QList<core::DefaultTypeRow> rows = core::defaultTypesOf(category);
    return ddRunFiller(td1, [&](db::Query& q) {
        // Only entries with a negative TP_VALUE_INTEGER are replaced: one with -3 goes, while one
        // with 5, 0 or NULL stays. A column name can't be a bound parameter, so ownerColumn is
        // joined into the text, and callers must pass a fixed column name, never input. With
        // TP_USER_ID the last condition reads (TP_USER_ID=:TP_USER_ID).
        q.setSql(QStringLiteral("DELETE FROM TYPES WHERE (TP_CATEGORY=:TP_CATEGORY) AND (TP_VALUE_INTEGER < 0) AND (") +
                 ownerColumn + QStringLiteral("=:") + ownerColumn + QStringLiteral(")"));
        q.setParam(QStringLiteral("TP_CATEGORY"), category);
        q.setParam(ownerColumn, ownerKey);
        q.exec();
        q.setSql(QString::fromLatin1(ddInsertTypeSql));
        // Prepared once and then executed for each row with new parameter values. If the category
        // has no supplied rows, the DELETE above still takes effect and the filler returns true.
        q.prepare();
        for (const core::DefaultTypeRow& r : rows) {
            ddClearTypeParams(q);
            q.setParam(QStringLiteral("TP_CATEGORY"), category);
            q.setParam(QStringLiteral("TP_SNAME"), QString::fromUtf8(r.sname));
            q.setParam(QStringLiteral("TP_VALUE_INTEGER"), r.value);
            // Only the one owner column is set; the other stays NULL from ddClearTypeParams, so an
            // entry belongs either to a period or to a user.
            q.setParam(ownerColumn, ownerKey);
            q.exec();
        }
    });
}

} // namespace

bool TD1::FillDefaultTaxes()
{
    // The DELETE has no condition, so the whole table is replaced, including rows that were added
    // or changed by hand. The type and document kind fillers, by contrast, remove only rows with
    // negative codes or keys.
    return ddRunFiller(*this, [](db::Query& q) {
        q.setSql(QStringLiteral("DELETE FROM TAX"));
        q.exec();
        q.setSql(QStringLiteral("INSERT INTO TAX (TX_GRP, TX_CODE_RATE_ID, TX_SNAME, TX_NOTES, TX_VALUE)  "
                                "VALUES (:TX_GRP, :TX_CODE_RATE_ID, :TX_SNAME, :TX_NOTES, :TX_VALUE)"));
        q.prepare();
        for (const core::DefaultTaxRow& r : core::defaultTaxes()) {
            q.setParam(QStringLiteral("TX_GRP"), QString::fromUtf8(r.grp));
            q.setParam(QStringLiteral("TX_CODE_RATE_ID"), QString::fromUtf8(r.codeRate));
            q.setParam(QStringLiteral("TX_SNAME"), QString::fromUtf8(r.sname));
            q.setParam(QStringLiteral("TX_NOTES"), QString::fromUtf8(r.notes));
            q.setParam(QStringLiteral("TX_VALUE"), QString::fromUtf8(r.value));
            q.exec();
        }
    });
}

bool TD1::FillDefaultTovarKinds()
{
    // Works as FillDefaultTaxes does: the table is emptied completely and refilled in the same
    // transaction, so hand-made rows are not kept.
    return ddRunFiller(*this, [](db::Query& q) {
        q.setSql(QStringLiteral("DELETE FROM TOVAR_KIND"));
        q.exec();
        q.setSql(QStringLiteral("INSERT INTO TOVAR_KIND (TK_CODE_ID, TK_SNAME, TK_NOTES)  "
                                "VALUES (:TK_CODE_ID, :TK_SNAME, :TK_NOTES)"));
        q.prepare();
        for (const core::DefaultTovarKindRow& r : core::defaultTovarKinds()) {
            q.setParam(QStringLiteral("TK_CODE_ID"), QString::fromUtf8(r.code));
            q.setParam(QStringLiteral("TK_SNAME"), QString::fromUtf8(r.sname));
            q.setParam(QStringLiteral("TK_NOTES"), QString::fromUtf8(r.notes));
            q.exec();
        }
    });
}

bool TD1::FillDefaultTypesOfPeriod(const QString& category, int periodKey)
{
    return ddFillTypes(*this, category, QStringLiteral("TP_PERIOD_ID"), periodKey);
}

bool TD1::FillDefaultTypesOfUser(const QString& category, int userKey)
{
    return ddFillTypes(*this, category, QStringLiteral("TP_USER_ID"), userKey);
}

bool TD1::FillDefaultAccounts()
{
    const QString category = QStringLiteral("AccountCard");
    // ddFillTypes can't be used here, because accounts form a tree: each entry needs a known key
    // that the TP_PARENT_ID of its children can point to. The statements are otherwise the same,
    // with the period fixed at 0.
    return ddRunFiller(*this, [&](db::Query& q) {
        q.setSql(QStringLiteral("DELETE FROM TYPES WHERE (TP_CATEGORY=:TP_CATEGORY) AND (TP_VALUE_INTEGER < 0) AND "
                                "(TP_PERIOD_ID=:TP_PERIOD_ID)"));
        q.setParam(QStringLiteral("TP_CATEGORY"), category);
        q.setParam(QStringLiteral("TP_PERIOD_ID"), 0);
        q.exec();
        q.setSql(QString::fromLatin1(ddInsertTypeSql));
        q.prepare();
        for (const core::AccountEntry& e : core::defaultAccountEntries()) {
            ddClearTypeParams(q);
            // The key is given explicitly and repeated as the code. The DELETE above finds entries
            // by a negative code, so the supplied keys have to be negative for a second run to
            // remove the old rows before inserting the same keys again.
            q.setParam(QStringLiteral("TP_KEY_ID"), e.key);
            q.setParam(QStringLiteral("TP_VALUE_INTEGER"), e.key);
            q.setParam(QStringLiteral("TP_CATEGORY"), category);
            q.setParam(QStringLiteral("TP_SNAME"), e.sname);
            q.setParam(QStringLiteral("TP_LNAME"), e.lname);
            q.setParam(QStringLiteral("TP_PARENT_ID"), e.parentKey);
            q.setParam(QStringLiteral("TP_PERIOD_ID"), 0);
            q.exec();
        }
    });
}

// Replaces the supplied kinds of one group and leaves the other groups alone. Supplied kinds are
// told from the rest by a negative key: for group 3 the text becomes DELETE FROM DOC_KIND WHERE
// DK_GRP=3 and DK_KEY_ID<0.
bool TD1::FillDefaultDocKinds(int group)
{
    const QList<core::DocKindEntry> rows = core::defaultDocKindsOf(group);
    return ddRunFiller(*this, [&](db::Query& q) {
        // The group is an integer, so it can stand in the text.
        q.setSql(QStringLiteral("DELETE FROM DOC_KIND WHERE DK_GRP=") + QString::number(group) +
                 QStringLiteral(" and ") + QStringLiteral("DK_KEY_ID") + QStringLiteral("<0"));
        q.exec();
        q.setSql(QStringLiteral("INSERT INTO DOC_KIND (DK_KEY_ID, DK_GRP, DK_SNAME, DK_LNAME, DK_CODE)  "
                                "VALUES (:DK_KEY_ID, :DK_GRP, :DK_SNAME, :DK_LNAME, :DK_CODE)"));
        q.prepare();
        for (const core::DocKindEntry& e : rows) {
            q.setParam(QStringLiteral("DK_KEY_ID"), e.key);
            q.setParam(QStringLiteral("DK_GRP"), group);
            q.setParam(QStringLiteral("DK_SNAME"), e.sname);
            q.setParam(QStringLiteral("DK_LNAME"), e.lname);
            q.setParam(QStringLiteral("DK_CODE"), e.code);
            q.exec();
        }
    });
}

namespace {
// Shared by the two CAD tables, which differ only in name and column prefix: CZ_ gives CZ_KEY_ID,
// CZ_LAYOUT_ID and CZ_SNAME. The values passed to InsertRecord must keep the order of fields.
// Nothing is deleted first, unlike in the other fillers, and the query handed over by ddRunFiller
// is not used.
bool ddFillCadRows(TD1& td1, const QString& table, const QString& prefix, std::span<const core::DefaultCadRow> rows)
{
    const QStringList fields{prefix + QStringLiteral("KEY_ID"), prefix + QStringLiteral("LAYOUT_ID"),
                             prefix + QStringLiteral("SNAME")};
    return ddRunFiller(td1, [&](db::Query&) {
        for (const core::DefaultCadRow& r : rows)
            td1.InsertRecord(table, fields, {r.key, r.layout, QString::fromUtf8(r.sname)}, false);
    });
}
} // namespace

bool TD1::FillDefaultCadZones()
{
    return ddFillCadRows(*this, QStringLiteral("CAD_ZONE"), QStringLiteral("CZ_"), core::defaultCadZones());
}

bool TD1::FillDefaultCadConfig()
{
    return ddFillCadRows(*this, QStringLiteral("CAD_CONFIG"), QStringLiteral("CC_"), core::defaultCadConfigs());
}

// Takes the lowest matching key. If a period holds keys -5 and 12, both with code -5, the answer
// is -5; if it holds only key 340 for that code, the answer is 340. A null or invalid value
// becomes 0 through toInt, so callers should read 0 as no entry.
int TD1::TypeKeyByCode(const QString& category, int code, int periodKey)
{
    // The entry whose key is its code sorts first, so the first period keeps its own.
    return SelectValue(QStringLiteral("SELECT FIRST 1 TP_KEY_ID FROM TYPES WHERE TP_CATEGORY=:TP_CATEGORY AND "
                                      "TP_VALUE_INTEGER=:TP_VALUE_INTEGER AND TP_PERIOD_ID=:TP_PERIOD_ID "
                                      "ORDER BY TP_KEY_ID"),
                       {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_PERIOD_ID")},
                       {category, code, periodKey}, QStringLiteral("TP_KEY_ID"), QMetaType::Int)
        .toInt();
}
