/*
 * Decides after a recalculation whether the notes take the new goods list or stay as they are.
 */
#include "documents/purchase/stock/StockNotes.h"

namespace purchase {

QString StockNotesAfterRecalc(const QString& notes, const QString& lastGoodsText, const QString& goodsText)
{
    const QString typed = notes.trimmed();
    // With the last text "A; B" and the new one "A; B; C", notes of " A; B " become "A; B; C",
    // while "A; B, broken" stays.
    if (typed.isEmpty() || typed == lastGoodsText.trimmed()) return goodsText;
    return notes;
}

} // namespace purchase
