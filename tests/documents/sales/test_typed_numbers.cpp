// A word typed into the number fields of documents, the goods card and the sum dialog, over
// a real database and the real windows: each field refuses it with a message that names the
// field, keeps its value, and nothing is computed from the word (a line's discount and sums,
// a contract's payments, the sum chosen).
#include "SalesDocsFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "directories/goods/TovarForm.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <functional>

namespace {

// Drives real editors the way a user would, typing a word or too many digits into their number
// fields, and checks that the stored values stay put. The fixture supplies the two shared steps:
// typeWord fills and leaves one field, and invoiceWithLineEdited builds an invoice and runs a
// given edit inside its modal line editor. The first test walks a table of fields, each with its
// own closure that opens a window, types and checks the figures, after which the loop compares the
// messages. The second test drives the goods card alone and reads the price back from the
// database.
class TypedNumbersTest : public testsupport::SalesDocsTest {
protected:
    // As a user does it: the field emptied, the word typed, the field left with Tab.
    static void typeWord(QLineEdit* edit)
    {
        // A fatal assertion leaves only this helper, so after a missing field the calling closure
        // still goes on to its own checks.
        ASSERT_NE(edit, nullptr);
        testsupport::retypeText(edit, QString());
        testsupport::pressKey(edit, Qt::Key_Backspace);
        testsupport::typeText(edit, QStringLiteral("дванадцять"));
        // The word is judged when the field is left, so the events are run after that and before
        // the caller looks at any value.
        leave(edit);
        QApplication::processEvents();
    }
    // An invoice of two tables at 100 (240 with VAT), with the line editor run on its line.
    std::unique_ptr<sales::TSchetForm> invoiceWithLineEdited(std::function<void(QDialog&)> edit)
    {
        auto form = newInvoice(firmA);
        form->show();
        addLine(*form, goods, 2, 100);
        // The handler has to be in place before the edit action is triggered, because the line
        // editor runs modally inside that trigger and would otherwise have nobody to answer it.
        onModal([edit](QDialog& dialog) {
            dialog.show();
            edit(dialog);
            testsupport::findAction(&dialog, QStringLiteral("SaveAction"))->trigger();
            return dialog.result();
        });
        // Brings the action's enabled state up to date with the line just added; a disabled action
        // ignores trigger and the editor would not open.
        form->GoodsPanel()->UpdateActions();
        form->GoodsPanel()->EditTovarAction->trigger();
        // Takes the handler away again, so that a window opened later by the caller is not given
        // this edit.
        onModal({});
        return form;
    }
    // Reads the current row of the goods lines, which is the wanted one because these invoices
    // have a single line.
    double line(sales::TSchetForm& form, const char* field) { return form.Goods()->asFloat(QString::fromLatin1(field)); }
};

} // namespace

TEST_F(TypedNumbersTest, AWordInANumberFieldIsRefusedByNameAndTheFieldKeepsItsValue)
{
    struct Field {
        const char* caption;   // the field as its label names it
        std::function<void()> typeAndCheck;
    };
    // The closures run only in the loop below, after the messages are cleared, so what each one
    // provokes is counted for its own field.
    const Field fields[] = {
        {"ЦІНА",
         [this] {
             auto form = invoiceWithLineEdited([](QDialog& dialog) {
                 typeWord(dialog.findChild<TDBEdit*>(QStringLiteral("PriceDBEdit")));
             });
             EXPECT_DOUBLE_EQ(line(*form, "TT_PRICE"), 100);
             EXPECT_DOUBLE_EQ(line(*form, "TT_DISCOUNT"), 0) << "no discount derived from the word";
             // Two tables at 100 make 200 net and, with 20% VAT, the 240 that is checked after the
             // save.
             EXPECT_DOUBLE_EQ(line(*form, "TT_TOTAL_NET"), 200);
             ASSERT_TRUE(save(*form));
             EXPECT_DOUBLE_EQ(invoiceValue(form->WrittenKey(), QStringLiteral("S_TOTAL")).toDouble(), 240);
         }},
        {"Знижка, %",
         [this] {
             auto form = invoiceWithLineEdited([](QDialog& dialog) {
                 typeWord(dialog.findChild<TDBComboBox*>(QStringLiteral("DiscountCB"))->lineEdit());
             });
             EXPECT_DOUBLE_EQ(line(*form, "TT_DISCOUNT"), 0);
             EXPECT_DOUBLE_EQ(line(*form, "TT_PRICE"), 100);
             EXPECT_DOUBLE_EQ(form->Header()->asFloat(QStringLiteral("S_TOTAL")), 240);
         }},
        {"Ціна 1",
         [this] {
             TTovarForm card;
             card.OpenTovar(nullptr, goods, settings);
             card.show();
             typeWord(card.findChild<TDBEdit*>(QStringLiteral("Price1DBEdit")));
             // Checked before the save as well as after it: first the record in the open card,
             // then the row in the database.
             EXPECT_DOUBLE_EQ(card.Record()->asFloat(QStringLiteral("TV_PRICE1")), 100);
             card.SaveBtnClick();
             EXPECT_EQ(card.result(), QDialog::Accepted);
             EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_PRICE1")).toDouble(), 100);
         }},
        {"Платіж 1",
         [this] {
             auto form = newDog(firmA);
             form->show();
             set(*form, QStringLiteral("D_SHABLON_ID"), templateOf(QStringLiteral("DOG")));
             addGoodsLine(*form, goods, 10, 100);
             typeWord(form->findChild<TDBEdit*>(QStringLiteral("Sum1DBE")));
             data::MemDataSet& h = *form->Header();
             // Ten at 100 are 1000 net and 1200 with VAT, all of it in the first payment. The VAT
             // in it is 1200 / 6 = 200, and nothing is left over for the second payment.
             EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1")), 1200);
             EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM1_VAT")), 200) << "the parts are the kept payment's";
             EXPECT_DOUBLE_EQ(h.asFloat(QStringLiteral("D_SUM2")), 0);
             EXPECT_TRUE(save(*form));
         }},
        {"Своя сума",
         [this] {
             auto invoice = newInvoice(firmA);
             invoice->show();
             addLine(*invoice, goods, 2, 100);
             ASSERT_TRUE(save(*invoice));
             auto list = td1->NewQuery();
             list->setSql(QStringLiteral("SELECT * FROM SCHET WHERE S_KEY_ID=:K"));
             list->setParam(QStringLiteral("K"), invoice->WrittenKey());
             list->open();
             TSelectSumDocBasedForm dialog;
             // The dialog is handed a plain pointer to the query, which is declared before it and
             // so outlives it.
             dialog.Setup(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), list.get(), 0);
             dialog.show();
             // With the row of the invoice's sum selected and the own sum left empty by the
             // refusal, Choose falls back to the row's 240.
             dialog.SelectRow(dialog.RowOf(QStringLiteral("Сума рахунку")));
             typeWord(dialog.CustomSumEdit());
             EXPECT_EQ(dialog.CustomSumEdit()->text(), QString());
             EXPECT_TRUE(dialog.Choose());
             EXPECT_DOUBLE_EQ(td1->SelectedSum(), 240) << "the row's sum, as no own sum was taken";
         }},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.caption);
        messages->clear();
        f.typeAndCheck();
        // The whole list is compared, so a second message, for instance from the save that follows
        // in some closures, fails the case too.
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У поле «") + QString::fromUtf8(f.caption) +
                                                 QStringLiteral("» можна ввести лише число. Введене не прийнято, у "
                                                                "полі залишилось попереднє значення.")});
    }
}

// A price of more digits than the field keeps, typed on the goods card: refused by name, the
// card saves the price it had; a price of fifteen digits is saved exactly as typed.
TEST_F(TypedNumbersTest, APriceOfMoreDigitsThanTheFieldKeepsIsRefusedByNameAndNotSaved)
{
    // The limit counts digits and not the comma: 12 + 4 make 16 and are refused, 10 + 5 make 15
    // and pass. Fifteen significant decimal digits are also what a double is sure to carry there
    // and back.
    const struct {
        const char* typed;
        double saved;
        bool told;
    } cases[] = {
        {"12345678901234567890", 100, true},
        {"123456789012,3456", 100, true},
        {"123456789012345", 123456789012345.0, false},
        {"1234567890,12345", 1234567890.12345, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Puts the price back to 100 before each case, so the value a refusal must keep does not
        // depend on what an earlier case saved.
        td1->RunWrite([&] {
            td1->ExecSqlParams(QStringLiteral("UPDATE TOVAR SET TV_PRICE1=100 WHERE TV_KEY_ID=:K"), {QStringLiteral("K")},
                               {goods}, false);
        });
        TTovarForm card;
        card.OpenTovar(nullptr, goods, settings);
        card.show();
        auto* price = card.findChild<TDBEdit*>(QStringLiteral("Price1DBEdit"));
        messages->clear();
        testsupport::retypeText(price, QString::fromUtf8(c.typed));
        leave(price);
        QApplication::processEvents();
        if (c.told) {
            // Fatal, because the next check reads the first message and there must be one.
            ASSERT_EQ(messages->texts().size(), 1);
            EXPECT_TRUE(messages->texts().at(0).startsWith(
                QStringLiteral("У поле «Ціна 1» можна ввести число не більше ніж з 15 значущими цифрами: у «")))
                << messages->texts().at(0).toStdString();
        } else {
            EXPECT_EQ(messages->texts(), QStringList());
        }
        card.SaveBtnClick();
        EXPECT_EQ(card.result(), QDialog::Accepted);
        td1->ReadTransaction().commitRetaining();
        // Plain equality instead of the tolerant comparison for doubles, so that even a last-bit
        // difference from the typed price fails.
        EXPECT_EQ(goodsValue(goods, QStringLiteral("TV_PRICE1")).toDouble(), c.saved);
    }
}
