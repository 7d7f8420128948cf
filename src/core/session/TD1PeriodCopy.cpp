// Copying a period's set-up into a new period: every table in a fixed order, each copied
// row with a new key, each link between copied rows pointed at the copy through the map
// of old to new keys. The whole copy is one write: it is there completely or not at all.
#include "core/session/TD1.h"

#include "core/session/PeriodCopy.h"
#include "core/session/SqlText.h"
#include "core/startup/Progress.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QSet>

namespace core {

// Copies the set-up of one period into another and keeps the links among the copied rows.
// CopyPeriodData provides the transaction and a Td1pcRun; td1pcStages describes the tables as
// steps and runs them in order of dependence. CopyTableRows inserts the rows of a step and records
// their old and new keys in PeriodKeyMap, which serves both to translate links and to walk the
// copied masters when their dependent rows are copied. A link to a table that comes later keeps
// its old key at first and is translated by finishLateLinks after the last stage.
void PeriodKeyMap::add(const QString& table, int oldKey, int newKey)
{
    m_keys[table].insert(oldKey, newKey);
    m_order[table].append({oldKey, newKey});
}

// Gives no value both for a table that was not copied and for a key that is not among its copies.
// Table names are compared as written, so steps and links must spell them alike.
std::optional<int> PeriodKeyMap::newKey(const QString& table, int oldKey) const
{
    const auto t = m_keys.constFind(table);
    if (t == m_keys.constEnd()) return std::nullopt;
    const auto k = t->constFind(oldKey);
    if (k == t->constEnd()) return std::nullopt;
    return *k;
}

// Pairs of old and new key in the order they were copied. The list is returned by value, so a loop
// over it is not disturbed by rows added to the map meanwhile.
QList<QPair<int, int>> PeriodKeyMap::rows(const QString& table) const { return m_order.value(table); }

// Counts the rows from all steps of the table so far, which lets Td1pcRun::copy find where its own
// rows begin.
int PeriodKeyMap::count(const QString& table) const { return int(m_order.value(table).size()); }

} // namespace core

namespace {

using core::PeriodKeyMap;
using core::TableCopyStep;

// Builds the condition with numbered parameters: columns A and B give " WHERE (A=:F0) AND
// (B=:F1)". An empty list gives no condition at all, which selects the whole table.
QString td1pcWhere(const QStringList& columns)
{
    QStringList parts;
    for (int i = 0; i < columns.size(); ++i) {
        // Column names become part of the SQL text and cannot be bound as parameters, so they are
        // checked first.
        core::RequireSqlIdentifier(columns.at(i));
        parts << QStringLiteral("(") + columns.at(i) + QStringLiteral("=:F%1)").arg(i);
    }
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// The numbers follow td1pcWhere, so values must be in the order of the columns given there.
void td1pcBindFilter(db::Query& q, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) q.setParam(QStringLiteral("F%1").arg(i), values.at(i));
}

// The copy of a linked row; null when the link is empty or its row was not copied.
QVariant td1pcMapped(const PeriodKeyMap& keyMap, const QString& table, const QVariant& oldValue)
{
    if (oldValue.isNull()) return {};
    bool ok = false;
    const int old = oldValue.toInt(&ok);
    if (!ok) return {};
    const std::optional<int> mapped = keyMap.newKey(table, old);
    // With firm 5 copied as 41, a link to 5 becomes 41. A key without a copy becomes null instead
    // of leaving the new row tied to a row of the old period.
    return mapped ? QVariant(*mapped) : QVariant();
}

// Declared ahead because Td1pcRun::finishLateLinks uses it before its definition.
void td1pcRemapCopies(TD1& td1, const QString& table, const QString& keyColumn, const QStringList& linkColumns,
                      const QStringList& linkTables, const QList<int>& copies, const core::PeriodKeyMap& keyMap);

// A late link of a copied table: rewritten once everything is copied.
struct Td1pcLateLinks {
    QString table;
    QString keyColumn;
    // Goes with tables by position: the link in columns[i] points at a row of tables[i].
    QStringList columns;
    QStringList tables;
    QList<int> copies;  // the new keys of the step's rows
};

// The copy: the key map, the late links, the progress.
class Td1pcRun {
public:
    Td1pcRun(TD1& td1, int oldPeriod, int newPeriod) : m_td1(td1), m_old(oldPeriod), m_new(newPeriod) {}

    // Runs one step and, if it has late links, remembers which rows it added for finishLateLinks.
    void copy(TableCopyStep step)
    {
        // A table can be copied by several steps, as TOVAR is. With 3 rows recorded before and 8
        // after, positions 3 to 7 belong to this step. Without this bound, rows whose links are
        // already new keys would be translated again, and those keys would not be found as old
        // ones.
        const int before = m_keys.count(step.table);
        m_td1.CopyTableRows(step, m_keys);
        if (step.lateLinkColumns.isEmpty()) return;
        // Only this step's copies still hold old keys in their late links.
        Td1pcLateLinks late{step.table, step.keyColumn, step.lateLinkColumns, step.lateLinkTables, {}};
        const QList<QPair<int, int>> rows = m_keys.rows(step.table);
        for (int i = before; i < rows.size(); ++i) late.copies << rows.at(i).second;
        if (!late.copies.isEmpty()) m_late.append(late);
    }
    // The step for the rows hanging on every copied row of master (its old key in the
    // filter column, the new one written).
    void copyPerMaster(const QString& master, TableCopyStep step, const QString& masterColumn)
    {
        // For a template copied from 5 to 41, the step selects rows with 5 in the master column
        // and writes 41 into the copies. Masters have to be copied first; with none copied,
        // nothing runs.
        for (const auto& [oldKey, newKey] : m_keys.rows(master)) {
            TableCopyStep s = step;
            // The step is copied for each master, and its three lists are extended at the same
            // end, since CopyTableRows matches them by position.
            s.filterColumns.prepend(masterColumn);
            s.filterValues.prepend(oldKey);
            s.setValues.prepend(newKey);
            copy(s);
        }
    }
    // A period table: its period column from the old period to the new one.
    TableCopyStep periodStep(const char* table, const char* generator, const char* key, const char* periodColumn) const
    {
        TableCopyStep s;
        s.table = QString::fromLatin1(table);
        s.generator = QString::fromLatin1(generator);
        s.keyColumn = QString::fromLatin1(key);
        // The same column serves as filter and as replaced value: rows are selected by the old
        // period and inserted with the new one.
        s.filterColumns << QString::fromLatin1(periodColumn);
        s.filterValues << m_old;
        s.setValues << m_new;
        return s;
    }
    // Carries no filter. The caller must add one or use copyPerMaster, otherwise the whole table
    // would be copied.
    static TableCopyStep step(const char* table, const char* generator, const char* key)
    {
        TableCopyStep s;
        s.table = QString::fromLatin1(table);
        s.generator = QString::fromLatin1(generator);
        s.keyColumn = QString::fromLatin1(key);
        return s;
    }
    // To be called once, after the last copy. Earlier, some target rows would have no new key yet;
    // a second time, the new keys would be looked up as old ones. In both cases links would turn
    // to null.
    void finishLateLinks()
    {
        for (const Td1pcLateLinks& l : m_late) {
            td1pcRemapCopies(m_td1, l.table, l.keyColumn, l.columns, l.tables, l.copies, m_keys);
        }
    }
    // Handed out for writing, because CopyDocGoodsLines adds its rows to the same map.
    PeriodKeyMap& keys() { return m_keys; }
    int oldPeriod() const { return m_old; }
    int newPeriod() const { return m_new; }

private:
    // Held by reference, so the session must outlive the run.
    TD1& m_td1;
    int m_old;
    int m_new;
    PeriodKeyMap m_keys;
    // Filled by copy() in the order of the steps and read by finishLateLinks.
    QList<Td1pcLateLinks> m_late;
};

// These links are translated while the row is inserted, so the named table must have been copied
// by an earlier step; otherwise the link becomes null.
void td1pcAddLinks(TableCopyStep& s, std::initializer_list<std::pair<const char*, const char*>> links)
{
    for (const auto& [column, table] : links) {
        s.linkColumns << QString::fromLatin1(column);
        s.linkTables << QString::fromLatin1(table);
    }
}

// For links whose target table is copied later, or is the same table. The copies carry the old key
// until finishLateLinks.
void td1pcAddLateLinks(TableCopyStep& s, std::initializer_list<std::pair<const char*, const char*>> links)
{
    for (const auto& [column, table] : links) {
        s.lateLinkColumns << QString::fromLatin1(column);
        s.lateLinkTables << QString::fromLatin1(table);
    }
}

// The stages in their order; the order decides which links can be rewritten at once.
void td1pcStages(TD1& td1, Td1pcRun& run)
{
    // Serves both as a table name for the key map and as the value stored in master table columns.
    const QString myFirm = QStringLiteral("MY_FIRM");
    // 1. Own firms, and what hangs on each.
    run.copy(run.periodStep("MY_FIRM", "MFIRM_KEY_GEN", "M_KEY_ID", "M_PERIOD_ID"));
    core::ProgressStep();
    for (const auto& [oldFirm, newFirm] : run.keys().rows(myFirm)) {
        // Narrows a step to one firm: the old firm key selects, the new one is written. A fixed
        // column is filtered by a value that the copy keeps. Pass fixed and fixedColumn together,
        // since the value is read whenever the column is given.
        auto perFirm = [&](TableCopyStep s, const char* column, std::optional<QVariant> fixed = std::nullopt,
                           const char* fixedColumn = nullptr) {
            if (fixedColumn) {
                s.filterColumns << QString::fromLatin1(fixedColumn);
                s.filterValues << *fixed;
                s.setValues << *fixed;
            }
            s.filterColumns.prepend(QString::fromLatin1(column));
            s.filterValues.prepend(oldFirm);
            s.setValues.prepend(newFirm);
            return s;
        };
        // VV_MASTER_ID alone is not enough: the table name beside it tells which table the key
        // belongs to, so both are filtered.
        run.copy(perFirm(Td1pcRun::step("VARVAL", "VARVAL_KEY_GEN", "VV_KEY_ID"), "VV_MASTER_ID", QVariant(myFirm),
                         "VV_MASTER_TABLE"));
        TableCopyStep bank = Td1pcRun::step("MY_FIRM_BANK", "FBANK_KEY_GEN", "MFB_KEY_ID");
        // EXP_CONF is copied in one of the last stages, long after the bank accounts.
        td1pcAddLateLinks(bank, {{"MFB_EXP_CONF_ID", "EXP_CONF"}});
        run.copy(perFirm(bank, "MFB_MF_ID"));
        run.copy(perFirm(Td1pcRun::step("MY_FIRM_CONTACT", "MFCONTACT_KEY_GEN", "MFC_KEY_ID"), "MFC_MF_ID"));
        // Takes the templates with period 0, and the copies keep 0; just their firm changes.
        run.copy(perFirm(Td1pcRun::step("SHABLON", "SHABLON_KEY_GEN", "SH_KEY_ID"), "SH_MF_ID", QVariant(0),
                         "SH_PERIOD_ID"));
        run.copy(perFirm(Td1pcRun::step("DOC_NUM", "DOC_NUM_KEY_GEN", "DN_KEY_ID"), "DN_MASTER_ID", QVariant(myFirm),
                         "DN_MASTER_TABLE"));
        TableCopyStep goods = Td1pcRun::step("TOVAR", "TOVAR_KEY_GEN", "TV_KEY_ID");
        // The categories are copied later (stage 4): the link is rewritten at the end.
        td1pcAddLateLinks(goods, {{"TV_CAT_ID", "TOVAR_CAT"}});
        // Takes the firm's goods with period 0. Stage 14 takes those of the old period, which
        // cannot be 0, so no goods item is copied twice.
        run.copy(perFirm(goods, "TV_MF_ID", QVariant(0), "TV_PERIOD_ID"));
        core::ProgressStep();
    }
    core::ProgressStep();

    // 2. The period's numbering replaces what the new period was given when it was saved.
    {
        db::Query& w = td1.WriteQuery();
        w.close();
        // Has to run before the copy below, which would otherwise add the old period's numbering
        // beside the existing one.
        w.setSql(QStringLiteral("DELETE FROM DOC_NUM WHERE DN_MASTER_TABLE=:T AND DN_MASTER_ID=:K"));
        w.setParam(QStringLiteral("T"), QStringLiteral("PERIOD"));
        w.setParam(QStringLiteral("K"), run.newPeriod());
        w.exec();
        w.close();
        TableCopyStep s = Td1pcRun::step("DOC_NUM", "DOC_NUM_KEY_GEN", "DN_KEY_ID");
        s.filterColumns << QStringLiteral("DN_MASTER_TABLE") << QStringLiteral("DN_MASTER_ID");
        s.filterValues << QStringLiteral("PERIOD") << run.oldPeriod();
        s.setValues << QStringLiteral("PERIOD") << run.newPeriod();
        run.copy(s);
    }
    core::ProgressStep();

    // 3-5. Groups, goods categories, types (their tree at the end).
    TableCopyStep groups = run.periodStep("GRP", "GRP_KEY_GEN", "G_KEY_ID", "G_PERIOD_ID");
    // The firms were copied in stage 1, so this link can be translated at once.
    td1pcAddLinks(groups, {{"G_MF_ID", "MY_FIRM"}});
    run.copy(groups);
    core::ProgressStep();
    run.copy(run.periodStep("TOVAR_CAT", "TOVAR_CAT_KEY_GEN", "TC_KEY_ID", "TC_PERIOD_ID"));
    core::ProgressStep();
    TableCopyStep types = run.periodStep("TYPES", "TYPES_KEY_GEN", "TP_KEY_ID", "TP_PERIOD_ID");
    // A parent may be read after its child, so its new key is certain to be known only when the
    // whole table is copied.
    td1pcAddLateLinks(types, {{"TP_PARENT_ID", "TYPES"}});
    run.copy(types);
    core::ProgressStep();

    // 6-10. CAD set-up.
    run.copy(run.periodStep("CAD_HATCH", "CAD_HATCH_KEY_GEN", "CH_KEY_ID", "CH_PERIOD_ID"));
    core::ProgressStep();
    run.copy(run.periodStep("CAD_FONT", "CAD_FONT_KEY_GEN", "CF_KEY_ID", "CF_PERIOD_ID"));
    core::ProgressStep();
    TableCopyStep cadTemplate = run.periodStep("CAD_TEMPLATE", "CAD_TEMPLATE_KEY_GEN", "CT_KEY_ID", "CT_PERIOD_ID");
    // Templates refer to layouts, which are copied a few steps further on, while islands refer to
    // templates. Copying templates first and leaving this link for the end serves both.
    td1pcAddLateLinks(cadTemplate, {{"CT_LAYOUT_ID", "CAD_LAYOUT"}});
    run.copy(cadTemplate);
    run.copyPerMaster(QStringLiteral("CAD_TEMPLATE"), Td1pcRun::step("CAD_ATT", "CAD_ATT_KEY_GEN", "CA_KEY_ID"),
                      QStringLiteral("CA_TEMPLATE_ID"));
    core::ProgressStep();
    run.copy(run.periodStep("CAD_LAYOUT", "CAD_LAYOUT_KEY_GEN", "CL_KEY_ID", "CL_PERIOD_ID"));
    TableCopyStep island = Td1pcRun::step("CAD_ISLAND", "CAD_ISLAND_KEY_GEN", "CI_KEY_ID");
    // Hatches, templates and types are all in the key map by now.
    td1pcAddLinks(island, {{"CI_HATCH_ID", "CAD_HATCH"}, {"CI_TEMPLATE_ID", "CAD_TEMPLATE"}, {"CI_TYPE", "TYPES"},
                           {"CI_STATE", "TYPES"}});
    run.copyPerMaster(QStringLiteral("CAD_LAYOUT"), island, QStringLiteral("CI_LAYOUT_ID"));
    run.copyPerMaster(QStringLiteral("CAD_LAYOUT"), Td1pcRun::step("CAD_ELEMENT", "CAD_ELEMENT_KEY_GEN", "CEL_KEY_ID"),
                      QStringLiteral("CEL_LAYOUT_ID"));
    run.copyPerMaster(QStringLiteral("CAD_LAYOUT"), Td1pcRun::step("CAD_NUM", "CAD_NUM_KEY_GEN", "CN_KEY_ID"),
                      QStringLiteral("CN_LAYOUT_ID"));
    run.copyPerMaster(QStringLiteral("CAD_LAYOUT"), Td1pcRun::step("CAD_ZONE", "CAD_ZONE_KEY_GEN", "CZ_KEY_ID"),
                      QStringLiteral("CZ_LAYOUT_ID"));
    run.copyPerMaster(QStringLiteral("CAD_LAYOUT"), Td1pcRun::step("CAD_CONFIG", "CAD_CONFIG_KEY_GEN", "CC_KEY_ID"),
                      QStringLiteral("CC_LAYOUT_ID"));
    core::ProgressStep();
    run.copy(run.periodStep("CAD_EXPORT", "CAD_EXPORT_KEY_GEN", "CE_KEY_ID", "CE_PERIOD_ID"));
    TableCopyStep page = Td1pcRun::step("CAD_EXPORT_PAGE", "CAD_EXPORT_PAGE_KEY_GEN", "CEP_KEY_ID");
    // Pages point at layouts, zones and configurations, so the three must be copied before this
    // step.
    td1pcAddLinks(page, {{"CEP_LAYOUT_ID", "CAD_LAYOUT"}, {"CEP_ZONE_ID", "CAD_ZONE"}, {"CEP_CONFIG_ID", "CAD_CONFIG"}});
    run.copyPerMaster(QStringLiteral("CAD_EXPORT"), page, QStringLiteral("CEP_EXPORT_ID"));
    core::ProgressStep();

    // 11-13. Stand set-up.
    TableCopyStep hatch = Td1pcRun::step("STAND_HATCH", "STAND_HATCH_KEY_GEN", "HCH_KEY_ID");
    // The owner is stored as a table name and a key. The name is written back unchanged and the
    // key goes from the old period to the new one.
    hatch.filterColumns << QStringLiteral("HCH_MASTER_TABLE") << QStringLiteral("HCH_MASTER_ID");
    hatch.filterValues << QStringLiteral("PERIOD") << run.oldPeriod();
    hatch.setValues << QStringLiteral("PERIOD") << run.newPeriod();
    run.copy(hatch);
    core::ProgressStep();
    TableCopyStep standTemplate = Td1pcRun::step("STAND_TEMPLATE", "STAND_TEMPLATE_KEY_GEN", "ST_KEY_ID");
    standTemplate.filterColumns << QStringLiteral("ST_MASTER_TABLE") << QStringLiteral("ST_MASTER_ID");
    standTemplate.filterValues << QStringLiteral("PERIOD") << run.oldPeriod();
    standTemplate.setValues << QStringLiteral("PERIOD") << run.newPeriod();
    // The layouts are copied next: the link is rewritten at the end.
    td1pcAddLateLinks(standTemplate, {{"ST_LAYOUT_ID", "STAND_LAYOUT"}});
    run.copy(standTemplate);
    TableCopyStep standAtt = Td1pcRun::step("STAND_ATT", "STAND_ATT_KEY_GEN", "SA_KEY_ID");
    // The name of the owner table is fixed here and copyPerMaster puts the owner's key in front of
    // it.
    standAtt.filterColumns << QStringLiteral("SA_MASTER_TABLE");
    standAtt.filterValues << QStringLiteral("STAND_TEMPLATE");
    standAtt.setValues << QStringLiteral("STAND_TEMPLATE");
    run.copyPerMaster(QStringLiteral("STAND_TEMPLATE"), standAtt, QStringLiteral("SA_MASTER_ID"));
    TableCopyStep layout = Td1pcRun::step("STAND_LAYOUT", "STAND_LAYOUT_KEY_GEN", "SL_KEY_ID");
    layout.filterColumns << QStringLiteral("SL_MASTER_TABLE") << QStringLiteral("SL_MASTER_ID");
    layout.filterValues << QStringLiteral("PERIOD") << run.oldPeriod();
    layout.setValues << QStringLiteral("PERIOD") << run.newPeriod();
    run.copy(layout);
    TableCopyStep standExport = Td1pcRun::step("STAND_EXPORT", "STAND_EXPORT_KEY_GEN", "SE_KEY_ID");
    standExport.filterColumns << QStringLiteral("SE_MASTER_TABLE");
    standExport.filterValues << QStringLiteral("STAND_LAYOUT");
    standExport.setValues << QStringLiteral("STAND_LAYOUT");
    // The hatches were copied at the start of these stages, so the link needs no second pass.
    td1pcAddLinks(standExport, {{"SE_HATCH_ID", "STAND_HATCH"}});
    run.copyPerMaster(QStringLiteral("STAND_LAYOUT"), standExport, QStringLiteral("SE_MASTER_ID"));
    core::ProgressStep(2);

    // 14. The period's goods, then the tasks of every copied goods item.
    TableCopyStep goods = run.periodStep("TOVAR", "TOVAR_KEY_GEN", "TV_KEY_ID", "TV_PERIOD_ID");
    // Unlike in stage 1, the categories are already copied, so their link is translated directly.
    td1pcAddLinks(goods, {{"TV_MF_ID", "MY_FIRM"}, {"TV_CAT_ID", "TOVAR_CAT"}});
    run.copy(goods);
    TableCopyStep task = Td1pcRun::step("TASK", "TASK_KEY_GEN", "TSK_KEY_ID");
    task.filterColumns << QStringLiteral("TSK_MASTER_TABLE");
    task.filterValues << QStringLiteral("TOVAR");
    task.setValues << QStringLiteral("TOVAR");
    td1pcAddLinks(task, {{"TSK_FORMA_TYPE", "TYPES"}, {"TSK_FORMA_STATE", "TYPES"}, {"TSK_DEL_FORMA_TYPE", "TYPES"},
                         {"TSK_DEL_FORMA_STATE", "TYPES"}, {"TSK_RES_FORMA_TYPE", "TYPES"},
                         {"TSK_RES_FORMA_STATE", "TYPES"}});
    // The map holds the goods from stage 1 as well as those just copied, so the tasks of both are
    // taken.
    run.copyPerMaster(QStringLiteral("TOVAR"), task, QStringLiteral("TSK_MASTER_ID"));
    core::ProgressStep();

    // 15. Group membership of goods, categories and groups.
    for (const char* master : {"TOVAR", "TOVAR_CAT", "GRP"}) {
        TableCopyStep member = Td1pcRun::step("TBL_GRP", "TBL_GRP_KEY_GEN", "TG_KEY_ID");
        member.filterColumns << QStringLiteral("TG_MASTER_TABLE");
        member.filterValues << QString::fromLatin1(master);
        member.setValues << QString::fromLatin1(master);
        // The group comes from copyPerMaster and the member through this link. With group 2 copied
        // as 30 and goods item 7 as 90, the row (2, 7) becomes (30, 90). The stage therefore
        // stands after goods, categories and groups.
        td1pcAddLinks(member, {{"TG_MASTER_ID", master}});
        run.copyPerMaster(QStringLiteral("GRP"), member, QStringLiteral("TG_GRP_ID"));
    }
    core::ProgressStep();

    // 16-21. E-mail templates, reminders, exchange profiles, template orders, settings.
    run.copy(run.periodStep("EMAIL_TPL", "EMAIL_TPL_KEY_GEN", "ET_KEY_ID", "ET_PERIOD_ID"));
    TableCopyStep files = Td1pcRun::step("TBL_FILES", "TF_KEY_GEN", "TF_KEY_ID");
    files.filterColumns << QStringLiteral("TF_MASTER_TABLE");
    files.filterValues << QStringLiteral("EMAIL_TPL");
    files.setValues << QStringLiteral("EMAIL_TPL");
    run.copyPerMaster(QStringLiteral("EMAIL_TPL"), files, QStringLiteral("TF_MASTER_ID"));
    core::ProgressStep();
    // Limited to reminders that belong to an own firm, because SVCA_MASTER_ID is translated as a
    // key of MY_FIRM. The e-mail templates must be copied before it.
    TableCopyStep alarm = run.periodStep("SVC_ALARM", "SVC_ALARM_KEY_GEN", "SVCA_KEY_ID", "SVCA_PERIOD_ID");
    alarm.filterColumns << QStringLiteral("SVCA_MASTER_TABLE");
    alarm.filterValues << QStringLiteral("MY_FIRM");
    alarm.setValues << QStringLiteral("MY_FIRM");
    td1pcAddLinks(alarm, {{"SVCA_MASTER_ID", "MY_FIRM"}, {"SVCA_EMAIL_TPL_ID", "EMAIL_TPL"}});
    run.copy(alarm);
    core::ProgressStep();
    TableCopyStep imp = run.periodStep("IMP_CONF", "IMP_CONF_KEY_GEN", "IMP_KEY_ID", "IMP_PERIOD_ID");
    // The profile itself comes first, since its values, DBF and text rows are found through the
    // new keys of IMP_CONF.
    td1pcAddLinks(imp, {{"IMP_MF_ID", "MY_FIRM"}});
    run.copy(imp);
    run.copyPerMaster(QStringLiteral("IMP_CONF"), Td1pcRun::step("IMP_VALUE", "IMP_VALUE_KEY_GEN", "IMPV_KEY_ID"),
                      QStringLiteral("IMPV_MASTER_ID"));
    run.copyPerMaster(QStringLiteral("IMP_CONF"), Td1pcRun::step("IMP_DBF", "IMP_DBF_KEY_GEN", "IMPD_KEY_ID"),
                      QStringLiteral("IMPD_MASTER_ID"));
    run.copyPerMaster(QStringLiteral("IMP_CONF"), Td1pcRun::step("IMP_TEXT", "IMP_TEXT_KEY_GEN", "IMPT_KEY_ID"),
                      QStringLiteral("IMPT_MASTER_ID"));
    core::ProgressStep();
    // Once these rows are copied, the link left open on the bank accounts in stage 1 can be
    // resolved.
    TableCopyStep exp = run.periodStep("EXP_CONF", "EXP_CONF_KEY_GEN", "EXP_KEY_ID", "EXP_PERIOD_ID");
    td1pcAddLinks(exp, {{"EXP_DOC_MY_FIRM_ID", "MY_FIRM"}, {"EXP_DOC_TYPE_ID", "TYPES"}, {"EXP_DOC_STATE_ID", "TYPES"}});
    run.copy(exp);
    run.copyPerMaster(QStringLiteral("EXP_CONF"), Td1pcRun::step("EXP_CHECK", "EXP_CHECK_KEY_GEN", "EXPC_KEY_ID"),
                      QStringLiteral("EXPC_EXP_ID"));
    run.copyPerMaster(QStringLiteral("EXP_CONF"), Td1pcRun::step("EXP_DBF", "EXP_DBF_KEY_GEN", "EXPD_KEY_ID"),
                      QStringLiteral("EXPD_MASTER_ID"));
    run.copyPerMaster(QStringLiteral("EXP_CONF"), Td1pcRun::step("EXP_TEXT", "EXP_TEXT_KEY_GEN", "EXPT_KEY_ID"),
                      QStringLiteral("EXPT_MASTER_ID"));
    core::ProgressStep();
    TableCopyStep order = run.periodStep("ZAKAZ", "ZAKAZ_KEY_GEN", "Z_KEY_ID", "Z_PERIOD_ID");
    // Orders that are not templates stay in the old period alone.
    order.filterColumns << QStringLiteral("Z_IS_TEMPLATE");
    order.filterValues << -1;
    order.setValues << -1;
    // Goods, groups and templates come from earlier stages, which is why the orders stand this
    // late.
    td1pcAddLinks(order, {{"Z_MASTER_ID", "TOVAR"}, {"Z_SHABLON_ID", "SHABLON"}, {"Z_TOVAR_ID", "TOVAR"},
                          {"Z_TOVAR1_GRP_ID", "GRP"}, {"Z_TOVAR2_GRP_ID", "GRP"}, {"Z_TOVAR3_GRP_ID", "GRP"},
                          {"Z_TOVAR4_GRP_ID", "GRP"}, {"Z_TOVAR5_GRP_ID", "GRP"}});
    run.copy(order);
    for (int n = 1; n <= 5; ++n) {
        // The lines of one order are stored under the names ZAKAZ1 to ZAKAZ5, but their document
        // key is that of ZAKAZ. Hence five passes over the same orders, each with its own name.
        const QString docTable = QStringLiteral("ZAKAZ%1").arg(n);
        TableCopyStep line = Td1pcRun::step("DOC_TOVAR", "DOC_TOVAR_KEY_GEN", "TT_KEY_ID");
        line.filterColumns << QStringLiteral("TT_DOC_TABLE");
        line.filterValues << docTable;
        line.setValues << docTable;
        td1pcAddLinks(line, {{"TT_TOVAR_ID", "TOVAR"}, {"TT_CAT_ID", "TOVAR_CAT"}});
        run.copyPerMaster(QStringLiteral("ZAKAZ"), line, QStringLiteral("TT_DOC_ID"));
    }
    core::ProgressStep();
    run.copy(run.periodStep("INI_TBL", "INI_TBL_KEY_GEN", "INI_KEY_ID", "INI_PERIOD_ID"));
    core::ProgressStep(2);

    // 22. Every copied own firm's template documents, with their goods lines.
    struct Doc {
        const char* table;
        // Column prefix without the underscore, which is added when the names are built.
        const char* prefix;
        // Whether the document has goods lines in DOC_TOVAR.
        bool lines;
        bool typed;     // type and state links
        bool priority;  // a priority link besides
    };
    // Names are derived from these rows: PROEKT with prefix PK gives the generator PROEKT_KEY_GEN
    // and the key column PK_KEY_ID. A new entry must follow the same naming in the database.
    static const Doc docs[] = {
        {"PDRAFT", "P", false, false, false}, {"DOG", "D", true, true, false},   {"SCHET", "S", true, true, false},
        {"NALOG", "N", true, false, false},   {"RASHOD", "R", true, false, false}, {"ACT", "A", true, false, false},
        {"PROEKT", "PK", false, true, true},  {"OFFER", "OF", true, true, false},
    };
    for (const Doc& doc : docs) {
        const QString table = QString::fromLatin1(doc.table);
        const QString x = QString::fromLatin1(doc.prefix) + u'_';
        TableCopyStep s;
        s.table = table;
        s.generator = table + QStringLiteral("_KEY_GEN");
        s.keyColumn = x + QStringLiteral("KEY_ID");
        // Takes templates that are not deleted; both marks are written back with the values they
        // were selected by.
        s.filterColumns << x + QStringLiteral("IS_TEMPLATE") << x + QStringLiteral("IS_DELETED");
        s.filterValues << -1 << 0;
        s.setValues << -1 << 0;
        // Bank accounts and templates were copied with their firms in stage 1.
        s.linkColumns << x + QStringLiteral("MF_ACC_ID") << x + QStringLiteral("SHABLON_ID");
        s.linkTables << QStringLiteral("MY_FIRM_BANK") << QStringLiteral("SHABLON");
        if (doc.typed) {
            s.linkColumns << x + QStringLiteral("TYPE") << x + QStringLiteral("STATE");
            s.linkTables << QStringLiteral("TYPES") << QStringLiteral("TYPES");
        }
        if (doc.priority) {
            s.linkColumns << x + QStringLiteral("PRIORITY");
            s.linkTables << QStringLiteral("TYPES");
        }
        run.copyPerMaster(myFirm, s, x + QStringLiteral("MF_ID"));
        // Called after the documents, because the lines are found through the keys recorded for
        // this table.
        if (doc.lines) td1.CopyDocGoodsLines(run.keys(), table);
    }

    // Links to tables copied after their own rows.
    run.finishLateLinks();
    core::ProgressStep();
}

} // namespace

// Copies the rows selected by the filter, gives them new keys and records the pairs in keyMap.
// Returns true also when no row matches; failures are reported by exceptions. Late links are not
// translated here.
bool TD1::CopyTableRows(const core::TableCopyStep& step, core::PeriodKeyMap& keyMap)
{
    // These names are put into the SQL text as they are, so they are checked before any statement
    // is built.
    core::RequireSqlIdentifier(step.table);
    core::RequireSqlIdentifier(step.generator);
    core::RequireSqlIdentifier(step.keyColumn);
    // The lists are read by position below, so unequal lengths would pair a column with the wrong
    // value or run past the end.
    if (step.filterValues.size() != step.filterColumns.size() || step.setValues.size() != step.filterColumns.size() ||
        step.linkColumns.size() != step.linkTables.size() || step.lateLinkColumns.size() != step.lateLinkTables.size())
        throw ProgramError(QStringLiteral("Помилка програми. Невірний опис копіювання таблиці ") + step.table);

    // The table's columns, from a select of no row.
    auto q = NewWriteQuery();
    // Taking the columns from the table itself lets the copy include columns that the step does
    // not mention.
    q->setSql(QStringLiteral("SELECT * FROM ") + step.table + QStringLiteral(" WHERE ") + step.keyColumn +
              QStringLiteral("=0 AND 1=0"));
    q->open();
    QStringList columns;
    for (int i = 0; i < q->fieldCount(); ++i) columns << q->fieldName(i);
    q->close();

    q->setSql(QStringLiteral("SELECT * FROM ") + step.table + td1pcWhere(step.filterColumns));
    td1pcBindFilter(*q, step.filterValues);
    q->open();
    // Every row is read before the first copy is written, so no copy is read again.
    q->fetchAll();
    // No insert is prepared and no generator value is used for an empty selection.
    if (q->isEmpty()) return true;

    auto insert = NewWriteQuery();
    // Each parameter is named after its column: columns A and B give INSERT INTO T(A, B) VALUES
    // (:A, :B). The overrides below can thus address a parameter by column name.
    insert->setSql(QStringLiteral("INSERT INTO ") + step.table + QStringLiteral("(") + columns.join(QStringLiteral(", ")) +
                   QStringLiteral(") VALUES (:") + columns.join(QStringLiteral(", :")) + QStringLiteral(")"));
    insert->prepare();
    auto generator = NewWriteQuery();
    // GEN_ID advances the generator by 1 on each opening. Firebird generators stand outside
    // transactions, so a rolled-back copy leaves a gap in the keys but no duplicates.
    generator->setSql(QStringLiteral("SELECT GEN_ID(") + step.generator + QStringLiteral(", 1) AS MAX_KEY_ID FROM RDB$DATABASE"));
    const int keyIndex = q->fieldIndex(step.keyColumn);
    for (int row = 0; row < q->fetchedCount(); ++row) {
        // Starts from the source row as it is; the replaced values, links and key are then set
        // over it. Late link columns keep the old key from here, which the later pass needs for
        // its lookup.
        for (int i = 0; i < columns.size(); ++i) {
            const db::Field f = q->fieldAt(row, i);
            insert->setParam(columns.at(i), f.isNull() ? QVariant() : f.asVariant());
        }
        // The filter column takes its new value, for example the new period in place of the old
        // one.
        for (int i = 0; i < step.filterColumns.size(); ++i) insert->setParam(step.filterColumns.at(i), step.setValues.at(i));
        for (int i = 0; i < step.linkColumns.size(); ++i) {
            const int c = q->fieldIndex(step.linkColumns.at(i));
            // A misspelled link column stops the copy here; otherwise the link would go on
            // pointing into the old period unnoticed.
            if (c < 0) throw ProgramError(QStringLiteral("Помилка програми. Немає поля ") + step.linkColumns.at(i));
            const db::Field f = q->fieldAt(row, c);
            insert->setParam(step.linkColumns.at(i),
                             td1pcMapped(keyMap, step.linkTables.at(i), f.isNull() ? QVariant() : QVariant(f.asInteger())));
        }
        generator->open();
        const int newKey = generator->field(QStringLiteral("MAX_KEY_ID")).asInteger();
        generator->close();
        // Set last, so that the source key copied above cannot reach the new row.
        insert->setParam(step.keyColumn, newKey);
        insert->exec();
        // Recorded after the insert has succeeded, so the map holds no key without a row.
        keyMap.add(step.table, q->fieldAt(row, keyIndex).asInteger(), newKey);
    }
    insert->close();
    q->close();
    return true;
}

namespace {

// Rewrites the link columns of the rows q selected (open) through the key map.
void td1pcRemapRows(TD1& td1, db::Query& q, const QString& table, const QString& keyColumn,
                    const QStringList& linkColumns, const QStringList& linkTables, const core::PeriodKeyMap& keyMap)
{
    // The selection is read completely before the first update, so the updates cannot affect which
    // rows are read.
    q.fetchAll();
    if (q.isEmpty()) return;
    QStringList sets;
    for (const QString& c : linkColumns) {
        core::RequireSqlIdentifier(c);
        // Gives pairs such as "A=:A, B=:B", so the parameters can again be set by column name.
        sets << c + QStringLiteral("=:") + c;
    }
    auto update = td1.NewWriteQuery();
    update->setSql(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE ") + keyColumn + QStringLiteral("=:") + keyColumn);
    update->prepare();
    const int keyIndex = q.fieldIndex(keyColumn);
    for (int row = 0; row < q.fetchedCount(); ++row) {
        update->setParam(keyColumn, q.fieldAt(row, keyIndex).asInteger());
        for (int i = 0; i < linkColumns.size(); ++i) {
            const db::Field f = q.fieldAt(row, q.fieldIndex(linkColumns.at(i)));
            // The row must still hold old keys here. A value without a copy is written as null,
            // the same as during the insert.
            update->setParam(linkColumns.at(i),
                             td1pcMapped(keyMap, linkTables.at(i), f.isNull() ? QVariant() : QVariant(f.asInteger())));
        }
        update->exec();
    }
    update->close();
}

// Limits the rewriting to the listed new keys, so other rows of the table, including those of the
// old period, are not touched.
void td1pcRemapCopies(TD1& td1, const QString& table, const QString& keyColumn, const QStringList& linkColumns,
                      const QStringList& linkTables, const QList<int>& copies, const core::PeriodKeyMap& keyMap)
{
    // Checked here because td1pcRemapRows checks the link columns but not the table and the key
    // column.
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(keyColumn);
    auto q = td1.NewWriteQuery();
    // The copies by key, a few hundred at a time.
    for (qsizetype from = 0; from < copies.size(); from += 500) {
        QStringList keys;
        // With 1200 copies the lists cover positions 0 to 499, 500 to 999 and 1000 to 1199. The
        // keys are integers, so they can be written into the text directly.
        for (qsizetype i = from; i < std::min<qsizetype>(copies.size(), from + 500); ++i) keys << QString::number(copies.at(i));
        q->setSql(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" IN (") +
                  keys.join(QLatin1Char(',')) + QStringLiteral(")"));
        q->open();
        td1pcRemapRows(td1, *q, table, keyColumn, linkColumns, linkTables, keyMap);
        q->close();
    }
}

} // namespace

// Rewrites the links of the rows chosen by the filter; an empty filter means the whole table.
// Returns false when no link columns are given. The rows must still hold old keys, since a link
// not found in the map is set to null.
bool TD1::RemapTableLinks(const QString& table, const QString& keyColumn, const QStringList& linkColumns,
                          const QStringList& linkTables, const QStringList& filterColumns,
                          const QVariantList& filterValues, core::PeriodKeyMap& keyMap)
{
    if (linkColumns.isEmpty()) return false;
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(keyColumn);
    auto q = NewWriteQuery();
    q->setSql(QStringLiteral("SELECT * FROM ") + table + td1pcWhere(filterColumns));
    td1pcBindFilter(*q, filterValues);
    q->open();
    td1pcRemapRows(*this, *q, table, keyColumn, linkColumns, linkTables, keyMap);
    q->close();
    return true;
}

// Copies the goods lines of the documents of docTable that are already in keyMap. Goods and
// categories must be copied before it, otherwise their links in the lines become null.
void TD1::CopyDocGoodsLines(core::PeriodKeyMap& keyMap, const QString& docTable)
{
    for (const auto& [oldDoc, newDoc] : keyMap.rows(docTable)) {
        core::TableCopyStep s;
        s.table = QStringLiteral("DOC_TOVAR");
        s.generator = QStringLiteral("DOC_TOVAR_KEY_GEN");
        s.keyColumn = QStringLiteral("TT_KEY_ID");
        s.filterColumns << QStringLiteral("TT_DOC_ID") << QStringLiteral("TT_DOC_TABLE");
        // Document keys of different tables can coincide, so the table name is part of the filter.
        s.filterValues << oldDoc << docTable;
        s.setValues << newDoc << docTable;
        s.linkColumns << QStringLiteral("TT_TOVAR_ID") << QStringLiteral("TT_CAT_ID");
        s.linkTables << QStringLiteral("TOVAR") << QStringLiteral("TOVAR_CAT");
        CopyTableRows(s, keyMap);
    }
}

// Entry point of the copy. Inside a transaction that is already open it works as part of it;
// otherwise it starts, commits or rolls back its own.
void TD1::CopyPeriodData(int oldPeriodKey, int newPeriodKey)
{
    // Equal periods would copy rows beside themselves, and key 0 stands for rows not tied to a
    // period, so both are refused before anything is written.
    if (oldPeriodKey == newPeriodKey || oldPeriodKey == 0 || newPeriodKey == 0)
        throw ProgramError(QStringLiteral("Помилка програми. Невірні періоди копіювання."));
    // Asked before the first write, while the answer still tells whether the caller had a
    // transaction open.
    const bool ownWrite = !WriteTransaction().inTransaction();
    Td1pcRun run(*this, oldPeriodKey, newPeriodKey);
    core::ProgressStart(23, 0, 1);
    // Closes the progress display on each way out, including the early return and an exception.
    struct StopProgress {
        ~StopProgress() { core::ProgressStop(); }
    } stopProgress;
    core::ProgressStep();
    // The caller owns the transaction here, so a failure passes straight through and the rollback
    // is left to the caller.
    if (!ownWrite) {
        td1pcStages(*this, run);
        return;
    }
    try {
        StartWrite();
        td1pcStages(*this, run);
        CommitWrite();
    } catch (...) {
        try {
            RollbackWrite();
        } catch (const std::exception&) {
            // The connection may be gone; the copy's own failure is what the caller must see.
        }
        // Throws the failure of the copy again; an error from the rollback has already been dealt
        // with in the inner block and does not replace it.
        throw;
    }
}
