/*
 * Extends the invoice fixture to tax invoices, waybills and contracts, which are worked through
 * their own editors. SetUp adds what those editors look up: print templates, types and states,
 * document kinds, settings and two goods items. The new and open helpers hand an editor to the
 * test, which changes its header with set, adds lines with addGoodsLine and stores it with save.
 * Modal windows and text queries are answered by handlers installed beforehand. Stored rows are
 * read back by key with column.
 */
#include "SalesDocsFixture.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/taxinvoice/NalogForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/dm2/ClientDS.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QDialog>

namespace testsupport {

void SalesDocsTest::SetUp()
{
    InvoiceTest::SetUp();
    // Each template is remembered under its table's name, and the lower-case name is passed along
    // with it, such as "NALOG_KOREG" and "nalog_koreg".
    for (const char* table : {"NALOG", "NALOG_KOREG", "RASHOD", "DOG"}) {
        const QString t = QString::fromLatin1(table);
        templates.insert(t, addPrintTemplate(t, t.toLower()));
    }
    for (const char* category : {"RashodType", "RashodState", "DogType", "DogState"})
        ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(category), 1));
    for (int group : {1, 2, 4}) ASSERT_TRUE(td1->FillDefaultDocKinds(group));
    // The setting names are Cyrillic literals, so they go through fromUtf8; fromLatin1, used above
    // for the ASCII names, would garble them.
    for (const char* s : {"Настройки: документи на основі договорів", "Настройки: документи на основі рахунків",
                          "Настройки: документи на основі видаткових"})
        settings.setValue(QString::fromUtf8(s), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Податкова: форма оплати"), QStringLiteral("Оплата з р/р"));
    settings.setValue(QStringLiteral("Видаткова: умови продажу"), QStringLiteral("Попередня оплата"));
    goods = addGoods(QStringLiteral("Стіл"), 100);
    service = addGoods(QStringLiteral("Монтаж"), 50, {QStringLiteral("TV_KIND")}, {QStringLiteral("service")});
    td1->ReadTransaction().commitRetaining();
}

// Gives 0 for a table that SetUp made no template for.
int SalesDocsTest::templateOf(const QString& table) const { return templates.value(table); }


// EditRow comes first so that the header row is open for the change, as the editors' own controls
// would have it.
void SalesDocsTest::set(sales::TSalesDocForm& form, const QString& field, const QVariant& value)
{
    sales::EditRow(*form.Header());
    form.Header()->setValue(field, value);
}

// A failed InitNewDocument is recorded as a test failure, but the editor is still returned. Firm 0
// leaves the counterparty to the document's defaults.
std::unique_ptr<sales::TNalogForm> SalesDocsTest::newNalog(int firm)
{
    auto form = std::make_unique<sales::TNalogForm>();
    form->OpenDocument(nullptr, 0, settings);
    EXPECT_TRUE(form->InitNewDocument(true));
    if (firm) set(*form, QStringLiteral("N_F_ID"), firm);
    return form;
}

std::unique_ptr<sales::TNalogForm> SalesDocsTest::openNalog(int key)
{
    auto form = std::make_unique<sales::TNalogForm>();
    form->OpenDocument(nullptr, key, settings);
    return form;
}

// Works like newNalog, but the counterparty column carries this table's own prefix: R_F_ID here,
// D_F_ID for a contract.
std::unique_ptr<sales::TRashodForm> SalesDocsTest::newRashod(int firm)
{
    auto form = std::make_unique<sales::TRashodForm>();
    form->OpenDocument(nullptr, 0, settings);
    EXPECT_TRUE(form->InitNewDocument(true));
    if (firm) set(*form, QStringLiteral("R_F_ID"), firm);
    return form;
}

std::unique_ptr<sales::TRashodForm> SalesDocsTest::openRashod(int key)
{
    auto form = std::make_unique<sales::TRashodForm>();
    form->OpenDocument(nullptr, key, settings);
    return form;
}

std::unique_ptr<sales::TDogForm> SalesDocsTest::newDog(int firm)
{
    auto form = std::make_unique<sales::TDogForm>();
    form->OpenDocument(nullptr, 0, settings);
    EXPECT_TRUE(form->InitNewDocument(true));
    if (firm) set(*form, QStringLiteral("D_F_ID"), firm);
    return form;
}

std::unique_ptr<sales::TDogForm> SalesDocsTest::openDog(int key)
{
    auto form = std::make_unique<sales::TDogForm>();
    form->OpenDocument(nullptr, key, settings);
    return form;
}

// The extra fields and values are parallel lists handed on to the new line. There is no discount,
// so the price is passed both as the price after it and before it. CalcTotals has to follow, or
// the form's totals would not include the line.
void SalesDocsTest::addGoodsLine(sales::TSalesDocForm& form, int item, double quantity, double price,
                                 const QStringList& fields, const QVariantList& values)
{
    auto q = td1->NewQuery();
    q->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), item);
    q->open();
    TD1::AddGoodsLine(*q, *form.Goods(), quantity, price, price, 0, QStringLiteral("UAH"), fields, values);
    form.CalcTotals();
}

// The dialog result tells whether the editor accepted the save; a refused one does not set
// Accepted, and false is returned.
bool SalesDocsTest::save(sales::TSalesDocForm& form)
{
    form.SaveBtnClick();
    return form.result() == QDialog::Accepted;
}

void SalesDocsTest::onModal(std::function<int(QDialog&)> run)
{
    // An empty function means that no window is expected: one that opens fails the test and is
    // rejected, so the run does not hang on it. A given function stays installed until another
    // replaces it.
    if (!run) {
        core::setModalRunner([](QDialog& dialog) {
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
        return;
    }
    core::setModalRunner(std::move(run));
}

void SalesDocsTest::answerQueries(const QStringList& answers)
{
    auto queue = std::make_shared<QStringList>(answers);
    queried->clear();
    core::setQueryAnswerer([queue, seen = queried](const QString& caption, const QString& prompt, QString& value) {
        *seen << caption + QStringLiteral(": ") + prompt;
        if (queue->isEmpty()) {
            ADD_FAILURE() << "unexpected query " << prompt.toStdString();
            return false;
        }
        const QString answer = queue->takeFirst();
        // A null string stands for a canceled query and leaves value untouched, while an empty but
        // non-null string is accepted as an answer. With the answers {"5", QString()} the first
        // query gets 5, the second is canceled and a third fails the test.
        if (answer.isNull()) return false;
        value = answer;
        return true;
    });
}

int SalesDocsTest::addNalog(const QString& number, int row, const QDate& date, int myFirm, const QString& extra)
{
    const int key = ++nextKey;
    // The extra text has the form COLUMN=literal and is split at the first equals sign: N_X=5 adds
    // ", N_X" to the columns and ", 5" to the values. A text value must bring its own quotes. The
    // arg calls fill the markers by number and not by position, so their order has to follow %1 to
    // %8; the extra column is %5 although it stands before the values.
    exec(QStringLiteral("INSERT INTO NALOG (N_KEY_ID, N_NUMBER, N_ROW_ID, N_DDATE, N_MF_ID, N_F_ID, N_ACTIVE, "
                        "N_IS_DELETED, N_IS_TEMPLATE, N_TOTAL%5) VALUES (%1, '%2', %3, '%4', %6, %7, -1, 0, 0, 120%8)")
             .arg(key)
             .arg(number)
             .arg(row)
             .arg(date.toString(Qt::ISODate))
             .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra.section(u'=', 0, 0))
             .arg(myFirm)
             .arg(firmA)
             .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra.section(u'=', 1)));
    return key;
}

QVariant SalesDocsTest::column(const QString& table, const QString& col, int key)
{
    td1->ReadTransaction().commitRetaining();
    // The key column of any table the dictionary knows ("ACT": A_KEY_ID).
    const QString keyColumn = core::TableKeyColumn(table);
    // Table and column names cannot be bound as parameters, so they are joined into the text; only
    // the key is bound.
    return value(QStringLiteral("SELECT ") + col + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") + keyColumn +
                     QStringLiteral("=:P1"),
                 {key});
}

} // namespace testsupport
