/*
 * Works directly on the datasets and queries its callers hand in and keeps no state between calls.
 * One part derives texts and paths from a firm's data; another fills the templates page with
 * default rows and protects the templates of other firms while the page is written. That
 * protection is a pair of calls around the write: the owners are noted first and restored
 * afterwards with the same result object. Responsible persons are taken from the employee rows
 * into the firm's record.
 */
#include "directories/ownfirms/OwnFirmRules.h"

#include "core/data/ConstUnit.h"
#include "core/session/TD1.h"
#include "core/startup/AppFiles.h"
#include "directories/common/DirectoryHelpers.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QDir>
#include <QSet>

namespace ownfirms {

namespace {

// AND binds tighter than OR, so the key test stands alone, while the not-deleted, default-flag and
// set-name tests apply together. The ordering by set, name and key fixes the order in which the
// rows reach the page.
const char* const kOfrDefaultSetSql =
    "SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  (SH.SH_IS_DELETED=0)  AND "
    "(SH.SH_IS_DEF=:SH_IS_DEF)  AND ((SH.SH_DEF_NAME=:SH_DEF_NAME) or (:FILTER_FSH_DEF_NAME = -1))  ORDER BY "
    "SH_DEF_NAME COLLATE WIN1251_UA, SH_NAME COLLATE WIN1251_UA, SH_KEY_ID";

// A value of spaces alone counts as empty. Any other value is returned as it is, with its outer
// spaces kept.
QString ofrOrBlank(const QString& value)
{
    return value.trimmed().isEmpty() ? QStringLiteral("____________________________") : value;
}

// A null owner reads as 0, which the callers treat as belonging to no firm.
int ofrOwnerOf(const QVariant& value) { return value.isNull() ? 0 : value.toInt(); }

} // namespace

const QStringList& NumberedTables()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList tables{
        QStringLiteral("PDRAFT"), QStringLiteral("SCHET"),  QStringLiteral("RASHOD"),   QStringLiteral("NALOG"),
        QStringLiteral("DOG"),    QStringLiteral("ACT"),    QStringLiteral("VYPISKA"),  QStringLiteral("AVANS"),
        QStringLiteral("PRIHODIN"), QStringLiteral("ACTIN"), QStringLiteral("OPLATA"),  QStringLiteral("ACTSPIS"),
        QStringLiteral("OSTATIN"), QStringLiteral("KASIN"),  QStringLiteral("KASOUT"),
    };
    return tables;
}

// Gives eight lines whatever the data: an inactive or empty dataset yields empty texts, and those
// turn into underscores to fill in by hand. Both datasets are only read, at their current rows.
QString RequisitesText(const data::MemDataSet& firm, const data::MemDataSet* accounts)
{
    const auto firmText = [&](const char* field) {
        return firm.isActive() && !firm.isEmpty() ? firm.asString(QString::fromLatin1(field)) : QString();
    };
    const bool account = accounts && accounts->isActive() && !accounts->isEmpty();
    const auto accountText = [&](const char* field) {
        return account ? accounts->asString(QString::fromLatin1(field)) : QString();
    };
    const QStringList lines{
        QStringLiteral("ЄДРПОУ: ") + ofrOrBlank(firmText("M_CODE")),
        QStringLiteral("Адреса: ") + ofrOrBlank(firmText("M_ADDRESS")),
        QStringLiteral("Інд.номер: ") + ofrOrBlank(firmText("M_NALOG")),
        // The first letter is the Latin C, as the firms' printed requisites always had it.
        QStringLiteral("Cвід.плат. ПДВ: ") + ofrOrBlank(firmText("M_SVID_NO")),
        QStringLiteral("Тел.: ") + ofrOrBlank(firmText("M_TEL")),
        QStringLiteral("Р/р: ") + ofrOrBlank(accountText("MFB_ACCOUNT")),
        QStringLiteral("Банк: ") + ofrOrBlank(accountText("MFB_BANK")),
        QStringLiteral("МФО: ") + ofrOrBlank(accountText("MFB_MFO")),
    };
    return lines.join(QStringLiteral("\r\n"));
}

QString DefaultDocFolder()
{
    // filePath puts the separator between the two parts but none at the end, so the closing slash
    // is added by hand.
    return QDir(core::GetSpecialFolder(core::CSIDL_PERSONAL)).filePath(QStringLiteral("Norvo/DIR Uriv")) +
           QLatin1Char('/');
}

QString DefaultTemplateFolder(const QString& setCode)
{
    // Nothing is put between the program folder and "files/", so programFolder() has to end in a
    // separator for the path to be right.
    return core::programFolder() + QStringLiteral("files/") + setCode + QLatin1Char('/');
}

int LoadDefaultTemplateRows(data::MemDataSet& templates, const QString& setCode)
{
    // The query is opened before the page is touched: if it fails, the rows on the page are still
    // there.
    auto q = D1->NewQuery();
    D1->OpenQuerySql(*q, QString::fromLatin1(kOfrDefaultSetSql), true, {}, {}, 0, QString(),
                     {QStringLiteral("-1"), setCode}, {QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_DEF_NAME")});
    templates.disableControls();
    int loaded = 0;
    try {
        // Emptied without a deletion log: the firm's own stored rows go when it is written,
        // other firms' period-wide templates stay where they are.
        templates.emptyDataSet();
        for (; !q->eof(); q->next()) {
            templates.append();
            // Columns are copied from the default row except the four named here, whose values
            // come from the second list in the same order: key null, default flag 0, period 0,
            // firm -1. The -1 is a placeholder, which FindOtherFirmsTemplates does not take for
            // another firm's key.
            TD1::CopyRecordFields(*q, templates,
                                  {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_PERIOD_ID"),
                                   QStringLiteral("SH_MF_ID")},
                                  {QVariant(), 0, 0, -1});
            templates.post();
            ++loaded;
        }
    } catch (...) {
        // Drops the row that was being copied and switches the controls back on before the error
        // goes on to the caller. The rows the page had before are already gone by then.
        templates.cancel();
        templates.enableControls();
        throw;
    }
    templates.enableControls();
    templates.first();
    return loaded;
}

// Sorts out the rows owned by another firm. With firmKey 5, a row with key 40 and owner 7 is kept
// as (40, 7), while owners 5, -1, 0 and null are passed over. For a new firm with key 0, any
// positive owner is foreign.
OtherFirmsTemplates FindOtherFirmsTemplates(const data::MemDataSet& templates, int firmKey)
{
    OtherFirmsTemplates others;
    if (!templates.isActive()) return others;
    const int keyField = templates.fieldIndex(QStringLiteral("SH_KEY_ID"));
    const int ownerField = templates.fieldIndex(QStringLiteral("SH_MF_ID"));
    if (keyField < 0 || ownerField < 0) return others;
    const auto foreign = [firmKey](int owner) { return owner > 0 && owner != firmKey; };
    for (int row = 0; row < templates.recordCount(); ++row) {
        // A key of 0 or null marks a row that is not in the database yet, so there is no owner to
        // give back.
        const int key = templates.value(row, keyField).toInt();
        const int owner = ofrOwnerOf(templates.value(row, ownerField));
        if (key != 0 && foreign(owner)) others.kept.append({key, owner});
    }
    // Deleted rows are no longer among the records, so their key and owner are read from the
    // dataset's deletion log.
    for (int i = 0; i < templates.deletedCount(); ++i) {
        const int key = templates.deletedValue(i, QStringLiteral("SH_KEY_ID")).toInt();
        if (key != 0 && foreign(ofrOwnerOf(templates.deletedValue(i, QStringLiteral("SH_MF_ID"))))) others.deleted << key;
    }
    return others;
}

// Runs on the query it is given and does not commit, so the changes stand or fall with the
// caller's write. It has to run after the page is written; run earlier, the owners would be
// overwritten again.
void RestoreOtherFirmsTemplates(const OtherFirmsTemplates& others, db::Query& write)
{
    for (const auto& [key, owner] : others.kept) {
        write.close();
        write.setSql(QStringLiteral("UPDATE SHABLON SET SH_MF_ID=:SH_MF_ID WHERE SH_KEY_ID=:SH_KEY_ID"));
        write.setParam(QStringLiteral("SH_MF_ID"), owner);
        write.setParam(QStringLiteral("SH_KEY_ID"), key);
        write.exec();
    }
    for (const int key : others.deleted) {
        write.close();
        write.setSql(QStringLiteral("DELETE FROM SHABLON WHERE SH_KEY_ID=:SH_KEY_ID"));
        write.setParam(QStringLiteral("SH_KEY_ID"), key);
        write.exec();
    }
    write.close();
}

// The first employee in row order wins for each type. With types 2, 1, 1, the first row gives
// M_BUCH, the second M_DIR, the third is ignored and M_KASIR becomes null. The rows are read by
// index, so the current employee does not change.
void CopyResponsibleNames(data::MemDataSet& firm, data::MemDataSet& employees)
{
    if (!firm.isActive() || !employees.isActive()) return;
    QVariant names[3];
    const int typeField = employees.fieldIndex(QStringLiteral("MFC_POSITION_TYPE"));
    const int nameField = employees.fieldIndex(QStringLiteral("MFC_CONTACT"));
    for (int row = 0; row < employees.recordCount(); ++row) {
        const int type = employees.value(row, typeField).toInt();
        // Type n goes to slot n - 1; type 4 has no field in the firm's record and is skipped. A
        // null name leaves its slot open for the next employee of that type.
        if (type >= 1 && type <= 3 && names[type - 1].isNull()) names[type - 1] = employees.value(row, nameField);
    }
    directories::EditRow(firm);
    firm.setValue(QStringLiteral("M_DIR"), names[0]);
    firm.setValue(QStringLiteral("M_BUCH"), names[1]);
    firm.setValue(QStringLiteral("M_KASIR"), names[2]);
}

} // namespace ownfirms
