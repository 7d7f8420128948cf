// Deleting rows of a list: documents to the recycle bin, anything else for good, and a
// record deleted for good takes with it every row that hangs on it.
#include "framework/dm2/TD2.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QSet>

namespace {

// Firebird takes at most 1500 items in an IN list.
constexpr int kInListChunk = 1000;

// Keys reach SQL text only as a checked list of integers.
QList<int> parseKeys(const QString& keys)
{
    QList<int> result;
    for (const QString& part : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int key = part.trimmed().toInt(&ok);
        if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Невірний список ключів: ") + keys);
        if (!result.contains(key)) result << key;
    }
    return result;
}

QString joinKeys(const QList<int>& keys)
{
    QStringList parts;
    for (int k : keys) parts << QString::number(k);
    return parts.join(QLatin1Char(','));
}

QList<QList<int>> chunks(const QList<int>& keys)
{
    QList<QList<int>> result;
    for (qsizetype i = 0; i < keys.size(); i += kInListChunk) result << keys.mid(i, kInListChunk);
    return result;
}

bool isDocumentTable(const QString& table)
{
    return !core::TableDeletedColumn(table).isEmpty() &&
           core::TableColumn(table, core::tcKind) == core::tableKindName(core::TableKind::Document);
}

// A soft-delete flag in the bin: set and not 0. An empty flag counts as live.
bool flagInBin(const db::Field& flag) { return !flag.isNull() && flag.asInteger() != 0; }
const char kBinnedCondition[] = " IS NOT NULL AND ";

// The rows that hang on a record by its table's name and its key (the generic link
// tables). History goes last: removing the other rows may still touch the record's
// history through triggers.
struct LinkTable {
    const char* table;
    const char* nameColumn;
    const char* keyColumn;
    bool documentsOnly;
    bool orderFilesToo;   // also the rows of the table's order lines ("SCHETZAKAZ")
};
const LinkTable kLinkTables[] = {
    {"DOC_TOVAR", "TT_DOC_TABLE", "TT_DOC_ID", true, false},
    {"TBL_SLAVE", "TS_MASTER_TABLE", "TS_MASTER_ID", false, false},
    {"TBL_SLAVE", "TS_SLAVE_TABLE", "TS_SLAVE_ID", false, false},
    {"TBL_GRP", "TG_MASTER_TABLE", "TG_MASTER_ID", false, false},
    {"TBL_FILES", "TF_MASTER_TABLE", "TF_MASTER_ID", false, true},
    {"VARVAL", "VV_MASTER_TABLE", "VV_MASTER_ID", false, false},
    {"DOC_NUM", "DN_MASTER_TABLE", "DN_MASTER_ID", false, false},
    {"SVC_ALARM", "SVCA_MASTER_TABLE", "SVCA_MASTER_ID", false, false},
    {"EMAIL_LIST", "EL_MASTER_TABLE", "EL_MASTER_ID", false, false},
    {"HISTORY", "HY_TABLE_NAME", "HY_TABLE_ID", false, false},
};

const core::TableDictRow* dictRow(const QString& table)
{
    for (const core::TableDictRow& row : core::tableDictRows())
        if (table == QLatin1String(row.name)) return &row;
    return nullptr;
}

// How other tables write a reference to a row of table: their prefix and this ending.
// Own firms are referred to by the own-firm role of the dictionary ("MF_ID").
QString referenceEnding(const QString& table)
{
    if (table == QLatin1String("MY_FIRM")) return QStringLiteral("MF_ID");
    const core::TableDictRow* row = dictRow(table);
    if (!row || !*row->prefix) return QString();
    return QString::fromLatin1(row->prefix) + QStringLiteral("ID");
}

// Detail tables of a record: the dictionary's tables named after it ("FIRM_CONTACT" of
// "FIRM") that hold a reference column to it (FC_F_ID), as the database has them.
QList<QPair<QString, QString>> detailTables(db::Query& q, const QString& table)
{
    QList<QPair<QString, QString>> result;
    const QString ending = referenceEnding(table);
    if (ending.isEmpty()) return result;
    for (const core::TableDictRow& row : core::tableDictRows()) {
        const QString name = QString::fromLatin1(row.name);
        if (row.isView || !*row.prefix || !name.startsWith(table + QLatin1Char('_'))) continue;
        const QString column = QString::fromLatin1(row.prefix) + ending;
        q.close();
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:R AND "
                                "RDB$FIELD_NAME=:F"));
        q.setParam(QStringLiteral("R"), name);
        q.setParam(QStringLiteral("F"), column);
        q.open();
        const bool exists = !q.isEmpty() && q.field(0).asInteger() > 0;
        q.close();
        if (exists) result << qMakePair(name, column);
    }
    return result;
}

} // namespace

QList<int> TD2::PurgeRecords(const QString& table, const QString& keyColumn, const QList<int>& keys,
                             bool requireBinned)
{
    core::RequireSqlIdentifier(table);
    core::RequireSqlIdentifier(keyColumn);
    QList<int> removed;
    if (keys.isEmpty()) return removed;
    const QString flag = requireBinned ? core::TableDeletedColumn(table) : QString();
    if (!flag.isEmpty()) core::RequireSqlIdentifier(flag);

    auto q = D1->NewWriteQuery();
    // The record first, one by one: only what was really removed takes its rows along,
    // and a row someone restored meanwhile stays.
    QString sql = QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral("=:K");
    if (!flag.isEmpty())
        sql += QStringLiteral(" AND ") + flag + QString::fromLatin1(kBinnedCondition) + flag + QStringLiteral("<>0");
    q->setSql(sql);
    for (int key : keys) {
        q->setParam(QStringLiteral("K"), key);
        q->exec();
        if (q->rowsAffected() > 0) removed << key;
    }
    if (removed.isEmpty()) return removed;

    const bool document = isDocumentTable(table);
    const QList<QPair<QString, QString>> details = detailTables(*q, table);
    for (const QList<int>& part : chunks(removed)) {
        const QString in = QStringLiteral(" IN (") + joinKeys(part) + QLatin1Char(')');
        for (const auto& [detail, column] : details) {
            q->close();
            q->setSql(QStringLiteral("DELETE FROM ") + detail + QStringLiteral(" WHERE ") + column + in);
            q->exec();
        }
        for (const LinkTable& link : kLinkTables) {
            if (link.documentsOnly && !document) continue;
            q->close();
            QString text = QStringLiteral("DELETE FROM ") + QLatin1String(link.table) + QStringLiteral(" WHERE ") +
                           QLatin1String(link.nameColumn);
            text += link.orderFilesToo ? QStringLiteral(" IN (:T, :T2)") : QStringLiteral("=:T");
            q->setSql(text + QStringLiteral(" AND ") + QLatin1String(link.keyColumn) + in);
            q->setParam(QStringLiteral("T"), table);
            if (link.orderFilesToo) q->setParam(QStringLiteral("T2"), table + QStringLiteral("ZAKAZ"));
            q->exec();
        }
    }
    q->close();
    return removed;
}

bool TD2::DeleteToBin(db::Query* dataSet, const QString& table, bool ownTransaction, bool skipQuestion,
                      const core::SettingsList& settings, const QString& keys, const QString& keyColumn)
{
    if (!core::IsSqlIdentifier(table) || !core::IsSqlIdentifier(keyColumn))
        throw ProgramError(QStringLiteral("Помилка програми. Невірна назва таблиці або поля: ") + table + u'.' + keyColumn);
    const QList<int> all = parseKeys(keys);
    if (all.isEmpty()) return false;

    // Which rows are live documents is decided row by row: a live record is never purged
    // by a delete meant for the bin, and an empty flag counts as live.
    const QString flag = core::TableDeletedColumn(table);
    const bool byFlag = isDocumentTable(table) && !core::IsShiftDown();
    QList<int> toBin, toPurge;
    if (byFlag) {
        core::RequireSqlIdentifier(flag);
        // Inside the caller's write its own uncommitted rows count too.
        auto q = ownTransaction ? D1->NewQuery() : D1->NewWriteQuery();
        for (const QList<int>& part : chunks(all)) {
            q->close();
            q->setSql(QStringLiteral("SELECT ") + keyColumn + QStringLiteral(", ") + flag + QStringLiteral(" FROM ") +
                      table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" IN (") + joinKeys(part) +
                      QStringLiteral(")"));
            q->open();
            QSet<int> seen;
            for (; !q->eof(); q->next()) {
                const int key = q->field(0).asInteger();
                if (seen.contains(key)) continue;
                seen.insert(key);
                (flagInBin(q->field(1)) ? toPurge : toBin) << key;
            }
        }
        q->close();
        // In the order of the selection.
        const auto inSelectionOrder = [&all](QList<int>& keys) {
            QList<int> ordered;
            for (int k : all)
                if (keys.contains(k)) ordered << k;
            keys = ordered;
        };
        inSelectionOrder(toBin);
        inSelectionOrder(toPurge);
    } else {
        toPurge = all;
    }
    if (toBin.isEmpty() && toPurge.isEmpty()) return false;

    if (!skipQuestion) {
        if (!toBin.isEmpty() &&
            core::messageDlg(QStringLiteral("Стерти вибрані записи?\r\nВони будуть переміщені до архіву видалених документів."),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
        if (!toPurge.isEmpty() &&
            core::messageDlg(QStringLiteral("Відновлення буде неможливе! \n\rСтерти вибрані записи?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
    }

    const QString userColumn = core::TableUserNameColumn(table);
    const QString userName = D1->GetCurrentUserName(settings);
    bool written = false;
    auto statements = [&] {
        if (!toBin.isEmpty()) {
            auto w = D1->NewWriteQuery();
            QString set = flag + QStringLiteral("=-1");
            if (core::IsSqlIdentifier(userColumn)) set += QStringLiteral(", ") + userColumn + QStringLiteral("=:U");
            for (const QList<int>& part : chunks(toBin)) {
                w->close();
                // Rows someone moved to the bin meanwhile keep who did it.
                w->setSql(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + set + QStringLiteral(" WHERE ") +
                          keyColumn + QStringLiteral(" IN (") + joinKeys(part) + QStringLiteral(") AND (") + flag +
                          QStringLiteral(" IS NULL OR ") + flag + QStringLiteral("=0)"));
                if (w->hasParam(QStringLiteral("U"))) w->setParam(QStringLiteral("U"), userName);
                w->exec();
                written = written || w->rowsAffected() > 0;
            }
        }
        if (!toPurge.isEmpty() && !PurgeRecords(table, keyColumn, toPurge, byFlag).isEmpty()) written = true;
    };
    if (ownTransaction) D1->RunWrite(statements);
    else statements();
    if (!toBin.isEmpty()) LogDocOperation(table, toBin.first(), QStringLiteral("D"), settings);
    if (dataSet) D1->RefreshDataSet(dataSet);
    // The other open lists that read the table let the rows go once the write commits
    // (TD1::RecordsCommitted).
    return written;
}

// --- the wrappers of the document tables ------------------------------------------------

#define TD2_DELETE_WRAPPER(Name, Table, Key)                                                                       \
    bool TD2::Name(const QString& keys, db::Query* dataSet, const core::SettingsList& settings)                  \
    {                                                                                                             \
        return DeleteToBin(dataSet, QStringLiteral(Table), true, false, settings, keys, QStringLiteral(Key));    \
    }

TD2_DELETE_WRAPPER(DeleteActionF, "ACTION_F", "ACT_KEY_ID")
TD2_DELETE_WRAPPER(DeleteAct, "ACT", "A_KEY_ID")
TD2_DELETE_WRAPPER(DeleteDog, "DOG", "D_KEY_ID")
TD2_DELETE_WRAPPER(DeleteDov, "DOV", "DV_KEY_ID")
TD2_DELETE_WRAPPER(DeleteNalog, "NALOG", "N_KEY_ID")
TD2_DELETE_WRAPPER(DeleteNalogIn, "NALOGIN", "NIN_KEY_ID")
TD2_DELETE_WRAPPER(DeleteOffer, "OFFER", "OF_KEY_ID")
TD2_DELETE_WRAPPER(DeleteActSpis, "ACTSPIS", "AS_KEY_ID")
TD2_DELETE_WRAPPER(DeleteOstatIn, "OSTATIN", "OIN_KEY_ID")
TD2_DELETE_WRAPPER(DeleteOplata, "OPLATA", "OP_KEY_ID")
TD2_DELETE_WRAPPER(DeleteKasIn, "KASIN", "KI_KEY_ID")
TD2_DELETE_WRAPPER(DeleteKasOut, "KASOUT", "KO_KEY_ID")
TD2_DELETE_WRAPPER(DeletePDraft, "PDRAFT", "P_KEY_ID")
TD2_DELETE_WRAPPER(DeleteRashod, "RASHOD", "R_KEY_ID")
TD2_DELETE_WRAPPER(DeleteVozvratC, "VOZVRATC", "VC_KEY_ID")
TD2_DELETE_WRAPPER(DeleteVozvratP, "VOZVRATP", "VP_KEY_ID")
TD2_DELETE_WRAPPER(DeleteSchet, "SCHET", "S_KEY_ID")
TD2_DELETE_WRAPPER(DeleteForma, "FORMA", "FR_KEY_ID")
TD2_DELETE_WRAPPER(DeleteVypiska, "VYPISKA", "V_KEY_ID")
TD2_DELETE_WRAPPER(DeleteActIn, "ACTIN", "AIN_KEY_ID")
TD2_DELETE_WRAPPER(DeleteAvans, "AVANS", "AV_KEY_ID")
TD2_DELETE_WRAPPER(DeletePrihodIn, "PRIHODIN", "PIN_KEY_ID")
TD2_DELETE_WRAPPER(DeleteSchetIn, "SCHETIN", "SIN_KEY_ID")

#undef TD2_DELETE_WRAPPER

// --- CAD islands -------------------------------------------------------------------------

bool TD2::DeleteCadIslands(const QString& keys, db::Query* dataSet, const core::SettingsList& settings)
{
    const QList<int> all = parseKeys(keys);
    if (all.isEmpty()) return false;
    const int stands = D1->CountRecords(QStringLiteral("CAD_STAND"), QStringLiteral("*"), {joinKeys(all)},
                                        {QStringLiteral("CS_ISLAND_ID")});
    if (stands > 0 &&
        AssistMessageDlg(QStringLiteral("Острів містить стенди (") + QString::number(stands) + QStringLiteral(" шт).") +
                             QStringLiteral(" При видаленні острову всі стенди будуть видалені! ") +
                             QStringLiteral("\r\n") + QStringLiteral("Продовжити"),
                         core::MsgKind::Confirmation, core::mbYesNo, 0) != core::mrYes)
        return false;
    return DeleteToBin(dataSet, QStringLiteral("CAD_ISLAND"), true, false, settings, joinKeys(all),
                       QStringLiteral("CI_KEY_ID"));
}

// --- bank lookups ---------------------------------------------------------------------

QString TD2::BankMfo(int bankKey)
{
    return D1->SelectValue(QStringLiteral("SELECT B_MFO FROM BANKS WHERE B_KEY_ID=:K"), {QStringLiteral("K")}, {bankKey},
                           QStringLiteral("B_MFO"), QMetaType::QString)
        .toString();
}

void TD2::BankName(int bankKey, QString& name)
{
    name = D1->SelectValue(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_KEY_ID=:K"), {QStringLiteral("K")},
                           {bankKey}, QStringLiteral("B_NAME"), QMetaType::QString)
               .toString();
}

bool TD2::MayLookUpBanks() { return D1 && D1->HasReadRight(QStringLiteral("BANKS")); }

QString TD2::BankLookupRefusedHint()
{
    if (MayLookUpBanks()) return QString();
    return QStringLiteral("У Вас недостатньо прав відкривати таблицю ") + core::TableCaption(QStringLiteral("BANKS")) +
           QStringLiteral(": назва банку за МФО не підставляється, впишіть її самі.");
}

bool TD2::CheckBankMfo(const QString& mfo, QString& name)
{
    if (!MayLookUpBanks()) return false;
    // A field left empty names no bank and is no wrong code: the save asks for it.
    if (mfo.trimmed().isEmpty()) {
        name.clear();
        return true;
    }
    name = D1->SelectValue(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_MFO=:M"), {QStringLiteral("M")}, {mfo},
                           QStringLiteral("B_NAME"), QMetaType::QString)
               .toString();
    // A new database has no banks: the message says where one is added.
    if (name.isEmpty())
        core::messageDlg(QStringLiteral("МФО невірний. Не міститься в базі банків !\r\n"
                                        "Додайте банк кнопкою «...»: у списку банків виберіть «Дії» → «Новий»."),
                         core::MsgKind::Error, core::mbOK);
    return true;
}
