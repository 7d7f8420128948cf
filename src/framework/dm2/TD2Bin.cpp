// Deleting rows of a list: documents to the recycle bin, anything else for good.
#include "framework/dm2/TD2.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

namespace {

// Keys reach SQL text only as a list of integers.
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

bool isPlainName(const QString& name)
{
    if (name.isEmpty()) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('_')) || c.unicode() > 127) return false;
    return true;
}

} // namespace

void TD2::DeleteToBin(db::Query* dataSet, const QString& table, bool ownTransaction, bool skipQuestion,
                      const core::SettingsList& settings, const QString& keys, const QString& keyColumn)
{
    if (!isPlainName(table) || !isPlainName(keyColumn))
        throw ProgramError(QStringLiteral("Помилка програми. Невірна назва таблиці або поля: ") + table + u'.' + keyColumn);
    const QList<int> all = parseKeys(keys);
    if (all.isEmpty()) return;

    // Which rows are live documents is decided row by row: a live record is never purged
    // by a delete meant for the bin, and a NULL flag counts as live.
    const QString flag = core::TableDeletedColumn(table);
    const bool document = !flag.isEmpty() &&
                          core::TableColumn(table, core::tcKind) == core::tableKindName(core::TableKind::Document) &&
                          !core::IsShiftDown();
    QList<int> toBin, toPurge;
    if (document) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + keyColumn + QStringLiteral(", ") + flag + QStringLiteral(" FROM ") +
                  table + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" IN (") + joinKeys(all) +
                  QStringLiteral(")"));
        q->open();
        for (; !q->eof(); q->next()) {
            const int key = q->field(keyColumn).asInteger();
            const bool deleted = !q->field(flag).isNull() && q->field(flag).asInteger() != 0;
            (deleted ? toPurge : toBin) << key;
        }
        q->close();
    } else {
        toPurge = all;
    }
    if (toBin.isEmpty() && toPurge.isEmpty()) return;

    if (!skipQuestion) {
        if (!toBin.isEmpty() &&
            core::messageDlg(QStringLiteral("Стерти вибрані записи?\r\nВони будуть переміщені до архіву видалених документів."),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
        if (!toPurge.isEmpty() &&
            core::messageDlg(QStringLiteral("Відновлення буде неможливе! \n\rСтерти вибрані записи?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
    }

    const QString userColumn = core::TableUserNameColumn(table);
    const QString userName = D1->GetCurrentUserName(settings);
    auto statements = [&] {
        db::Query& w = D1->WriteQuery();
        if (!toBin.isEmpty()) {
            w.close();
            QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + flag + QStringLiteral("=-1");
            if (isPlainName(userColumn)) sql += QStringLiteral(", ") + userColumn + QStringLiteral("=:U");
            w.setSql(sql + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" IN (") + joinKeys(toBin) +
                     QStringLiteral(")"));
            if (isPlainName(userColumn)) w.setParam(QStringLiteral("U"), userName);
            w.exec();
        }
        if (!toPurge.isEmpty()) {
            w.close();
            w.setSql(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                     QStringLiteral(" IN (") + joinKeys(toPurge) + QStringLiteral(")"));
            w.exec();
        }
    };
    if (ownTransaction) D1->RunWrite(statements);
    else statements();
    if (dataSet) D1->RefreshDataSet(dataSet);
}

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

void TD2::CheckBankMfo(const QString& mfo, QString& name)
{
    name = D1->SelectValue(QStringLiteral("SELECT B_NAME FROM BANKS WHERE B_MFO=:M"), {QStringLiteral("M")}, {mfo},
                           QStringLiteral("B_NAME"), QMetaType::QString)
               .toString();
    if (name.isEmpty())
        core::messageDlg(QStringLiteral("МФО невірний. Не міститься в базі банків !"), core::MsgKind::Error, core::mbOK);
}
