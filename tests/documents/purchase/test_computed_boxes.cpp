// The boxes of the purchase and money editors that show what the document computes (its
// total from its goods lines or its attached invoices, the lists and dates made for it) over
// a real database: each refuses typing, and the saved document holds what it computed, its
// total what its lines come to; the amount of a cash order, a bank statement entry and a
// payment order is the user's and is stored as typed.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/oplata/OplataForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"
#include "support/UiDriver.h"

#include <QDate>
#include <QDateTime>
#include <functional>

using purchase::TPurchaseDocForm;

namespace {

// Fixture for the editors' own required data. SetUp stores what a save needs beyond the
// counterparty: print templates, document kinds, a contact of the own firm and a goods category.
// The tests take their keys from the fields at the end, and build forms through make.
class PurchaseComputedBoxesTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // These five tables get a template row here; its key goes into the templates map under the
        // table's name.
        for (const char* table : {"KASIN", "KASOUT", "AVANS", "OPLATA", "VYPISKA"}) {
            const QString t = QString::fromLatin1(table);
            templates.insert(t, addPrintTemplate(t, core::TableCaption(t)));
        }
        // The groups filled here are the ones kindOf reads below. A failed fill leaves SetUp at
        // once, so the fields after it stay 0.
        for (int group : {1, 2, 4}) ASSERT_TRUE(td1->FillDefaultDocKinds(group));
        // Takes the highest key of the group, so any filled group yields one usable kind. For an
        // empty group MAX gives null, which toInt turns into 0.
        const auto kindOf = [this](int group) {
            return value(QStringLiteral("SELECT MAX(DK_KEY_ID) FROM DOC_KIND WHERE DK_GRP=:P1"), {group}).toInt();
        };
        contractKind = kindOf(1);
        docKind = kindOf(2);
        origin = kindOf(4);
        contact = ++nextKey;
        insert(QStringLiteral("MY_FIRM_CONTACT"),
               {QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_CONTACT")},
               {contact, 101, QStringLiteral("Петренко")});
        category = addCategory(QStringLiteral("Канцтовари"));
        // Commits the rows and keeps the transaction open, so that they are in place before an
        // editor is opened.
        td1->ReadTransaction().commitRetaining();
    }

    // Goes through EditCurrentRow before every write, so callers can set fields in any order
    // without preparing the row themselves.
    static void set(TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }

    // A new document of the editor with its counterparty, its template and whatever else it
    // needs to be saved; not shown.
    template <class Form>
    std::unique_ptr<TPurchaseDocForm> make(const QList<std::pair<const char*, QVariant>>& values)
    {
        // The names in values come without the table's prefix, so one helper serves every editor:
        // for the incoming invoice Col turns CAT_ID into SIN_CAT_ID. They are written in the order
        // listed.
        std::unique_ptr<TPurchaseDocForm> form = newDocument<Form>(firmA);
        for (const auto& [field, v] : values) set(*form, form->Col(field), v);
        return form;
    }

    // A stored incoming invoice whose one line comes to 1200 (1000 and 200 VAT).
    int invoice()
    {
        const int key = addDocument(QStringLiteral("SCHETIN"), QStringLiteral("SIN_"),
                                    {QStringLiteral("SIN_DDATE"), QStringLiteral("SIN_F_ID"), QStringLiteral("SIN_TYPE"),
                                     QStringLiteral("SIN_IS_DELETED"), QStringLiteral("SIN_IS_TEMPLATE"),
                                     QStringLiteral("SIN_CAT_ID"), QStringLiteral("SIN_KURS"), QStringLiteral("SIN_TOTAL")},
                                    {QDate(2025, 2, 3), firmA, QStringLiteral("Рах."), 0, 0, category, 1, 1200});
        // The line's amounts are stored as given, not calculated: 1000 net and 200 VAT make the
        // 1200 that SIN_TOTAL above holds. Keep the three in step, because the attached cases
        // compare a document's total with the sum of these lines.
        addLine(QStringLiteral("SCHETIN"), key, goods, 10,
                {QStringLiteral("TT_TOTAL"), QStringLiteral("TT_TOTAL_NET"), QStringLiteral("TT_VAT"),
                 QStringLiteral("TT_NR"), QStringLiteral("TT_RNAME")},
                {1200, 1000, 200, 0, QStringLiteral("Папір офісний")});
        td1->ReadTransaction().commitRetaining();
        return key;
    }

    QVariant stored(const TPurchaseDocForm& form, const QString& column)
    {
        // Reads the database row and not the form, so it is meaningful once a save has given the
        // form its WrittenKey.
        return docValue(form.Table(), form.Col("KEY_ID"), form.WrittenKey(), column);
    }

    int contractKind = 0, docKind = 0, origin = 0, contact = 0, category = 0;
};

TEST_F(PurchaseComputedBoxesTest, EveryBoxShowingWhatTheDocumentComputesRefusesTypingAndTheSavedTotalIsTheLines)
{
    // Tells where the total comes from: Own means goods lines kept under the document itself,
    // Attached means the lines of an incoming invoice added to it.
    enum class Lines { Own, Attached };
    struct Case {
        const char* editor;
        // A function and not a ready form, so that each editor is opened in its own turn and
        // destroyed before the next one.
        std::function<std::unique_ptr<TPurchaseDocForm>()> make;
        QStringList boxes;
        Lines lines = Lines::Own;
    };
    const QDateTime contractDate(QDate(2025, 1, 10), QTime(0, 0));
    const QList<Case> cases{
        {"вхідний рахунок", [&] { return make<purchase::TSchetInForm>({{"CAT_ID", category}}); },
         {QStringLiteral("TotalDBE"), QStringLiteral("TovarListDBMemo")}},
        {"прибуткова накладна", [&] { return make<purchase::TPrihodInForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"вхідний акт", [&] { return make<purchase::TActInForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"вхідна податкова",
         [&] {
             // DOC_TYPE and DOG_KIND stand after their keys in this list, so the text given here
             // is the last one written, whatever choosing the key has filled in.
             return make<purchase::TNalogInForm>({{"TERMS", QStringLiteral("Оплата з поточного рахунку")},
                                                  {"DOC_KIND_ID", docKind},
                                                  {"DOC_TYPE", QStringLiteral("ПН")},
                                                  {"DOG_KIND_ID", contractKind},
                                                  {"DOG_KIND", QStringLiteral("Договір поставки")},
                                                  {"DOG_NUMBER", QStringLiteral("Д-1")},
                                                  {"DOG_DDATE", contractDate},
                                                  {"ORIG_ID", origin}});
         },
         {QStringLiteral("TotalDBE"), QStringLiteral("DateSellDBE"), QStringLiteral("DateReceivedDBE")}},
        {"ввід залишків", [&] { return make<purchase::TOstatInForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"акт списання", [&] { return make<purchase::TActSpisForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"авансовий звіт", [&] { return make<purchase::TAvansForm>({{"MF_CONTACT_ID", contact}}); },
         {QStringLiteral("TotalDBE"), QStringLiteral("SpentTotalDBEdit")}, Lines::Attached},
        {"оплата", [&] { return make<purchase::TOplataForm>({}); },
         {QStringLiteral("TotalDBE"), QStringLiteral("PaidDBEdit"), QStringLiteral("SNameDBMemo"),
          QStringLiteral("LNameDBMemo")},
         Lines::Attached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        std::unique_ptr<TPurchaseDocForm> form = c.make();
        form->show();
        int attached = 0;
        if (c.lines == Lines::Own) {
            // 10 pieces at 100 are 1000 net; with 20 % VAT the total is the 1200 expected at the
            // end.
            addLine(*form, goods, 10, 100);
        } else {
            attached = invoice();
            // AddSchetIns is called on the concrete editor. The static_cast in the else branch
            // holds because the two Attached cases are exactly these two classes; another attached
            // editor needs a branch of its own.
            if (auto* avans = qobject_cast<purchase::TAvansForm*>(form.get()))
                avans->AddSchetIns(QString::number(attached));
            else
                static_cast<purchase::TOplataForm&>(*form).AddSchetIns(QString::number(attached));
        }
        data::MemDataSet& h = *form->Header();
        // The values before any typing, in the order of c.boxes. The same index pairs them with
        // the boxes again after the save.
        QList<QVariant> computed;
        for (const QString& name : c.boxes) {
            SCOPED_TRACE(name.toStdString());
            const testsupport::BoundBox box = testsupport::boundBox(*form, name);
            ASSERT_TRUE(box.widget);
            computed << h.value(box.field);
            testsupport::typeInto(box, testsupport::typedTextFor(h, box.field));
            form->Session()->HasChanges();   // what was typed goes into the row, as on saving
            EXPECT_TRUE(box.readOnly());
            // The flag alone does not prove that typing had no effect, so the row's value is
            // compared with the one read just before typing.
            EXPECT_TRUE(testsupport::sameFieldValue(h.value(box.field), computed.last())) << h.asString(box.field).toStdString();
        }
        messages->clear();
        ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        // The stored columns are compared with the values from before the typing, so a typed text
        // that slipped in during the save would show here.
        for (int i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(c.boxes[i].toStdString());
            const QString field = testsupport::boundBox(*form, c.boxes[i]).field;
            EXPECT_TRUE(testsupport::sameFieldValue(stored(*form, field), computed[i])) << stored(*form, field).toString().toStdString();
        }
        // DOC_TOVAR names the owner of a line by table and key. Own lines are under the saved
        // document, attached ones stay under the invoice in SCHETIN.
        const QString linesOf = c.lines == Lines::Own ? form->Table() : QStringLiteral("SCHETIN");
        const int linesKey = c.lines == Lines::Own ? form->WrittenKey() : attached;
        const double lines =
            value(QStringLiteral("SELECT SUM(TT_TOTAL) FROM DOC_TOVAR WHERE TT_DOC_TABLE=:P1 AND TT_DOC_ID=:P2"),
                  {linesOf, linesKey})
                .toDouble();
        // The fixed 1200 is checked beside the sum of the lines, because a total of 0 with no
        // lines found would satisfy the second check by itself.
        EXPECT_DOUBLE_EQ(stored(*form, form->Col("TOTAL")).toDouble(), 1200);
        EXPECT_DOUBLE_EQ(stored(*form, form->Col("TOTAL")).toDouble(), lines);
    }
}

TEST_F(PurchaseComputedBoxesTest, TheAmountOfACashOrderAndABankStatementEntryIsStoredAsTyped)
{
    // No list of boxes and no lines here: these editors get nothing but the typed amount, so a
    // stored 500 can come from nowhere else.
    struct Case {
        const char* editor;
        std::function<std::unique_ptr<TPurchaseDocForm>()> make;
    };
    const QList<Case> cases{
        {"прибутковий касовий", [&] { return make<purchase::TKasInForm>({}); }},
        {"видатковий касовий", [&] { return make<purchase::TKasOutForm>({}); }},
        {"виписка", [&] { return make<purchase::TVypiskaForm>({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        std::unique_ptr<TPurchaseDocForm> form = c.make();
        form->show();
        auto* total = form->findChild<TDBEdit*>(QStringLiteral("TotalDBE"));
        ASSERT_TRUE(total);
        EXPECT_FALSE(total->isReadOnly());
        // The amount goes in through the keyboard path and not through setValue, and Tab then
        // leaves the box as a user would before saving.
        testsupport::retypeText(total, QStringLiteral("500"));
        testsupport::pressKey(total, Qt::Key_Tab);
        messages->clear();
        ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        EXPECT_DOUBLE_EQ(stored(*form, form->Col("TOTAL")).toDouble(), 500);
    }
}

} // namespace
