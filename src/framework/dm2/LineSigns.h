#pragma once
// The signs a goods line may carry in its document. A document that moves the stock (a
// receipt, a waybill, an act, a write-off, a return) takes no quantity and no price below zero:
// a return is a document of its own, and a receipt of −8 would take goods off the stock (a
// line of no quantity moves nothing and stays). An adjustment of a tax invoice carries negative lines by its nature. Any other
// document (an invoice, a contract, a tax invoice …) is written with a negative line only when
// the user says so. The goods picker and the goods-line editor refuse at the field what the
// document refuses; the document's save refuses or asks about its lines, however they came;
// both name the field and its value in the words of every other refused value.
#include <QString>
#include <functional>
#include <optional>

class QWidget;
namespace data { class MemDataSet; }

namespace framework::lines {

enum class Signs {
    Any,        // an adjustment of a tax invoice
    Asked,      // a negative line is saved when the user keeps it
    Positive,   // no quantity and no price below zero
};
// The signs of the lines of a document of the table (as its goods panel names it:
// "NALOG_KOREG" for an adjustment).
Signs SignsOf(const QString& table);

// A value of a line that its document cannot take as it stands.
struct SignFault {
    QString column;   // TT_NUMBER, TT_PRICE0 or TT_PRICE
    double value = 0;
    bool refused = false;   // refused outright; otherwise asked
};
// The first such value of the line (quantity, base price, price); none when it may stand.
std::optional<SignFault> FaultOf(Signs signs, double number, double price0, double price);

// At a field of the picker or the line editor: refuses (after its message naming the field by
// its caption, the field given the focus) a value the document refuses; true when it may stand.
bool FieldAccepted(Signs signs, const SignFault* fault, QWidget* field);

// At the save, over every line: the lines the document refuses are named and the save stops;
// the lines it asks about are named in one question, and the save goes on when the user keeps
// them. showLine brings a named line forward (the first of them).
bool LinesAccepted(Signs signs, const data::MemDataSet& lines, const std::function<void(int row)>& showLine);

} // namespace framework::lines
