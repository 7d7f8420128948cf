/*
 * Decides whether the quantity and prices of a goods line may be below zero in a given document
 * table, and tells the user when they may not. The table name gives the rule, the rule and the
 * line's three numbers give at most one fault, and the two accepting functions turn faults into
 * messages. The check at a field stops only values that are refused outright; those that need a
 * question are left to the check over all lines at the save.
 */
#include "framework/dm2/LineSigns.h"

#include "core/data/ValueRules.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"

#include <QStringList>
#include <QWidget>

namespace framework::lines {

namespace {

QString signNumber(double value) { return core::FormatFloat(QStringLiteral("0.##########"), value); }

// The value's column as the lines' grid names it.
QString columnWord(const QString& column)
{
    // Any column other than the quantity and the base price is worded as the price.
    return column == QLatin1String("TT_NUMBER") ? QStringLiteral("Кількість")
           : column == QLatin1String("TT_PRICE0") ? QStringLiteral("Ціна 0")
                                                   : QStringLiteral("Ціна");
}

// Why a document that moves the stock refuses it.
QString refusalReason(const QString& column)
{
    return column == QLatin1String("TT_NUMBER")
               ? QStringLiteral("у документі, що рухає склад, кількість не може бути від'ємною (повернення "
                                "оформлюється окремим документом)")
               : QStringLiteral("у документі, що рухає склад, ціна не може бути від'ємною");
}

// A column the dataset lacks and text that does not convert both count as 0, which is no fault
// under any rule. A decimal comma is accepted: "-2,5" gives -2.5.
double lineValue(const data::MemDataSet& lines, int row, int field)
{
    if (field < 0) return 0;
    bool ok = false;
    const double v = lines.value(row, field).toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}

} // namespace

Signs SignsOf(const QString& table)
{
    const QString t = table.trimmed().toUpper();
    if (t == QLatin1String("NALOG_KOREG") || t == QLatin1String("NALOGIN_KOREG")) return Signs::Any;
    static const QStringList moving{QStringLiteral("OSTATIN"), QStringLiteral("PRIHODIN"), QStringLiteral("ACTIN"),
                                    QStringLiteral("VOZVRATC"), QStringLiteral("RASHOD"),  QStringLiteral("ACT"),
                                    QStringLiteral("ACTSPIS"),  QStringLiteral("VOZVRATP")};
    // A table in neither group, an empty name included, is asked about rather than refused.
    return moving.contains(t) ? Signs::Positive : Signs::Asked;
}

// Only the first fault is returned, so a line with quantity -2 and price -5 is reported for its
// quantity alone.
std::optional<SignFault> FaultOf(Signs signs, double number, double price0, double price)
{
    // Leaves room for rounding residue: -0.00000005 passes as zero, -0.001 is a fault.
    constexpr double kZero = 0.0000001;
    if (signs == Signs::Any) return std::nullopt;
    const bool refuse = signs == Signs::Positive;
    // A line of no quantity moves nothing, and is kept (a write-off names such goods).
    if (number < -kZero) return SignFault{QStringLiteral("TT_NUMBER"), number, refuse};
    if (price0 < -kZero) return SignFault{QStringLiteral("TT_PRICE0"), price0, refuse};
    if (price < -kZero) return SignFault{QStringLiteral("TT_PRICE"), price, refuse};
    return std::nullopt;
}

bool FieldAccepted(Signs signs, const SignFault* fault, QWidget* field)
{
    // A fault that is only to be asked about passes here, because LinesAccepted puts that question
    // once for the whole document.
    if (!fault || !fault->refused || signs != Signs::Positive) return true;
    QString caption = field ? TD1::ControlCaption(field) : QString();
    if (caption.isEmpty()) caption = columnWord(fault->column);
    if (field) TD1::FocusControl(field);
    core::messageDlg(core::StoredValueRefusal(caption, signNumber(fault->value), refusalReason(fault->column)),
                     core::MsgKind::Error, core::mbOK);
    // The message box held the focus while it was open, so the field is given it again for the
    // correction.
    if (field) TD1::FocusControl(field);
    return false;
}

// Gathers the faults of all lines before showing anything, so the user gets one message instead of
// one per line. An inactive dataset has nothing to check and is accepted.
bool LinesAccepted(Signs signs, const data::MemDataSet& lines, const std::function<void(int row)>& showLine)
{
    if (signs == Signs::Any || !lines.isActive()) return true;
    const int name = lines.fieldIndex(QStringLiteral("TT_SNAME"));
    const int number = lines.fieldIndex(QStringLiteral("TT_NUMBER"));
    const int price0 = lines.fieldIndex(QStringLiteral("TT_PRICE0"));
    const int price = lines.fieldIndex(QStringLiteral("TT_PRICE"));
    QStringList named;
    int first = -1;
    bool refused = false;
    for (int r = 0; r < lines.recordCount(); ++r) {
        const std::optional<SignFault> fault =
            FaultOf(signs, lineValue(lines, r, number), lineValue(lines, r, price0), lineValue(lines, r, price));
        if (!fault) continue;
        if (first < 0) first = r;
        // One refused line is enough to stop the save, and then no question is asked.
        refused = refused || fault->refused;
        const QString row = QStringLiteral("Рядок %1 «%2»")
                                .arg(r + 1)
                                .arg(name >= 0 ? lines.value(r, name).toString().trimmed() : QString());
        named << core::StoredValueRefusal(columnWord(fault->column), signNumber(fault->value),
                                          fault->refused ? refusalReason(fault->column) : QString(), row);
    }
    if (named.isEmpty()) return true;
    if (showLine) showLine(first);
    if (refused) {
        core::messageDlg(named.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nДокумент не записано."),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // No is the default button, and any answer but Yes stops the save.
    return core::messageDlg(named.join(QStringLiteral("\r\n")) +
                                QStringLiteral("\r\nЗаписати документ з від'ємним рядком?"),
                            core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbNo) == core::mrYes;
}

} // namespace framework::lines
