// Numbers a field cannot keep as typed, over real edit controls bound to a row: more
// significant digits than a double holds, a whole number past its column's range. Each is
// refused as it is typed or pasted, with a message naming the field and what was typed, and
// the field keeps its value; a number the field keeps goes in exactly.
#include "core/controls/DBControls.h"
#include "core/controls/NumberEntry.h"
#include "platform/data/MemDataSet.h"
#include "support/TestDb.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFocusEvent>
#include <QFormLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

// A card of one row: a label and an edit for each field.
struct Card {
    QDialog window;
    data::MemDataSet row;
    QHash<QString, TDBEdit*> edits;

    Card()
    {
        const struct {
            const char* name;
            data::FieldKind kind;
            const char* label;
        } fields[] = {
            {"PRICE", data::FieldKind::Float, "Ціна"},
            {"DAYS", data::FieldKind::Integer, "Днів"},
            {"FLAG", data::FieldKind::SmallInt, "Порядок"},
            {"BIG", data::FieldKind::LargeInt, "Лічильник"},
        };
        QList<data::FieldDef> defs;
        auto* form = new QFormLayout(&window);
        for (const auto& f : fields) {
            data::FieldDef def;
            def.name = QString::fromLatin1(f.name);
            def.kind = f.kind;
            defs << def;
        }
        row.setFieldDefs(defs);
        row.createDataSet();
        row.append();
        for (const auto& f : fields) row.setValue(QString::fromLatin1(f.name), 7);
        row.post();
        for (const auto& f : fields) {
            auto* edit = new TDBEdit(&window);
            edit->SetDataSource(&row);
            edit->SetDataField(QString::fromLatin1(f.name));
            auto* label = new QLabel(QString::fromUtf8(f.label), &window);
            label->setBuddy(edit);
            form->addRow(label, edit);
            edits.insert(QString::fromLatin1(f.name), edit);
        }
        window.show();
    }
    // Typed over the field's text, then left with Tab.
    void type(const QString& field, const QString& text)
    {
        testsupport::retypeText(edits.value(field), text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edits.value(field), &out);
        QApplication::processEvents();
    }
};

const QString kTail = QStringLiteral("Введене не прийнято, у полі залишилось попереднє значення.");

QString tooManyDigits(const char* field, const char* text, int digits)
{
    return QStringLiteral("У поле «%1» можна ввести число не більше ніж з 15 значущими цифрами: у «%2» їх %3, і число "
                          "збереглося б з іншими цифрами. ")
               .arg(QString::fromUtf8(field), QString::fromUtf8(text))
               .arg(digits) +
           kTail;
}

QString pastRange(const char* field, const char* text, qint64 low, qint64 high)
{
    return QStringLiteral("У поле «%1» можна ввести ціле число від %2 до %3, а «%4» поза цими межами. ")
               .arg(QString::fromUtf8(field))
               .arg(low)
               .arg(high)
               .arg(QString::fromUtf8(text)) +
           kTail;
}

} // namespace

TEST(TypedEntries, ANumberItsFieldCannotKeepIsRefusedByNameAndTheFieldKeepsItsValue)
{
    testsupport::MessageRecorder messages;
    constexpr qint64 intLow = std::numeric_limits<qint32>::min(), intHigh = std::numeric_limits<qint32>::max();
    constexpr qint64 bigLow = std::numeric_limits<qint64>::min(), bigHigh = std::numeric_limits<qint64>::max();
    const struct {
        const char* field;
        const char* typed;
        QVariant kept;   // the field's value after the field is left
        QString told;
    } cases[] = {
        // Fifteen significant digits are kept exactly, wherever the point stands.
        {"PRICE", "123456789012345", 123456789012345.0, {}},
        {"PRICE", "1234567890,12345", 1234567890.12345, {}},
        {"PRICE", "0,000123456789012345", 0.000123456789012345, {}},
        {"PRICE", "99 999 999 999 999,0000", 99999999999999.0, {}},
        // More would be stored as other digits.
        {"PRICE", "12345678901234567890", 7.0, tooManyDigits("Ціна", "1234567890123456", 16)},
        {"PRICE", "1234567890123,456", 7.0, tooManyDigits("Ціна", "1234567890123,456", 16)},
        {"PRICE", "1000000000000000", 7.0, tooManyDigits("Ціна", "1000000000000000", 16)},
        // Whole numbers within their column's range go in; past it, never.
        {"DAYS", "2147483647", 2147483647, {}},
        {"DAYS", "-2147483648", -2147483648LL, {}},
        {"DAYS", "2147483648", 7, pastRange("Днів", "2147483648", intLow, intHigh)},
        {"DAYS", "99999999999", 7, pastRange("Днів", "9999999999", intLow, intHigh)},
        {"FLAG", "32767", 32767, {}},
        {"FLAG", "-32769", 7, pastRange("Порядок", "-32769", -32768, 32767)},
        {"BIG", "9223372036854775807", 9223372036854775807LL, {}},
        {"BIG", "9223372036854775808", 7, pastRange("Лічильник", "9223372036854775808", bigLow, bigHigh)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        Card card;
        messages.clear();
        card.type(QString::fromLatin1(c.field), QString::fromUtf8(c.typed));
        EXPECT_EQ(messages.texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
        const QVariant stored = card.row.value(QString::fromLatin1(c.field));
        if (c.kept.typeId() == QMetaType::Double) EXPECT_DOUBLE_EQ(stored.toDouble(), c.kept.toDouble());
        else EXPECT_EQ(stored.toLongLong(), c.kept.toLongLong());
        // Refused, the field shows the value it kept, not what was typed up to the refusal.
        if (!c.told.isEmpty()) EXPECT_EQ(card.edits.value(QString::fromLatin1(c.field))->text(), QStringLiteral("7"));
    }

    // Pasted whole, a number of too many digits is refused whole, and told as pasted.
    Card card;
    messages.clear();
    QApplication::clipboard()->setText(QStringLiteral("12345678901234567890"));
    TDBEdit* price = card.edits.value(QStringLiteral("PRICE"));
    price->setFocus();
    price->selectAll();
    price->paste();
    QApplication::processEvents();
    EXPECT_EQ(messages.texts(), QStringList{tooManyDigits("Ціна", "12345678901234567890", 20)});
    EXPECT_DOUBLE_EQ(card.row.asFloat(QStringLiteral("PRICE")), 7);
}

// The count behind the refusals: the digits from the first one other than 0 to the units,
// or to the last digit other than 0 of the fraction.
TEST(TypedEntries, SignificantDigitsCountFromTheFirstDigitToTheUnitsOrTheLastFractionDigit)
{
    const struct {
        const char* text;
        int digits;
    } cases[] = {
        {"", 0}, {"0", 0}, {"-0,000", 0}, {"7", 1}, {"100", 3}, {"0,5", 1}, {"0,0500", 1},
        {"12 345,60", 6}, {"-1.25", 3}, {"1000000000000000", 16}, {"0,000000000000000001", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(core::SignificantDigits(QString::fromUtf8(c.text)), c.digits) << c.text;
}
