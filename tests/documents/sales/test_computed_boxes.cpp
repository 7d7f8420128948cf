// The boxes of the sales editors that show what the document computes (its total and what
// the goods lines or the editor's own actions make) over a real database: each refuses
// typing, and the saved document holds what it computed, its total what its lines come to.
#include "SalesDocsFixture.h"

#include "core/data/TableDict.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/dov/DovForm.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/offer/OfferForm.h"
#include "documents/sales/returns/VozvratForms.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"

#include <QDateTime>
#include <functional>

using sales::TSalesDocForm;

namespace {

// Builds the sales editors with their required fields filled in, types into their computed boxes,
// saves, and compares the stored columns with what the row held before the typing. The set-up adds
// the templates, types and employee those editors ask for, make turns them into an unsaved
// document, and linesTotal gives an independent sum of the goods lines to hold the saved total
// against.
class ComputedBoxesTest : public testsupport::SalesDocsTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first: the steps after it work through td1, nextKey and the base's
        // insert helpers.
        SalesDocsTest::SetUp();
        // The table name is the key under which make later finds the template; the lower-cased
        // name goes to addPrintTemplate, "ACT" as "act".
        for (const char* table : {"ACT", "VOZVRATC", "VOZVRATP", "DOV", "FORMA", "OFFER"}) {
            const QString t = QString::fromLatin1(table);
            templates.insert(t, addPrintTemplate(t, t.toLower()));
        }
        // A failed ASSERT in SetUp makes the framework skip the test body, so no editor is opened
        // without its types.
        for (const char* category : {"FormaType", "FormaState", "OfferType", "OfferState"})
            ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(category), 1));
        employee = ++nextKey;
        insert(QStringLiteral("MY_FIRM_CONTACT"),
               {QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_CONTACT")},
               {employee, 101, QStringLiteral("Петренко П.П.")});
        // MAX over no rows is null, which toInt turns into 0, so contractKind is 0 if the group
        // has no kinds.
        contractKind = value(QStringLiteral("SELECT MAX(DK_KEY_ID) FROM DOC_KIND WHERE DK_GRP=1")).toInt();
        // The commit lets other transactions see the rows, and its retaining form keeps this
        // transaction open for further reads.
        td1->ReadTransaction().commitRetaining();
    }

    // A new document of the editor, with its counterparty, its template and whatever else
    // it needs to be saved; not shown.
    template <class Form>
    std::unique_ptr<TSalesDocForm> make(const QList<std::pair<const char*, QVariant>>& values)
    {
        // Opening with a null query and key 0 comes before InitNewDocument. Col turns a short name
        // such as F_ID into the column of the editor's own table, so the same code serves them
        // all. The checks are EXPECT because ASSERT cannot be used in a function that returns a
        // value.
        auto form = std::make_unique<Form>();
        form->OpenDocument(nullptr, 0, settings);
        EXPECT_TRUE(form->InitNewDocument(true));
        const QString table = QString::fromLatin1(form->Kind().table);
        set(*form, form->Col("F_ID"), firmA);
        set(*form, form->Col("SHABLON_ID"), table == QLatin1String("SCHET") ? templateKey : templateOf(table));
        // The caller's values go in last and in their listed order, so they override what the
        // initialisation and the counterparty filled in.
        for (const auto& [field, v] : values) set(*form, form->Col(field), v);
        return form;
    }

    double linesTotal(const QString& table, int key)
    {
        // Lines are picked by table and key together, since documents of different tables may
        // share a key. Without lines the sum is null and comes back as 0.
        return value(QStringLiteral("SELECT SUM(TT_TOTAL) FROM DOC_TOVAR WHERE TT_DOC_TABLE=:P1 AND TT_DOC_ID=:P2"),
                     {table, key})
            .toDouble();
    }

    int employee = 0;
    int contractKind = 0;
};

TEST_F(ComputedBoxesTest, EveryBoxShowingWhatTheDocumentComputesRefusesTypingAndTheSavedTotalIsTheLines)
{
    struct Case {
        const char* editor;
        // A function rather than a ready form: the editor is built inside the loop, under its own
        // trace, and destroyed before the next one.
        std::function<std::unique_ptr<TSalesDocForm>()> make;
        QStringList boxes;
        bool lines = true;   // the document has goods lines, and its total is what they come to
    };
    const QDateTime contractDate(QDate(2025, 1, 10), QTime(0, 0));
    const QList<Case> cases{
        {"рахунок", [&] { return make<sales::TSchetForm>({}); }, {QStringLiteral("TotalDBE"), QStringLiteral("ValidDateDBE")}},
        {"акт", [&] { return make<sales::TActForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"видаткова", [&] { return make<sales::TRashodForm>({}); },
         {QStringLiteral("TotalDBE"), QStringLiteral("DovDateDBEdit")}},
        {"податкова",
         [&] {
             return make<sales::TNalogForm>({{"DOC_KIND_ID", -201},
                                             {"DOG_KIND_ID", contractKind},
                                             {"DOG_NUMBER", QStringLiteral("Д-1")},
                                             {"DOG_DDATE", contractDate}});
         },
         {QStringLiteral("TotalDBE"), QStringLiteral("TaraDBEdit"), QStringLiteral("TransportDBEdit")}},
        {"договір", [&] { return make<sales::TDogForm>({{"SUM1", 1000}}); },
         {QStringLiteral("TotalDBE"), QStringLiteral("Sum2DBE"), QStringLiteral("Kurs1DBE"), QStringLiteral("Kurs2DBE"),
          QStringLiteral("Date1DBEdit"), QStringLiteral("Date2DBEdit"), QStringLiteral("P1N_DBE"),
          QStringLiteral("P5N_DBE")}},
        {"довіреність", [&] { return make<sales::TDovForm>({{"MF_CONTACT_ID", employee}}); }, {QStringLiteral("TotalDBE")}},
        {"форма", [&] { return make<sales::TFormaForm>({{"NUMBER", QStringLiteral("Ф-1")}}); }, {QStringLiteral("TotalDBE")}},
        {"повернення від клієнта", [&] { return make<sales::TVozvratCForm>({}); }, {QStringLiteral("TotalDBE")}},
        {"повернення постачальнику", [&] { return make<sales::TVozvratPForm>({{"NUMBER", QStringLiteral("77-П")}}); },
         {QStringLiteral("TotalDBE")}},
        {"пропозиція", [&] { return make<sales::TOfferForm>({{"IMPORTANCE", 50}}); }, {QStringLiteral("ResultDBMemo")},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        std::unique_ptr<TSalesDocForm> form = c.make();
        form->show();
        // The line goes in before the boxes are read, so the remembered total already counts it:
        // 10 × 100 plus 20 % VAT is 1200.
        if (c.lines) addGoodsLine(*form, goods, 10, 100);
        data::MemDataSet& h = *form->Header();
        QList<QVariant> computed;
        for (const QString& name : c.boxes) {
            SCOPED_TRACE(name.toStdString());
            const testsupport::BoundBox box = testsupport::boundBox(*form, name);
            ASSERT_TRUE(box.widget);
            // The value is taken before the typing; taken after it, the comparison below would
            // hold even if the typed text had got through.
            computed << h.value(box.field);
            testsupport::typeInto(box, testsupport::typedTextFor(h, box.field));
            form->Session()->HasChanges();   // what was typed goes into the row, as on saving
            EXPECT_TRUE(box.readOnly());
            // The value is checked besides the read-only flag, because a box could report itself
            // read-only and still pass text on to the row.
            EXPECT_TRUE(testsupport::sameFieldValue(h.value(box.field), computed.last())) << h.asString(box.field).toStdString();
        }
        // Earlier messages are dropped so that a failed save prints its own.
        messages->clear();
        ASSERT_TRUE(save(*form)) << messages->texts().join(QStringLiteral("\n")).toStdString();
        const QString table = QString::fromLatin1(form->Kind().table);
        const int key = form->WrittenKey();
        // computed runs parallel to c.boxes, one value per box in the same order; the ASSERT on
        // the widget above leaves the test before a gap could arise.
        for (int i = 0; i < c.boxes.size(); ++i) {
            SCOPED_TRACE(c.boxes[i].toStdString());
            const QString field = testsupport::boundBox(*form, c.boxes[i]).field;
            EXPECT_TRUE(testsupport::sameFieldValue(column(table, field, key), computed[i])) << column(table, field, key).toString().toStdString();
        }
        if (c.lines) {
            // The fixed 1200 catches a total and lines that are wrong together, which the
            // comparison with linesTotal alone would let pass.
            EXPECT_DOUBLE_EQ(column(table, form->Col("TOTAL"), key).toDouble(), 1200);
            EXPECT_DOUBLE_EQ(column(table, form->Col("TOTAL"), key).toDouble(), linesTotal(table, key));
        }
    }
}

} // namespace
