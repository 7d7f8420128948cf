// Two users edit one purchase document; the one who opened it first saves last and answers
// "Так" to the question about the other's change. Whatever the other did to its lines
// (changed one, added one, removed one) — for an advance report or a payment, to its
// attached invoices — the stored header's totals, VAT and the figures it takes from the
// lines are those of the lines as stored, his and the other's, each line stored once, and
// the editor shows those lines. A rate the first user changed reaches the other's lines
// too. Every goods kind and both kinds with attached invoices, embedded and on the test
// server.
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "directories/Registration.h"
#include "documents/purchase/Registration.h"
#include "documents/purchase/actin/ActInForm.h"
#include "documents/purchase/attach/AttachedSchetIns.h"
#include "documents/purchase/avans/AvansForm.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/nalogin/NalogInForm.h"
#include "documents/purchase/oplata/OplataForm.h"
#include "documents/purchase/prihodin/PrihodInForm.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/purchase/stock/StockEntryForm.h"
#include "framework/Registration.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/TestDb.h"
#include "support/UsersOfOneDatabase.h"

#include <QDate>
#include <QDialog>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

using purchase::TPurchaseDocForm;
using testsupport::DatabaseUser;

// These keys are written out again as literals in the INSERT statements of preparePurchaseDatabase
// (500, 1, 2), so a change here needs the same change there.
constexpr int kSupplier = 500;
constexpr int kPaper = 1;     // 10,00 a unit, 20 % VAT
constexpr int kRepair = 2;    // a service, 10,00
constexpr int kCategory = 1;
constexpr int kContact = 1;
// A table added here also needs a branch in formOf, whose result is used without a null check. A
// place in the list fixes the table's template key, and both the templates and the races are made
// by walking the list.
const char* const kTables[] = {"SCHETIN", "PRIHODIN", "ACTIN", "NALOGIN", "OSTATIN", "ACTSPIS", "AVANS", "OPLATA"};

// The key is 10 plus the table's place in kTables: SCHETIN gets 10, OPLATA at index 7 gets 17. The
// same function serves the inserted SHABLON rows and the documents' headers, which keeps the two
// in step. A table outside the list gives 0, a key for which no template is inserted.
int templateOf(const QString& table)
{
    for (int i = 0; i < int(std::size(kTables)); ++i)
        if (table == QLatin1String(kTables[i])) return 10 + i;
    return 0;
}

// Fills the database with one firm's reference data under fixed keys, so that saveNew can fill the
// required columns without looking anything up. The test functions call it before they build the
// UsersProgram and the two users.
void preparePurchaseDatabase(const QString& database)
{
    testsupport::PrepareDatabase(database, [](TD1& session) {
        testsupport::AddPeriodsAndOwnFirms(session);
        // Each statement goes through the session's write transaction, one at a time and in the
        // order of the list.
        const auto exec = [&](const QString& sql) { session.Database().executeImmediate(session.WriteTransaction(), sql); };
        // The UPDATE has no WHERE and so reaches every own firm; the bank, the contact and the
        // goods are then tied to firm 101. With M_VAT_VAL=20 and a price of 10, a unit comes to 12
        // with VAT, the figure behind the expected totals below.
        for (const char* sql :
             {"UPDATE MY_FIRM SET M_LNAME='Альфа', M_CODE='12345678', M_VAT_VAL=20, M_NR_VAL=0, M_VAT_RATE='+', "
              "M_TOVAR_CURRENCY='UAH'",
              "INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_SNAME, MFB_CURRENCY, MFB_MAIN_BANK) "
              "VALUES (1, 101, 'Основний', 'UAH', -1)",
              "INSERT INTO MY_FIRM_CONTACT (MFC_KEY_ID, MFC_MF_ID, MFC_CONTACT, MFC_POSITION) "
              "VALUES (1, 101, 'Петренко', 'Касир')",
              "INSERT INTO FIRM (F_KEY_ID, F_SNAME, F_LNAME, F_IS_DELETED, F_PRICEID) VALUES (500, 'Постачальник', "
              "'Постачальник', 0, 1)",
              "INSERT INTO TOVAR_CAT (TC_KEY_ID, TC_PERIOD_ID, TC_SNAME) VALUES (1, 1, 'Канцтовари')",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_RNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, "
              "TV_KIND, TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (1, 'Папір', 'Папір', 'Папір', 10, 1, "
              "1, 101, 'tovar', 'пач.', 'UAH', 0, 0)",
              "INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LNAME, TV_RNAME, TV_PRICE1, TV_FACTOR, TV_PERIOD_ID, TV_MF_ID, "
              "TV_KIND, TV_UNIT, TV_CURRENCY, TV_IS_DELETED, TV_IS_ZAKAZ) VALUES (2, 'Ремонт', 'Ремонт', 'Ремонт', 10, "
              "1, 1, 101, 'service', 'посл.', 'UAH', 0, 0)",
              // What a received tax invoice chooses from: a contract kind, a document type,
              // the place of the original.
              "INSERT INTO DOC_KIND (DK_KEY_ID, DK_GRP, DK_SNAME, DK_LNAME, DK_CODE) "
              "VALUES (31, 1, 'Постачання', 'Договір поставки', '')",
              "INSERT INTO DOC_KIND (DK_KEY_ID, DK_GRP, DK_SNAME, DK_LNAME, DK_CODE) "
              "VALUES (33, 3, 'ПНП', 'Податкова накладна', '')",
              "INSERT INTO DOC_KIND (DK_KEY_ID, DK_GRP, DK_SNAME, DK_LNAME, DK_CODE) "
              "VALUES (34, 4, 'Оригінал', 'Оригінал у покупця', '1')"})
            exec(QString::fromUtf8(sql));
        // One template for each purchase table, under the key templateOf gives. Kind and name are
        // both the table's caption, so the caption is what ties a template to its document kind
        // here.
        for (const char* table : kTables) {
            const QString t = QString::fromLatin1(table);
            session.InsertRecord(QStringLiteral("SHABLON"),
                                 {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_PERIOD_ID"),
                                  QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"), QStringLiteral("SH_IS_DEF"),
                                  QStringLiteral("SH_IS_DELETED")},
                                 {templateOf(t), 101, 1, core::TableCaption(t), core::TableCaption(t), 0, 0}, false);
        }
        testsupport::AddUsers(session);
    });
}

// Makes a bare editor with no document in it; the caller still has to call OpenDocument. An
// unknown table gives nullptr, which saveNew and open don't check for.
std::unique_ptr<TPurchaseDocForm> formOf(const QString& table)
{
    if (table == QLatin1String("SCHETIN")) return std::make_unique<purchase::TSchetInForm>();
    if (table == QLatin1String("PRIHODIN")) return std::make_unique<purchase::TPrihodInForm>();
    if (table == QLatin1String("ACTIN")) return std::make_unique<purchase::TActInForm>();
    if (table == QLatin1String("NALOGIN")) return std::make_unique<purchase::TNalogInForm>();
    if (table == QLatin1String("OSTATIN")) return std::make_unique<purchase::TOstatInForm>();
    if (table == QLatin1String("ACTSPIS")) return std::make_unique<purchase::TActSpisForm>();
    if (table == QLatin1String("AVANS")) return std::make_unique<purchase::TAvansForm>();
    if (table == QLatin1String("OPLATA")) return std::make_unique<purchase::TOplataForm>();
    return nullptr;
}

// Only the advance report and the payment editors have attachments. For the other kinds the answer
// is nullptr, and saveNew uses that to choose between attaching invoices and adding goods lines.
// The other callers dereference the result, so they must hold a form of one of those two kinds.
purchase::AttachedSchetIns* attachmentsOf(TPurchaseDocForm& form)
{
    if (auto* avans = qobject_cast<purchase::TAvansForm*>(&form)) return avans->Attachments();
    if (auto* payment = qobject_cast<purchase::TOplataForm*>(&form)) return payment->Attachments();
    return nullptr;
}

// Puts the header's current row into editing before the value is set, and doesn't post it: the row
// is left in editing for the next set or for the save.
void set(TPurchaseDocForm& form, const QString& field, const QVariant& value)
{
    purchase::EditCurrentRow(*form.Header());
    form.Header()->setValue(field, value);
}

// The quantity of the goods line at place line (the editor's order: by name, then key).
void setQuantity(TPurchaseDocForm& form, int line, double quantity)
{
    data::MemDataSet& goods = *form.Goods();
    goods.setRecNo(line);
    goods.edit();
    goods.setValue(QStringLiteral("TT_NUMBER"), quantity);
    goods.post();
    form.CalcTotals();   // as the goods panel does after every change of the lines
}

// Leaves the cursor on the row it finds, and that is the point of the call: EditSchetIn and Minus
// are called right after it without a key and work on the current row. When it returns false the
// cursor has run past the end, so callers assert the result before going on.
bool moveToInvoice(purchase::AttachedSchetIns& attachments, int invoice)
{
    data::MemDataSet& attached = *attachments.Attached();
    for (attached.first(); !attached.eof(); attached.next())
        if (attached.asInteger(QStringLiteral("SIN_KEY_ID")) == invoice) return true;
    return false;
}

// One of the users working in the same UsersProgram. The methods that make or open a document call
// activate() first, while addLine and changeAttachedInvoice rely on the caller having made this
// user the active one.
class PurchaseUser : public DatabaseUser {
public:
    using DatabaseUser::DatabaseUser;

    // A new document of table as its editor makes it, with its required columns, a line of
    // paper of each quantity (goods kinds) or the invoices attached (the others), saved: its
    // key, or 0 and what the user was told.
    int saveNew(const QString& table, const QList<double>& quantities, const QString& invoices, QString& told)
    {
        activate();
        // The recorder is shared by the users, so it is emptied here for told to hold just what
        // this document's making and saving said.
        program().messages().clear();
        std::unique_ptr<TPurchaseDocForm> form = formOf(table);
        // Key 0 opens the editor without a stored document; InitNewDocument then fills in the new
        // one. The header fields are set after it, so they lie over its defaults.
        form->OpenDocument(nullptr, 0, settings());
        form->InitNewDocument(true);
        form->show();
        data::MemDataSet& h = *form->Header();
        // Not every kind need have a supplier column in its header, so the field is looked for
        // before it is set.
        if (h.hasField(form->Col("F_ID"))) set(*form, form->Col("F_ID"), kSupplier);
        set(*form, form->Col("SHABLON_ID"), templateOf(table));
        // Kinds without numbering of their own get П-1, П-2 and so on. The counter belongs to the
        // user and isn't reset between documents, so one user's numbers don't repeat within a
        // test.
        if (form->Kind().numbering == purchase::PurchaseNumbering::None)
            set(*form, form->Col("NUMBER"), QStringLiteral("П-%1").arg(++m_numbers));
        if (table == QLatin1String("SCHETIN")) set(*form, QStringLiteral("SIN_CAT_ID"), kCategory);
        if (table == QLatin1String("AVANS")) set(*form, QStringLiteral("AV_MF_CONTACT_ID"), kContact);
        // The kind, contract and original keys 33, 31 and 34 are the DOC_KIND rows of
        // preparePurchaseDatabase.
        if (table == QLatin1String("NALOGIN")) {
            set(*form, QStringLiteral("NIN_TERMS"), QStringLiteral("Оплата з поточного рахунку"));
            set(*form, QStringLiteral("NIN_DOC_KIND_ID"), 33);
            set(*form, QStringLiteral("NIN_DOG_KIND_ID"), 31);
            set(*form, QStringLiteral("NIN_DOG_NUMBER"), QStringLiteral("Д-1"));
            set(*form, QStringLiteral("NIN_DOG_DDATE"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
            set(*form, QStringLiteral("NIN_ORIG_ID"), 34);
        }
        // Just one of the two arguments is used: the attached kinds ignore quantities, the goods
        // kinds ignore invoices. That lets a caller pass both for any table. The invoices are
        // their keys joined by commas.
        if (purchase::AttachedSchetIns* attachments = attachmentsOf(*form))
            attachments->AddSchetIns(invoices);
        else
            for (const double quantity : quantities) addLine(*form, kPaper, quantity);
        form->SaveBtnClick();
        told = program().messages().texts().join(u'\n');
        // A refused save leaves the dialog's result other than Accepted and gives 0, so callers
        // test for a key above 0 and print told when it fails.
        return form->result() == QDialog::Accepted ? form->WrittenKey() : 0;
    }
    // The editor of a stored document, shown.
    std::unique_ptr<TPurchaseDocForm> open(const QString& table, int key)
    {
        // The user is made active before the form is created and loaded, so after opening
        // documents for both users the last one opened belongs to the active user. Going back to
        // the other's form needs activate() again.
        activate();
        std::unique_ptr<TPurchaseDocForm> form = formOf(table);
        form->OpenDocument(nullptr, key, settings());
        form->show();
        return form;
    }
    // A goods line at 10,00 as the goods picker adds it.
    void addLine(TPurchaseDocForm& form, int goods, double quantity)
    {
        // The goods row is read through this user's own session and must exist: AddGoodsLine takes
        // the line's data from the query's current row, and there is no check for an empty result.
        auto q = session().NewQuery();
        q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), goods);
        q->open();
        TD1::AddGoodsLine(*q, *form.Goods(), quantity, 10, 10, 0, QStringLiteral("UAH"));
        // The line goes straight into the goods set, not through the panel, so the totals have to
        // be counted here for the header to follow it.
        form.CalcTotals();
    }
    // The attached invoice opened from the document's list ("Редагувати"), its line set to
    // quantity and saved there; the document then shows it as saved.
    void changeAttachedInvoice(TPurchaseDocForm& form, int invoice, double quantity)
    {
        // EditSchetIn opens the invoice editor as a modal dialog, which would wait for a person.
        // The runner set below is called in its place: it does the edit, presses save and hands
        // the result back as the dialog's own.
        purchase::AttachedSchetIns& attachments = *attachmentsOf(form);
        ASSERT_TRUE(moveToInvoice(attachments, invoice));
        bool saved = false;
        core::setModalRunner([&](QDialog& dialog) {
            auto* editor = qobject_cast<purchase::TSchetInForm*>(&dialog);
            // A dialog other than the invoice editor is turned down and saved stays false, so the
            // assertion at the end fails instead of the edit being taken as done.
            if (!editor) return int(QDialog::Rejected);
            setQuantity(*editor, 0, quantity);
            editor->SaveBtnClick();
            saved = editor->result() == QDialog::Accepted;
            return editor->result();
        });
        attachments.EditSchetIn();
        // The runner above holds references to locals of this method, so it must be replaced
        // before the method returns. The one put in its place captures nothing and rejects
        // whatever dialog comes.
        core::setModalRunner([](QDialog&) { return int(QDialog::Rejected); });
        ASSERT_TRUE(saved) << program().messages().texts().join(u'\n').toStdString();
    }

private:
    int m_numbers = 0;
};

// What storedLines adds up from the database, to be held against the stored header and the editor.
struct Stored {
    QList<double> quantities;   // line by line (attached invoices: by invoice)
    double total = 0, net = 0, vat = 0;
    // One entry is added for each joined goods line, so this is a list of invoices only while each
    // has a single line, as here. An invoice attached twice would show up twice, and the
    // comparison with the expected lists would fail.
    QList<int> invoices;        // the attached invoices, by key
};

// Reads a document's lines past any editor: its own DOC_TOVAR rows or, when attached is true, the
// rows of the invoices linked to it in TBL_SLAVE. The sums are made here from the rows and owe
// nothing to the header they are compared with.
Stored storedLines(TD1& s, const QString& table, int key, bool attached)
{
    // headerValue has no such commit of its own. The tests call storedLines first and read the
    // header through the same session after it, and that order should be kept.
    s.ReadTransaction().commitRetaining();
    auto q = s.NewQuery();
    // The first four columns are the same in both queries, so one loop reads either; the invoice
    // key is a fifth, read only for attached. Ordering by key puts a line added later at the end,
    // which is where the expected lists have the other user's 3, as in {1, 7, 1, 3}.
    q->setSql(attached ? QStringLiteral("SELECT T.TT_NUMBER, T.TT_TOTAL, T.TT_TOTAL_NET, T.TT_VAT, S.SIN_KEY_ID "
                                        "FROM TBL_SLAVE TS JOIN SCHETIN S ON S.SIN_KEY_ID=TS.TS_SLAVE_ID "
                                        "JOIN DOC_TOVAR T ON T.TT_DOC_TABLE='SCHETIN' AND T.TT_DOC_ID=S.SIN_KEY_ID "
                                        "WHERE TS.TS_MASTER_TABLE=:T AND TS.TS_MASTER_ID=:K AND "
                                        "TS.TS_SLAVE_TABLE='SCHETIN' ORDER BY S.SIN_KEY_ID, T.TT_KEY_ID")
                       : QStringLiteral("SELECT TT_NUMBER, TT_TOTAL, TT_TOTAL_NET, TT_VAT FROM DOC_TOVAR "
                                        "WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:K ORDER BY TT_KEY_ID"));
    q->setParam(QStringLiteral("T"), table);
    q->setParam(QStringLiteral("K"), key);
    q->open();
    Stored stored;
    for (; !q->eof(); q->next()) {
        stored.quantities << q->field(0).asFloat();
        stored.total += q->field(1).asFloat();
        stored.net += q->field(2).asFloat();
        stored.vat += q->field(3).asFloat();
        if (attached) stored.invoices << q->field(4).asInteger();
    }
    return stored;
}

// Column names are put together from the kind's prefix: for SCHETIN, KEY_ID becomes SIN_KEY_ID.
// The row must exist, since the field is read without a test for an empty result.
QVariant headerValue(TD1& s, const QString& table, const QString& prefix, int key, const char* column)
{
    auto q = s.NewQuery();
    q->setSql(QStringLiteral("SELECT ") + prefix + QLatin1String(column) + QStringLiteral(" FROM ") + table +
              QStringLiteral(" WHERE ") + prefix + QStringLiteral("KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    return q->field(0).asVariant();
}

// What the form's lines hold: quantities by line key (goods) or the invoices attached.
QList<double> shownQuantities(const data::MemDataSet& goods)
{
    QList<std::pair<int, double>> lines;
    for (int r = 0; r < goods.recordCount(); ++r)
        lines << std::pair{goods.value(r, goods.fieldIndex(QStringLiteral("TT_KEY_ID"))).toInt(),
                           goods.value(r, goods.fieldIndex(QStringLiteral("TT_NUMBER"))).toDouble()};
    // Pairs compare by their first member, the line key, so the quantities take no part in the
    // order while keys differ.
    std::sort(lines.begin(), lines.end());
    QList<double> quantities;
    for (const auto& [key, quantity] : lines) quantities << quantity;
    return quantities;
}

// Sorted by key like the attached query of storedLines. Duplicates are kept, so an invoice shown
// twice makes the lists differ.
QList<int> shownInvoices(const data::MemDataSet& attached)
{
    QList<int> invoices;
    for (int r = 0; r < attached.recordCount(); ++r)
        invoices << attached.value(r, attached.fieldIndex(QStringLiteral("SIN_KEY_ID"))).toInt();
    std::sort(invoices.begin(), invoices.end());
    return invoices;
}

// The invoices of the attached kinds' races, each with one line of paper.
struct Invoices {
    // x, y and z are attached when the document is made, with quantity 1 each; v, with quantity 3,
    // is kept for the other user to attach. For the goods kinds all four stay 0.
    int x = 0, y = 0, z = 0, v = 0;
};

// One scenario: both users open the same document, theirs is applied and saved, then mine is
// applied in the editor opened before that save, and saved over it.
struct Race {
    const char* name;
    bool goodsKinds;       // for the kinds with their own goods lines, else those with attached invoices
    // What the other user does to the lines before he saves, and what this one does after.
    std::function<void(PurchaseUser&, TPurchaseDocForm&, const Invoices&)> theirs;
    // Gets no invoices, unlike theirs: this user's change is to a line by its place, or to the
    // header.
    std::function<void(PurchaseUser&, TPurchaseDocForm&)> mine;
    QList<double> stored;  // the quantities stored after both saves
    // 12 at the firm's 20 % on a price of 10, or 10 where the VAT is taken off. Multiplied by the
    // sum of stored it gives the expected total, which works because both goods cost the same.
    double unitGross;      // what a unit comes to with VAT
};

void twoUsersSavePurchaseDocuments(const QString& database)
{
    // The database is filled first, and the program is built before the users, who hold on to it;
    // as locals they are destroyed in the opposite order.
    preparePurchaseDatabase(database);
    testsupport::UsersProgram program([] {
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
        purchase::RegisterPurchaseDocuments();
    });
    testsupport::MessageRecorder& messages = program.messages();
    // The names matter below: the question must name Петро as the one who changed the record, and
    // the header must end up with Оксана as its user.
    PurchaseUser mine(program, database, testsupport::kFirstUser);       // Оксана
    PurchaseUser theirs(program, database, testsupport::kFirstUser + 1); // Петро

    // Place 1 is the second line. None of the other user's changes touches it, so a 7 there shows
    // this user's edit survived the merge.
    const auto mineChangesLine2 = [](PurchaseUser&, TPurchaseDocForm& form) { setQuantity(form, 1, 7); };
    // A change of the header only: what the lines come to is left as the editor last counted it.
    const auto mineChangesTheHeader = [](PurchaseUser&, TPurchaseDocForm& form) {
        // The 100 received makes the rest easy to follow: with lines of 5, 1 and 1 the report
        // comes to 84 and REST_TOTAL to 16.
        if (form.Table() == QLatin1String("AVANS")) set(form, QStringLiteral("AV_RECEIVED_SUM1"), 100.0);
        else set(form, form.Col("NOTES"), QStringLiteral("Оплачено частинами"));
    };
    // Each document starts as {1, 1, 1}. In the first race the other makes it {5, 1, 1} and this
    // user, still seeing the old lines, {1, 7, 1}; merged it is {5, 7, 1}, 13 units at 12 or 156.
    // Either user's lines alone would give another total, 84 or 108.
    const Race races[] = {
        {"the other changes a line", true,
         [](PurchaseUser&, TPurchaseDocForm& form, const Invoices&) { setQuantity(form, 0, 5); }, mineChangesLine2,
         {5, 7, 1}, 12},
        {"the other adds a line", true,
         [](PurchaseUser& user, TPurchaseDocForm& form, const Invoices&) { user.addLine(form, kRepair, 3); },
         mineChangesLine2, {1, 7, 1, 3}, 12},
        {"the other removes a line", true,
         [](PurchaseUser&, TPurchaseDocForm& form, const Invoices&) {
             // The third line, at place 2. Afterwards this user's editor still holds it, and {1,
             // 7} demands that his save doesn't bring it back.
             form.Goods()->setRecNo(2);
             form.Goods()->remove();
             form.CalcTotals();
         },
         mineChangesLine2, {1, 7}, 12},
        // This user's rate is the document's: the other's new line is stored at it too.
        {"the other adds a line, this one takes the VAT off", true,
         [](PurchaseUser& user, TPurchaseDocForm& form, const Invoices&) { user.addLine(form, kRepair, 3); },
         [](PurchaseUser&, TPurchaseDocForm& form) {
             set(form, form.Col("VAT_VAL"), 0.0);
             // Setting the rate alone doesn't recount through this helper, so the lines are
             // counted at 0 % here. The other's line was saved at 20 %, and the expected 60 for 6
             // units requires it to be recounted as well.
             form.CalcTotals();
         },
         {1, 1, 1, 3}, 10},
        {"the other changes an attached invoice's line", false,
         [](PurchaseUser& user, TPurchaseDocForm& form, const Invoices& i) { user.changeAttachedInvoice(form, i.x, 5); },
         mineChangesTheHeader, {5, 1, 1}, 12},
        {"the other attaches an invoice", false,
         [](PurchaseUser&, TPurchaseDocForm& form, const Invoices& i) {
             attachmentsOf(form)->AddSchetIns(QString::number(i.v));
         },
         mineChangesTheHeader, {1, 1, 1, 3}, 12},
        {"the other takes an invoice off", false,
         [](PurchaseUser&, TPurchaseDocForm& form, const Invoices& i) {
             purchase::AttachedSchetIns& attachments = *attachmentsOf(form);
             // Minus takes off the current row, so the cursor must stand on z first.
             ASSERT_TRUE(moveToInvoice(attachments, i.z));
             attachments.Minus();
         },
         mineChangesTheHeader, {1, 1}, 12},
    };
    for (const char* kind : kTables) {
        const QString table = QString::fromLatin1(kind);
        const QString prefix = QString::fromLatin1(purchase::PurchaseDocKindOf(table).prefix);
        const bool attached = purchase::PurchaseDocKindOf(table).totals == purchase::PurchaseTotals::Attached;
        for (const Race& race : races) {
            // Equal flags mean a mismatch: goodsKinds and attached both true is a goods race on a
            // kind with attachments, both false the reverse.
            if (race.goodsKinds == attached) continue;
            SCOPED_TRACE(std::string(kind) + ": " + race.name);
            QString told;
            Invoices invoices;
            if (attached) {
                // New invoices for every race, since one race changes an invoice's line and would
                // spoil the next one's quantities. They are saved in the order x, y, z, v, the
                // order in which the expected lists name them.
                for (auto [invoice, quantity] : {std::pair{&invoices.x, 1.0}, std::pair{&invoices.y, 1.0},
                                                 std::pair{&invoices.z, 1.0}, std::pair{&invoices.v, 3.0}}) {
                    *invoice = mine.saveNew(QStringLiteral("SCHETIN"), {quantity}, QString(), told);
                    ASSERT_GT(*invoice, 0) << told.toStdString();
                }
            }
            // Both arguments are given whatever the kind; for a goods kind the invoice text is
            // just 0,0,0 and isn't looked at.
            const int key = mine.saveNew(table, {1, 1, 1},
                                         QStringLiteral("%1,%2,%3").arg(invoices.x).arg(invoices.y).arg(invoices.z), told);
            ASSERT_GT(key, 0) << told.toStdString();

            // Both editors must be loaded before either saves. Opened after the other's save, this
            // one would already hold his lines and there would be nothing to merge.
            auto my = mine.open(table, key);
            auto their = theirs.open(table, key);
            // Three units at 12. This checks the starting point, so a wrong total after the saves
            // can't be blamed on how the document was made.
            EXPECT_DOUBLE_EQ(my->Header()->asFloat(my->Col("TOTAL")), 36);
            race.theirs(theirs, *their, invoices);
            messages.clear();
            their->SaveBtnClick();
            ASSERT_EQ(their->result(), QDialog::Accepted) << messages.texts().join(u'\n').toStdString();

            // The other user was the active one until now; the edit and the save of my have to run
            // as its own user.
            mine.activate();
            race.mine(mine, *my);
            messages.clear();
            // Yes is set for this one save and taken back right after it, so that it doesn't
            // answer questions in later documents.
            messages.answer(core::mrYes);
            my->SaveBtnClick();
            messages.answer(-1);
            // The whole list is compared: a missing question fails, and so does any further
            // message during the save.
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                                   "користувачем: Петро\r\nЗберегти все одно?")});
            ASSERT_EQ(my->result(), QDialog::Accepted);

            // The header is its lines as stored, each line once.
            TD1& s = mine.session();
            // Must come before the header is read, because storedLines commits the read
            // transaction that both use.
            const Stored stored = storedLines(s, table, key, attached);
            EXPECT_EQ(stored.quantities, race.stored);
            double units = 0;
            for (const double n : race.stored) units += n;
            const auto header = [&](const char* column) { return headerValue(s, table, prefix, key, column); };
            // Two separate checks of one figure. The first holds it to the total worked out from
            // the race, the second to the sum of the rows; a header and lines that agree but are
            // both wrong pass only the second.
            EXPECT_DOUBLE_EQ(header("TOTAL").toDouble(), race.unitGross * units);
            EXPECT_DOUBLE_EQ(header("TOTAL").toDouble(), stored.total);
            EXPECT_DOUBLE_EQ(header("TOTAL_NET").toDouble(), stored.net);
            EXPECT_DOUBLE_EQ(header("VAT").toDouble(), stored.vat);
            EXPECT_EQ(header("USERNAME").toString(), QStringLiteral("Оксана"));
            // What the header takes from the lines besides.
            if (table == QLatin1String("AVANS")) {
                EXPECT_DOUBLE_EQ(header("SPENT_TOTAL").toDouble(), stored.total);
                EXPECT_DOUBLE_EQ(header("REST_TOTAL").toDouble(), 100 - stored.total);
            }
            if (table == QLatin1String("OPLATA")) {
                // The text has one part per invoice, parted by "; ". The count can be compared
                // with stored.invoices because each invoice here has one line.
                QStringList invoiceTexts = header("SNAME").toString().split(QStringLiteral("; "));
                EXPECT_EQ(invoiceTexts.size(), stored.invoices.size()) << header("SNAME").toString().toStdString();
            }
            // The goods list of the invoice and of the stock entries' notes: the stored lines,
            // in the editor's order.
            const QString listColumn = table == QLatin1String("SCHETIN") ? QStringLiteral("TOVAR_LIST")
                                       : table == QLatin1String("OSTATIN") || table == QLatin1String("ACTSPIS")
                                           ? QStringLiteral("NOTES")
                                           : QString();
            if (!listColumn.isEmpty()) {
                auto q = s.NewQuery();
                // The expected text is built from the stored rows by the program's own
                // GoodsListText, so what is checked is which lines went into it and in what order,
                // not its format. Hence the order by name and key, unlike storedLines.
                q->setSql(QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:T AND TT_DOC_ID=:K "
                                         "ORDER BY TT_SNAME, TT_KEY_ID"));
                q->setParam(QStringLiteral("T"), table);
                q->setParam(QStringLiteral("K"), key);
                q->open();
                const QString expected = TD1::GoodsListText(
                    table == QLatin1String("SCHETIN") ? QStringLiteral("TT_RNAME") : QStringLiteral("TT_SNAME"),
                    QStringLiteral("; "), *q);
                EXPECT_EQ(header(listColumn.toLatin1().constData()).toString(), expected);
            }
            // The editor shows what was stored and counted.
            if (attached) {
                // The form object outlives its accepted save, so its data sets can still be read
                // and must hold the merged result.
                EXPECT_EQ(shownInvoices(*attachmentsOf(*my)->Attached()), stored.invoices);
            } else {
                EXPECT_EQ(shownQuantities(*my->Goods()), race.stored);
            }
            EXPECT_DOUBLE_EQ(my->Header()->asFloat(my->Col("TOTAL")), stored.total);
        }
    }
}

// The save over the other's fails in the write: the editor keeps the user's own lines
// and totals, and the next save stores the lines merged and counted.
void aFailedSaveOverAnotherUsersSave(const QString& database)
{
    preparePurchaseDatabase(database);
    testsupport::UsersProgram program([] {
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
        purchase::RegisterPurchaseDocuments();
    });
    testsupport::MessageRecorder& messages = program.messages();
    PurchaseUser mine(program, database, testsupport::kFirstUser);
    PurchaseUser theirs(program, database, testsupport::kFirstUser + 1);
    // Schema changes go through PrepareDatabase and a session it supplies, not through either
    // user's. In the loop each call is followed by mine.activate() before the editor is used
    // again.
    const auto ddl = [&](const QString& sql) {
        testsupport::PrepareDatabase(database, [&](TD1& s) { s.Database().executeImmediate(s.WriteTransaction(), sql); });
    };
    // Created once, ahead of both cases, because the triggers name it and a trigger can't be
    // created before the exception it raises.
    ddl(QStringLiteral("CREATE EXCEPTION RACE_TEST_REFUSED 'Відхилено'"));
    const struct {
        const char* table;
        // Both triggers bear the same name, so each must be dropped before the next case creates
        // its own. The condition on the table name limits the refusal to the document under test;
        // rows of other document kinds still go through.
        const char* refusal;   // the trigger that makes the write fail
        QList<double> own;     // what the user's editor holds after the failure
        QList<double> stored;  // after the next save
        double unitGross;
    } cases[] = {
        // The VAT taken off: the other's line, counted at the act's rate, is one to write.
        {"ACTIN",
         "CREATE TRIGGER RACE_TEST_FAIL FOR DOC_TOVAR BEFORE INSERT OR UPDATE AS BEGIN IF (NEW.TT_DOC_TABLE='ACTIN') "
         "THEN EXCEPTION RACE_TEST_REFUSED; END",
         {1, 1, 1}, {1, 1, 1, 3}, 10},
        {"OPLATA",
         "CREATE TRIGGER RACE_TEST_FAIL FOR TBL_SLAVE BEFORE INSERT AS BEGIN IF (NEW.TS_MASTER_TABLE='OPLATA') "
         "THEN EXCEPTION RACE_TEST_REFUSED; END",
         {1, 1, 1}, {1, 1, 1, 3}, 12},
    };
    for (const auto& c : cases) {
        const QString table = QString::fromLatin1(c.table);
        SCOPED_TRACE(c.table);
        const bool attached = table == QLatin1String("OPLATA");
        QString told;
        Invoices invoices;
        if (attached)
            for (auto [invoice, quantity] : {std::pair{&invoices.x, 1.0}, std::pair{&invoices.y, 1.0},
                                             std::pair{&invoices.z, 1.0}, std::pair{&invoices.v, 3.0}})
                *invoice = mine.saveNew(QStringLiteral("SCHETIN"), {quantity}, QString(), told);
        const int key = mine.saveNew(table, {1, 1, 1},
                                     QStringLiteral("%1,%2,%3").arg(invoices.x).arg(invoices.y).arg(invoices.z), told);
        ASSERT_GT(key, 0) << told.toStdString();
        auto my = mine.open(table, key);
        auto their = theirs.open(table, key);
        if (attached) {
            // In either case the other user adds 3 units, a line of repair or the invoice v, which
            // makes the stored document {1, 1, 1, 3} while this editor still holds {1, 1, 1}.
            attachmentsOf(*their)->AddSchetIns(QString::number(invoices.v));
        } else {
            theirs.addLine(*their, kRepair, 3);
        }
        their->SaveBtnClick();
        ASSERT_EQ(their->result(), QDialog::Accepted);

        mine.activate();
        if (attached) {
            set(*my, QStringLiteral("OP_NOTES"), QStringLiteral("Оплачено частинами"));
        } else {
            set(*my, my->Col("VAT_VAL"), 0.0);
            my->CalcTotals();
        }
        // Created only now, since earlier it would have refused the making of the document and the
        // other user's save too.
        ddl(QString::fromLatin1(c.refusal));
        mine.activate();
        messages.clear();
        // The Yes stays in force over both saves, the failing one and the repeated one, and is
        // taken back after the second.
        messages.answer(core::mrYes);
        my->SaveBtnClick();
        EXPECT_NE(my->result(), QDialog::Accepted);
        // The message at index 0 is the question about the other's change, the one at 1 the write
        // error. value() gives an empty string when there is no second message, so the check fails
        // without reading past the end.
        EXPECT_TRUE(messages.texts().value(1).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")))
            << messages.texts().join(u'\n').toStdString();
        double units = 0;
        for (const double n : c.own) units += n;
        if (attached) {
            // The invoice v must not be here: it was merged for the write that failed, and the
            // editor has to be back at the user's own three. The goods rows behind them are
            // counted as well, one for each invoice.
            EXPECT_EQ(shownInvoices(*attachmentsOf(*my)->Attached()), (QList<int>{invoices.x, invoices.y, invoices.z}));
            EXPECT_EQ(attachmentsOf(*my)->Goods()->recordCount(), 3);
        } else {
            EXPECT_EQ(shownQuantities(*my->Goods()), c.own);
        }
        // Own lines only, 3 units: 30 for the act with its VAT off, 36 for the payment. A total
        // left over from the merge would be 60 or 72.
        EXPECT_DOUBLE_EQ(my->Header()->asFloat(my->Col("TOTAL")), c.unitGross * units);

        ddl(QStringLiteral("DROP TRIGGER RACE_TEST_FAIL"));
        mine.activate();
        messages.clear();
        // Saved again from the same editor with no new edit, so whatever the failed save left
        // behind in the form is what this one works from.
        my->SaveBtnClick();
        messages.answer(-1);
        ASSERT_EQ(my->result(), QDialog::Accepted) << messages.texts().join(u'\n').toStdString();
        const Stored stored = storedLines(mine.session(), table, key, attached);
        EXPECT_EQ(stored.quantities, c.stored);
        const QString prefix = QString::fromLatin1(purchase::PurchaseDocKindOf(table).prefix);
        EXPECT_DOUBLE_EQ(headerValue(mine.session(), table, prefix, key, "TOTAL").toDouble(), stored.total);
        double storedUnits = 0;
        for (const double n : c.stored) storedUnits += n;
        // With the 3 merged in there are 6 units: 60 for the act, the other's line recounted
        // without VAT, and 72 for the payment.
        EXPECT_DOUBLE_EQ(stored.total, c.unitGross * storedUnits);
    }
}

// The other user changes an attached invoice in its own editor while the report or payment
// is open: the document is not changed, so nobody is asked, but its save counts the
// invoice as stored now.
void anAttachedInvoiceChangedMeanwhile(const QString& database)
{
    preparePurchaseDatabase(database);
    testsupport::UsersProgram program([] {
        framework::RegisterFrameworkWindows();
        directories::RegisterDirectories();
        purchase::RegisterPurchaseDocuments();
    });
    testsupport::MessageRecorder& messages = program.messages();
    PurchaseUser mine(program, database, testsupport::kFirstUser);
    PurchaseUser theirs(program, database, testsupport::kFirstUser + 1);
    for (const char* kind : {"AVANS", "OPLATA"}) {
        const QString table = QString::fromLatin1(kind);
        SCOPED_TRACE(kind);
        QString told;
        QList<int> invoices;
        for (int i = 0; i < 3; ++i) invoices << mine.saveNew(QStringLiteral("SCHETIN"), {1}, QString(), told);
        // No quantities are needed, because both kinds here take their lines from the attached
        // invoices.
        const int key = mine.saveNew(table, {}, QStringLiteral("%1,%2,%3").arg(invoices[0]).arg(invoices[1]).arg(invoices[2]),
                                     told);
        ASSERT_GT(key, 0) << told.toStdString();
        // Opened before the invoice is changed, so the editor's own count is still 36.
        auto my = mine.open(table, key);

        // The invoice is opened as a document in its own right, not from the list of the report or
        // payment, so that document's own row is not saved by this user.
        auto invoice = theirs.open(QStringLiteral("SCHETIN"), invoices[0]);
        setQuantity(*invoice, 0, 5);
        invoice->SaveBtnClick();
        ASSERT_EQ(invoice->result(), QDialog::Accepted) << messages.texts().join(u'\n').toStdString();

        mine.activate();
        // Only the header is touched, so the move of the total from 36 to 84 can't come from an
        // edit in this form; it has to come from the save's own count.
        if (table == QLatin1String("AVANS")) set(*my, QStringLiteral("AV_RECEIVED_SUM1"), 100.0);
        else set(*my, QStringLiteral("OP_NOTES"), QStringLiteral("Оплачено частинами"));
        messages.clear();
        my->SaveBtnClick();
        ASSERT_EQ(my->result(), QDialog::Accepted) << messages.texts().join(u'\n').toStdString();
        // No answer is set for this save, and none may be needed: a single message of any sort
        // fails the check.
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'\n').toStdString();
        const Stored stored = storedLines(mine.session(), table, key, true);
        EXPECT_EQ(stored.quantities, (QList<double>{5, 1, 1}));
        const QString prefix = QString::fromLatin1(purchase::PurchaseDocKindOf(table).prefix);
        const auto header = [&](const char* column) { return headerValue(mine.session(), table, prefix, key, column); };
        // 5, 1 and 1 make 7 units at 12, which is 84; of the 100 received, 16 are left.
        EXPECT_DOUBLE_EQ(header("TOTAL").toDouble(), 84);
        EXPECT_DOUBLE_EQ(header("TOTAL").toDouble(), stored.total);
        EXPECT_DOUBLE_EQ(header("VAT").toDouble(), stored.vat);
        if (table == QLatin1String("AVANS")) EXPECT_DOUBLE_EQ(header("REST_TOTAL").toDouble(), 16);
        // The payment's text must name the goods with the new quantity too, which shows that it
        // was built anew and not only the sums.
        if (table == QLatin1String("OPLATA")) EXPECT_TRUE(header("LNAME").toString().contains(QStringLiteral("Папір - 5")))
            << header("LNAME").toString().toStdString();
    }
}

// A failed ASSERT inside the helper returns from the helper alone, so the file is removed in that
// case too. By then the helper's forms, users and program are already destroyed.
TEST(PurchaseTwoUsers, SavedOverAnotherUsersSaveTheHeaderIsItsStoredLinesEmbedded)
{
    const QString path = testsupport::freshDatabase();
    twoUsersSavePurchaseDocuments(path);
    QFile::remove(path);
}

TEST(PurchaseTwoUsers, SavedOverAnotherUsersSaveTheHeaderIsItsStoredLinesOnTheServer)
{
    const QString database = testsupport::ServerDatabase(QStringLiteral("purchase-two-users.fdb"));
    // An empty name means there is no server to run on; the skip leaves the test at once, before
    // anything is created or dropped.
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    twoUsersSavePurchaseDocuments(database);
    testsupport::DropServerDatabase(database);
}

} // namespace

namespace {

// The same scenario as on the server, run on a database file of its own, so that triggers left by
// a run that stopped half way stay out of the other tests.
TEST(PurchaseTwoUsers, AFailedSaveOverAnotherUsersSaveKeepsTheUsersOwnLinesEmbedded)
{
    const QString path = testsupport::freshDatabase();
    aFailedSaveOverAnotherUsersSave(path);
    QFile::remove(path);
}

TEST(PurchaseTwoUsers, AFailedSaveOverAnotherUsersSaveKeepsTheUsersOwnLinesOnTheServer)
{
    // Each server test has its own database name, so one test's drop doesn't take away another's
    // data.
    const QString database = testsupport::ServerDatabase(QStringLiteral("purchase-two-users-failed.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    aFailedSaveOverAnotherUsersSave(database);
    testsupport::DropServerDatabase(database);
}

} // namespace

namespace {

// Runs both attached kinds in one database; each makes its own three invoices, so the quantity
// changed for the first doesn't reach the second.
TEST(PurchaseTwoUsers, AnAttachedInvoiceChangedMeanwhileIsCountedAsStoredEmbedded)
{
    const QString path = testsupport::freshDatabase();
    anAttachedInvoiceChangedMeanwhile(path);
    QFile::remove(path);
}

TEST(PurchaseTwoUsers, AnAttachedInvoiceChangedMeanwhileIsCountedAsStoredOnTheServer)
{
    const QString database = testsupport::ServerDatabase(QStringLiteral("purchase-attached-changed.fdb"));
    if (database.isEmpty()) GTEST_SKIP() << "no test server (VEDARII_TEST_SERVER)";
    anAttachedInvoiceChangedMeanwhile(database);
    testsupport::DropServerDatabase(database);
}

} // namespace
