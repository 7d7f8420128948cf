// Rows of an edit buffer made to follow a source, the data-source list fields of the
// exchange windows, and the entry to the sum dialog of documents made from another.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"

#include "core/session/DataSetSource.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QSet>

namespace {

// A null key reads as an empty text, so null and empty keys match each other.
QString mergeText(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }
// Zero means "no link": a null link counts as zero, so such a row is treated as new.
int mergeLink(const QVariant& v) { return v.isNull() ? 0 : v.toInt(); }

// Source is a query or an in-memory dataset; both walk from the first row.
template <class Source> void mergeRows(Source& source, data::MemDataSet& target, const QString& keyField,
                                       const QString& linkField)
{
    target.disableControls();
    try {
        // New rows of the buffer come back only through their source row.
        for (int row = target.recordCount() - 1; row >= 0; --row) {
            // Walking backwards keeps the numbers of the rows still to be visited valid after a
            // removal.
            target.setRecNo(row);
            if (mergeLink(target.value(linkField)) == 0) target.remove();
        }
        // Links already paired with a source row, so rows with equal keys are paired one to one.
        QSet<int> used;
        for (source.first(); !source.eof(); source.next()) {
            const QString key = mergeText(source.value(keyField));
            int match = -1;
            for (int row = 0; row < target.recordCount(); ++row) {
                target.setRecNo(row);
                const int link = mergeLink(target.value(linkField));
                // With key A under links 5 and 7 in the buffer and three source rows A, the first
                // takes 5, the second 7 and the third is appended with link 0.
                if (mergeText(target.value(keyField)) != key || used.contains(link)) continue;
                match = row;
                break;
            }
            // The search can also stop on a row appended in this run, since 0 never enters the
            // used set; it must not be overwritten, so another row is appended.
            if (match >= 0 && mergeLink(target.value(linkField)) != 0) {
                const int link = mergeLink(target.value(linkField));
                target.edit();
                // The link is passed as an explicit value, so the row keeps its own even when the
                // source has a field of that name.
                TD1::CopyRecordFields(source, target, {linkField}, {link});
                target.post();
                used.insert(link);
            } else {
                target.append();
                TD1::CopyRecordFields(source, target, {linkField}, {0});
                target.post();
            }
        }
        // Linked rows that no source row claimed are dropped; link 0 now marks only rows appended
        // above, which stay.
        for (int row = target.recordCount() - 1; row >= 0; --row) {
            target.setRecNo(row);
            const int link = mergeLink(target.value(linkField));
            if (link != 0 && !used.contains(link)) target.remove();
        }
    } catch (...) {
        // A half-filled row is given up before the controls are enabled again and the error goes
        // on.
        if (target.state() != data::MemDataSet::State::Browse) target.cancel();
        target.enableControls();
        throw;
    }
    target.enableControls();
    if (!target.isEmpty()) target.first();
}

// The one dialog slot shared by the functions below, created on first use.
TD1::SumDocBasedDialog& td1SumDialog()
{
    static TD1::SumDocBasedDialog dialog;
    return dialog;
}

} // namespace

// The walk leaves the source past its last row.
void TD1::MergeDataSetRows(db::Query& source, data::MemDataSet& target, const QString& keyField,
                           const QString& linkField)
{
    mergeRows(source, target, keyField, linkField);
}

void TD1::MergeDataSetRows(data::MemDataSet& source, data::MemDataSet& target, const QString& keyField,
                           const QString& linkField)
{
    mergeRows(source, target, keyField, linkField);
}

// The index is a position in the list. A null or out-of-range one leaves the name as it was, and
// the change is not posted here.
void TD1::SourceIndexToName(const QList<core::TDataSetSource>& items, data::MemDataSet& dataSet,
                            const QString& indexField, const QString& nameField)
{
    if (!dataSet.isActive() || dataSet.isEmpty() || dataSet.isNull(indexField)) return;
    const int index = dataSet.asInteger(indexField);
    if (index < 0 || index >= items.size()) return;
    if (dataSet.state() == data::MemDataSet::State::Browse) dataSet.edit();
    dataSet.setValue(nameField, items[index].displayName);
}

void TD1::SourceNameToIndex(const QList<core::TDataSetSource>& items, data::MemDataSet& dataSet,
                            const QString& nameField, const QString& indexField)
{
    if (!dataSet.isActive() || dataSet.isEmpty()) return;
    const QString name = dataSet.asString(nameField);
    for (int i = 0; i < items.size(); ++i) {
        // The comparison is case-sensitive and the first equal name wins; with none, the index
        // keeps its old value.
        if (items[i].displayName != name) continue;
        if (dataSet.state() == data::MemDataSet::State::Browse) dataSet.edit();
        dataSet.setValue(indexField, i);
        return;
    }
}

// Setting an empty dialog makes SelectSumDocBased return false.
void TD1::SetSumDocBasedDialog(SumDocBasedDialog dialog) { td1SumDialog() = std::move(dialog); }
bool TD1::HasSumDocBasedDialog() { return bool(td1SumDialog()); }
double TD1::SelectedSum() const { return d->selectedSum; }
void TD1::SetSelectedSum(double sum) { d->selectedSum = sum; }

bool TD1::SelectSumDocBased(const QString& masterTable, const QString& slaveTable, db::Query* dataSet, double rate,
                            double& sum, bool sharesGoods)
{
    // A copy is run, so replacing the dialog while it is open does not touch the running one.
    const SumDocBasedDialog dialog = td1SumDialog();
    if (!dialog) return false;
    if (dialog(masterTable, slaveTable, dataSet, rate, sharesGoods) != 1) return false;
    // The sum comes through the session, not the dialog's result: it must be stored before the
    // dialog returns 1, or an earlier sum is read. On any other result the caller's sum is
    // untouched.
    sum = SelectedSum();
    return true;
}
