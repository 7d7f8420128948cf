// Goods lines copied from a master document, and the small record-list helpers the
// builders of documents made from others use.
#include "framework/dm2/TD2.h"

#include "core/data/DocTotals.h"
#include "core/data/Rounding.h"
#include "core/data/SafeFileName.h"
#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "framework/dm2/ClientDS.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Splits a comma list into trimmed keys: " 5, ,7" gives "5" and "7". Order and repeats are kept
// and nothing checks that a key is a number, so a caller must bind the keys or store them as
// values, not put them into SQL text.
QStringList goodsCopyKeys(const QString& keys)
{
    QStringList out;
    for (const QString& k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!k.trimmed().isEmpty()) out << k.trimmed();
    return out;
}

// The comparison is exact and case-sensitive once outer spaces are gone. Every other kind, an
// empty one included, counts as goods scaled by quantity.
bool goodsCopyIsPerPrice(const QString& kind)
{
    const QString k = kind.trimmed();
    return k == QLatin1String("service") || k == QLatin1String("transport") || k == QLatin1String("tara");
}

} // namespace

// Makes new lines out of a master's lines: loads them if they belong to the session, cuts their
// ties to the master, then scales each row by newSum / masterTotal. With 300 of 1200 a quantity of
// 10 becomes 2.5. Both false returns come before any row is touched.
bool TD2::CopyGoodsLines(const QString& masterKey, const QString& masterTable, double newSum, double masterTotal,
                         TClientDS* session, data::MemDataSet* lines)
{
    if (!lines) return false;
    // Only scaling divides by masterTotal, so a zero total is refused only when the sums differ.
    // Two zero sums pass and give a plain copy.
    if (newSum != masterTotal && masterTotal == 0) {
        core::messageDlg(QStringLiteral("Сума головного документу дорівнює нулю, тому товари не можна перерахувати "
                                        "на суму ") +
                             platform::DecimalText(newSum, 2, 2, u',') +
                             QStringLiteral(". Товари не скопійовані."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // The master's rows are loaded only when lines is the session's own child set 1. In other
    // cases the rows already in lines are taken as they stand.
    if (session && session->ClientDataSet(1) == lines) {
        TStr2Array names, values;
        // The position in both arrays is the number of the data set, counted up to ChildCount()
        // inclusive. Only position 1 gets a key; the others get empty lists to keep the numbering
        // aligned.
        for (int i = 0; i <= session->ChildCount(); ++i) {
            names << (i == 1 ? QStringList{QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")} : QStringList{});
            values << (i == 1 ? QStringList{masterTable, masterKey.trimmed()} : QStringList{});
        }
        session->ReopenTables(names, values);
        session->LoadData();
    }
    // Without its key and document link a row no longer points at the master's line, so this must
    // come after the load, which would bring the old values back.
    TD1::SetFieldsOnAllRows(*lines,
                            {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE"),
                             QStringLiteral("TT_IS_ZAKAZ")},
                            {QVariant(), QVariant(), QVariant(), 0});
    // Equal sums end here, so quantities and prices stay exactly as copied and go through no
    // rounding.
    if (newSum == masterTotal) return true;
    // Goods are delivered in part by quantity, services by price.
    const int row = lines->recNo();
    // From here on both ways out, the normal one and the catch, must restore the row and enable
    // the controls again.
    lines->disableControls();
    try {
        lines->first();
        while (!lines->eof()) {
            lines->edit();
            // The part is kept as it is shown and printed: a quantity to thousandths, a price
            // to the decimals it had (kopecks at least). What that leaves of the sum the
            // document's own totals settle (a kopeck on one of its lines).
            if (goodsCopyIsPerPrice(lines->asString(QStringLiteral("TT_KIND")))) {
                for (const char* f : {"TT_PRICE0", "TT_PRICE"}) {
                    const QString field = QString::fromLatin1(f);
                    const double old = lines->asFloat(field);
                    // At least 2 and at most 5 decimals: 12.5 at one half is rounded to 2 and
                    // becomes 6.25, while 100 at one third becomes 33.33. Each of the two prices
                    // gets its own number of digits.
                    const int digits = std::clamp(platform::HeldDecimals(old), 2, 5);
                    lines->setValue(field, core::RoundToDigits(old * newSum / masterTotal, digits));
                }
            } else {
                // Multiplied before it is divided, then rounded: 10 pieces at 100 of 300 become
                // 3.333.
                lines->setValue(QStringLiteral("TT_NUMBER"),
                                core::RoundQuantity(lines->asFloat(QStringLiteral("TT_NUMBER")) * newSum / masterTotal));
            }
            lines->post();
            lines->next();
        }
    } catch (...) {
        if (row >= 0) lines->setRecNo(row);
        lines->enableControls();
        throw;
    }
    if (row >= 0) lines->setRecNo(row);
    lines->enableControls();
    return true;
}

// Adds one row per key, each with the same common values. A null or closed data set is passed over
// silently, while lists of different length throw before the clearing, so the old rows are not
// lost to a wrong call.
void TD2::AppendKeyRows(data::MemDataSet* dataSet, const QStringList& fieldNames, const QVariantList& fieldValues,
                        const QString& keyField, const QString& keys, bool clear)
{
    if (!dataSet || !dataSet->isActive()) return;
    if (fieldNames.size() != fieldValues.size())
        throw ProgramError(QStringLiteral("TD2::AppendKeyRows: %1 names, %2 values")
                               .arg(fieldNames.size())
                               .arg(fieldValues.size()));
    if (clear) {
        dataSet->first();
        while (!dataSet->isEmpty()) dataSet->remove();
    }
    for (const QString& key : goodsCopyKeys(keys)) {
        dataSet->append();
        for (int i = 0; i < fieldNames.size(); ++i) dataSet->setValue(fieldNames[i], fieldValues[i]);
        // Set after the common values, so the key wins if keyField is also among fieldNames.
        dataSet->setValue(keyField, key);
        dataSet->post();
    }
}

// Adds to output without clearing it: for each key, every column's value followed by that column's
// separator. Columns A and B with separators "-" and ";" give "x-y;" for a record holding x and y.
void TD2::CollectFieldValues(const QString& table, const QString& keyField, const QString& keys,
                             const QStringList& columns, const QStringList& separators, QString& output)
{
    if (!D1) return;
    QStringList safeColumns;
    // Names of columns and tables cannot be bound as parameters, so they are checked before they
    // enter the SQL text. The key itself is bound as K.
    for (const QString& c : columns) safeColumns << core::RequireSqlIdentifier(c);
    const QString sql = QStringLiteral("SELECT ") + safeColumns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                        core::RequireSqlIdentifier(table) + QStringLiteral(" WHERE ") +
                        core::RequireSqlIdentifier(keyField) + QStringLiteral("=:K");
    auto q = D1->NewQuery();
    for (const QString& key : goodsCopyKeys(keys)) {
        q->setSql(sql);
        q->setParam(QStringLiteral("K"), key);
        q->open();
        for (int i = 0; i < columns.size(); ++i) {
            // A key without a record still writes its separators, "-;" in the example above, so
            // later values keep their places.
            output += q->isEmpty() ? QString() : q->field(columns[i]).asString();
            // A separator list shorter than columns is allowed: value(i) gives an empty text past
            // its end.
            output += separators.value(i);
        }
        q->close();
    }
}

// Starts result over from empty, then wraps each item in quotes and doubles the quotes inside it:
// 5" pipe becomes "5"" pipe". The loop works on copies, so items stays unchanged.
void TD2::AppendQuoted(const QStringList& items, QString& result)
{
    result.clear();
    for (QString item : items) {
        item.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        result += QLatin1Char('"') + item + QLatin1Char('"');
    }
}

void TD2::SetLetterReference(const QString& table, const QString& keyField, const QString& key, const QString& field,
                             const QString& value, int firmKey, const QString& docWord, const QString& docNumber,
                             const QString& docDate, const core::SettingsList& settings)
{
    // These arguments have no part in the write; only table, keyField, key, field and value decide
    // what is stored.
    Q_UNUSED(firmKey) Q_UNUSED(docWord) Q_UNUSED(docNumber) Q_UNUSED(docDate) Q_UNUSED(settings)
    if (!D1) return;
    try {
        D1->StartWrite();
        D1->UpdateRecord(table, {keyField}, {key}, {field}, {value}, false, true);
        D1->CommitWrite();
    } catch (const std::exception&) {
        // A status sign that cannot be set is not worth a question; the record stays as it was.
        D1->RollbackWrite();
    }
}

// Always overwrites fileName: disabled gives an empty name, otherwise prefix "A" with parts "1"
// and "2" gives "A1_2" before it is made fit for a file.
void TD2::MakeDocFileName(bool enabled, const QString& prefix, const QString& part1, const QString& part2,
                          QString& fileName)
{
    fileName = enabled ? core::MakeSafeFileName(prefix + part1 + QLatin1Char('_') + part2) : QString();
}
