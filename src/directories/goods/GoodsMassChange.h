#pragma once
// Changes of many goods items at once ("Виконати" of the goods list) and the copy of goods
// columns into the goods lines of documents ("Обновити документи"). Keys come as a comma
// list of goods keys. Each change is one write transaction that tells how many rows it
// changed, or its failure; documents already issued (anything but template documents and
// order templates) are touched only when the caller says so.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace core { class SettingsList; }

namespace goods {

// --- running a bulk change ----------------------------------------------------------------------
// Runs the statements in one write transaction: the rows they report changed, or -1 once a
// failure was rolled back and told (failureText, when given, before the error's own text).
int RunBulkWrite(const std::function<int()>& statements, const QString& failureText = QString());

// --- the goods themselves (inside a running write) -----------------------------------------------
// One column of the goods set to one value; the goods changed.
int SetGoodsColumn(const QString& keys, const QString& column, const QVariant& value);
// Prices 2 to 5 as the percentages "Товари: автоціна2" … "автоціна5" (100 when missing or
// no number) of price 1, unrounded.
int SetAutoPrices(const QString& keys, const core::SettingsList& settings);
// The period's goods (period chosen: TV_PERIOD_ID the period, the own firm kept) or an own
// firm's (TV_PERIOD_ID 0, TV_MF_ID the firm).
int SetGoodsOwner(const QString& keys, bool toPeriod, int periodKey, int myFirmKey);
// The goods leave every group; the memberships removed.
int RemoveGoodsFromAllGroups(const QString& keys);
// The tasks of every goods item carried out again (procedure TASK_UPDATE); the goods done.
int UpdateGoodsTasks(const QString& keys, const std::function<void(int done)>& step = {});

// --- goods lines of documents -----------------------------------------------------------------
// The entries of "Обновити документи", in their order: caption and value.
struct DocumentUpdateEntry {
    const char* caption;
    const char* value;
};
const QList<DocumentUpdateEntry>& DocumentUpdateEntries();
// The goods-line condition (lines of alias) of lines that belong to no issued document: the
// lines of template documents and of the lists of order templates.
QString TemplateLinesCondition(const QString& alias);
// The goods lines of the keys that lie in issued documents.
int CountIssuedLines(const QString& keys);
// The chosen entries (their values) in their fixed order, inside a running write: the
// columns copied from the goods into their lines, in every document when issuedToo, else
// only in templates. "Собівартість" first repairs a factor of 0 or none to 1, on the
// chosen goods only. The lines changed; step runs after each entry.
int UpdateDocumentLines(const QString& keys, const QStringList& chosen, bool issuedToo,
                        const std::function<void()>& step = {});

} // namespace goods
