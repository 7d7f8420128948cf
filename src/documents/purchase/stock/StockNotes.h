#pragma once
// The notes of a write-off act or an opening balance show the document's goods list, kept
// up with every recalculation, until the user writes notes of his own: those are his and
// no recalculation replaces them.
#include <QString>

namespace purchase {

// The notes after a recalculation that made goodsText: the goods text while the notes are
// empty or still hold the goods text last put there (blanks at the ends aside); else the
// notes as they are.
QString StockNotesAfterRecalc(const QString& notes, const QString& lastGoodsText, const QString& goodsText);

} // namespace purchase
