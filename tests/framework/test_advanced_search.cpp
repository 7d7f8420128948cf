// The advanced search over a real database: the statement it builds from a list's own,
// the user's text taken literally ("%", "_" and quotes are no SQL), the parameter groups
// a table allows, choosing a hit in the list that opened the search, and the choices kept
// per table.
#include "BinFixture.h"

#include "core/session/Messages.h"
#include "core/settings/DBMemIniFile.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/SearchAdvancedForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString asU(const char* text) { return QString::fromUtf8(text); }

// Sorts a copy by character code, which is why expected lists put "AXB" before "A_B": X is 0x58
// and the underscore 0x5F. Used where the order of the hits is not what is tested.
QStringList asSorted(QStringList list)
{
    list.sort();
    return list;
}

// A list statement with a nested SELECT among its columns, a join, a bound parameter and an order
// of its own, so the searches below run over more than a plain table.
const char* const kAsFirmListSql =
    "SELECT F.*, U.*, (SELECT FIRMTOTAL FROM GET_FIRM_TOTAL(F.F_KEY_ID)) as FIRMTOTAL FROM FIRM_VIEW F  LEFT JOIN USERS "
    "U ON U.U_KEY_ID=F.F_MASTER_USER WHERE (F.F_IS_DELETED=:F_IS_DELETED)  ORDER BY F_SNAME";

// BuildSql takes the list's statement, the parameter conditions and the text conditions. Each
// non-empty part is added in brackets behind AND, parameters first, so an OR inside one part could
// not loosen the others. The comparison is exact: the doubled spaces and the line breaks belong to
// the expected text.
TEST(AdvancedSearchSql, ConditionsGoIntoEveryPartOfAUnionAndTheOrderStaysAtTheEnd)
{
    const QString sql = asU("SELECT A FROM T1 WHERE (X=1)\r\n union all \r\nSELECT A FROM T2 WHERE (Y=2) ORDER BY 1 DESC");
    EXPECT_EQ(TSearchAdvancedForm::BuildSql(sql, asU(" (D>=:D1) AND (D<=:D2) "), asU(" (UPPER(A) LIKE 'X') ")),
              asU("SELECT A FROM T1 WHERE (X=1) AND ( (D>=:D1) AND (D<=:D2) )  AND ( (UPPER(A) LIKE 'X') ) \r\n union all "
                "\r\nSELECT A FROM T2 WHERE (Y=2) AND ( (D>=:D1) AND (D<=:D2) )  AND ( (UPPER(A) LIKE 'X') ) \r\nORDER "
                "BY 1 DESC"));
    // A statement without a condition of its own gets one.
    EXPECT_EQ(TSearchAdvancedForm::BuildSql(asU("SELECT A FROM T ORDER BY A"), QString(), asU(" (A=1) ")),
              asU("SELECT A FROM T WHERE (1=1)  AND ( (A=1) ) \r\nORDER BY A"));
    // Nothing to add: the statement as it was, the order kept.
    EXPECT_EQ(TSearchAdvancedForm::BuildSql(asU("SELECT A FROM T WHERE (1=1) ORDER BY A"), QString(), QString()),
              asU("SELECT A FROM T WHERE (1=1)\r\nORDER BY A"));
}

TEST(AdvancedSearchSql, TheParameterConditionsOfWhatTheTableHasAndTheUserAsked)
{
    // date, total and user hold column names, empty where the table has no such column; the flags
    // are what the user switched on or filled in. An amount or user condition needs both, so the
    // last case gives no amount condition although all its amount flags are set.
    struct Case {
        const char *date, *total;
        bool sumLimit, from, to;
        const char* user;
        bool own;
        const char* expected;
    };
    const Case cases[] = {
        {"S_DDATE", "S_TOTAL", true, true, true, "S_MASTER_USER", true,
         " (S_DDATE>=:S_DDATE1) AND (S_DDATE<=:S_DDATE2) AND  (S_TOTAL>=:S_TOTAL1) AND  (S_TOTAL<=:S_TOTAL2) AND  "
         "(S_MASTER_USER=:S_MASTER_USER) "},
        // Only the lower bound given: only it applies.
        {"", "S_TOTAL", true, true, false, "", false, " (S_TOTAL>=:S_TOTAL1) "},
        {"", "S_TOTAL", false, true, true, "S_MASTER_USER", false, ""},
        {"", "", true, true, true, "F_MASTER_USER", true, " (F_MASTER_USER=:F_MASTER_USER) "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSearchAdvancedForm::ParamCondition(asU(c.date), asU(c.total), c.sumLimit, c.from, c.to, asU(c.user), c.own),
                  asU(c.expected))
            << c.expected;
}

// Runs the form against six firms in the database, with the choices kept in an in-memory profile
// and the messages collected in told.
class AdvancedSearch : public testsupport::FrameworkSessionTest {
protected:
    void SetUp() override
    {
        FrameworkSessionTest::SetUp();
        profile.setFieldDefs({{asU("Key"), data::FieldKind::AutoInc, 0, {}, false, false},
                              {asU("Ini"), data::FieldKind::Memo, 0, {}, false, false}});
        profile.createDataSet();
        profile.append();
        profile.post();
        td1->SetProfileIni(std::make_unique<TDBMemIniFile>(&profile, asU("Ini")));
        insert(asU("USERS"), {asU("U_KEY_ID"), asU("U_SNAME")}, {8, asU("Богдан")});
        // The names come in pairs that tell literal text from a pattern: read as wildcards, "100%"
        // would also find 502 and "a_b" would also find 504. User 7 is the one whose records count
        // as own, so the firms of user 8 must drop out of that search.
        const struct {
            int key;
            const char* name;
            int user;
        } firms[] = {{501, "100% Знижка", 7}, {502, "1000 Дрібниць", 8}, {503, "A_B Груп", 7},
                     {504, "AXB Груп", 8},     {505, "O'Neil Trade", 7},  {506, "Ліс", 8}};
        for (const auto& f : firms)
            insert(asU("FIRM"), {asU("F_KEY_ID"), asU("F_SNAME"), asU("F_IS_DELETED"), asU("F_MASTER_USER")},
                   {f.key, asU(f.name), 0, f.user});
        source = td1->NewQuery();
        source->setSql(asU(kAsFirmListSql));
        source->setParam(asU("F_IS_DELETED"), 0);
        source->open();
        // Answers with OK at once and keeps the text; the lambda holds this, so TearDown removes
        // it before the fixture is gone.
        core::setMessageAnswerer([this](const core::MessageRequest& r) {
            told << r.text;
            return int(core::mrOk);
        });
    }
    void TearDown() override
    {
        core::setMessageAnswerer({});
        source.reset();
        td1->FreeProfileIni();
        FrameworkSessionTest::TearDown();
    }
    // Gives an empty list for a missing or closed result as well as for no hits, so a test that
    // must tell them apart looks at the return of Search() or at isOpen().
    QStringList hits(TSearchAdvancedForm& form)
    {
        QStringList out;
        db::Query* r = form.ResultQuery();
        if (!r || !r->isOpen()) return out;
        // fetchedCount() covers the rows read so far, hence the full fetch before the loop.
        r->fetchAll();
        for (int i = 0; i < r->fetchedCount(); ++i) out << r->fieldAt(i, r->fieldIndex(asU("F_SNAME"))).asString();
        return out;
    }
    QStringList search(TSearchAdvancedForm& form, const QString& text)
    {
        form.findChild<QComboBox*>(asU("SearchCB"))->setEditText(text);
        // EXPECT rather than ASSERT, because ASSERT returns void and this helper returns a list.
        EXPECT_TRUE(form.Search()) << text.toStdString();
        return hits(form);
    }
    data::MemDataSet profile;
    std::unique_ptr<db::Query> source;
    QStringList told;
};

TEST_F(AdvancedSearch, TheTextIsFoundLiterallyWhateverItsCaseAndSigns)
{
    TSearchAdvancedForm form;
    form.Setup(asU("FIRM"), source.get(), nullptr, settings);
    EXPECT_EQ(form.windowTitle(), asU("Розширений пошук (Фірми)"));
    // "%" and "_" stand for themselves, not for any text or any character.
    EXPECT_EQ(search(form, asU("100%")), QStringList{asU("100% Знижка")});
    EXPECT_EQ(search(form, asU("a_b")), QStringList{asU("A_B Груп")});
    // A quote is part of the text, not of the statement.
    EXPECT_EQ(search(form, asU("o'neil")), QStringList{asU("O'Neil Trade")});
    // Case is ignored for Cyrillic letters too, not just for ASCII.
    EXPECT_EQ(search(form, asU("ЛІС")), QStringList{asU("Ліс")});
    EXPECT_EQ(asSorted(search(form, asU("груп"))), (QStringList{asU("AXB Груп"), asU("A_B Груп")}));
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
}

TEST_F(AdvancedSearch, ADoubleQuoteIsRefusedAndNothingIsSearched)
{
    TSearchAdvancedForm form;
    form.Setup(asU("FIRM"), source.get(), nullptr, settings);
    form.findChild<QComboBox*>(asU("SearchCB"))->setEditText(asU("\"Ліс\""));
    EXPECT_FALSE(form.Search());
    EXPECT_EQ(told, QStringList{asU("Недозволений символ !")});
    // A refused text leaves a result query that exists but was not opened.
    EXPECT_FALSE(form.ResultQuery()->isOpen());
}

TEST_F(AdvancedSearch, TheGroupsOfTheTableAndTheOwnRecordsOfTheUser)
{
    TSearchAdvancedForm form;
    form.Setup(asU("FIRM"), source.get(), nullptr, settings);
    // Counterparties have a responsible user, but no date and no total.
    EXPECT_TRUE(form.findChild<QGroupBox*>(asU("PeriodGB"))->isHidden());
    EXPECT_TRUE(form.findChild<QGroupBox*>(asU("SumGB"))->isHidden());
    EXPECT_FALSE(form.findChild<QGroupBox*>(asU("UserGB"))->isHidden());
    form.findChild<QCheckBox*>(asU("OwnDocsCheck"))->setChecked(true);
    // Both 503 and 504 hold the text; 504 belongs to user 8 and is left out.
    EXPECT_EQ(search(form, asU("груп")), QStringList{asU("A_B Груп")});
    // An empty text sets no text condition, so the firms of user 7 all come back, in the
    // statement's own order by name.
    EXPECT_EQ(search(form, QString()), (QStringList{asU("100% Знижка"), asU("A_B Груп"), asU("O'Neil Trade")}));
    // The counterparties' own columns.
    QStringList fields;
    form.ResultPanel()->GetVisibleColumns(&fields, nullptr, nullptr);
    EXPECT_EQ(fields.value(0), asU("F_SNAME"));
    EXPECT_EQ(fields.size(), 14);
}

TEST_F(AdvancedSearch, TheChoicesAreKeptForTheTable)
{
    {
        TSearchAdvancedForm form;
        form.Setup(asU("FIRM"), source.get(), nullptr, settings);
        form.findChild<QCheckBox*>(asU("OwnDocsCheck"))->setChecked(true);
        for (int i = 0; i < 20; ++i) search(form, QStringLiteral("текст %1").arg(i));
        // Twenty different texts go in and kHistoryRows - 1 stay, the newest first.
        EXPECT_EQ(form.History().size(), TSearchAdvancedForm::kHistoryRows - 1);
        EXPECT_EQ(form.History().first(), asU("текст 19"));
    }
    TSearchAdvancedForm again;
    again.Setup(asU("FIRM"), source.get(), nullptr, settings);
    EXPECT_TRUE(again.findChild<QCheckBox*>(asU("OwnDocsCheck"))->isChecked());
    EXPECT_EQ(again.History().first(), asU("текст 19"));
    // Another table keeps its own.
    TSearchAdvancedForm other;
    // The choices go by the table name alone: the query handed over is still the one of the firms.
    other.Setup(asU("BANKS"), source.get(), nullptr, settings);
    EXPECT_TRUE(other.History().isEmpty());
}

TEST_F(AdvancedSearch, AHitIsChosenInTheListOnlyWhenTheListHoldsIt)
{
    // The list shows only some of the firms the search finds.
    auto shown = td1->NewQuery();
    shown->setSql(asU("SELECT F.* FROM FIRM F WHERE F.F_KEY_ID IN (501, 506) ORDER BY F_SNAME"));
    shown->open();
    // shown is declared before host, and host owns the panel, so the query outlives the grid that
    // reads it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    Q_UNUSED(layout);
    auto* panel = new TDocListGridForm(&host);
    panel->SetupListGrid(&host, {asU("F_SNAME")}, {asU("Фірма")}, {100}, nullptr, shown.get(), nullptr, nullptr, asU("FIRM"),
                         asU("F_KEY_ID"), QString(), true, QString(), false, &settings);
    TSearchAdvancedForm form;
    form.Setup(asU("FIRM"), source.get(), panel, settings);
    ASSERT_EQ(asSorted(search(form, asU("груп"))), (QStringList{asU("AXB Груп"), asU("A_B Груп")}));
    // The hit is firm 503 or 504, while the list holds 501 and 506; the form tells the user and
    // stays unaccepted.
    form.ChooseHit();
    EXPECT_EQ(told, QStringList{asU("Не знайдено...")});
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    told.clear();
    ASSERT_EQ(search(form, asU("ліс")), QStringList{asU("Ліс")});
    // Cleared first, so the 506 checked below can only come from ChooseHit.
    td1->SetSelectedKey(0);
    form.ChooseHit();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
    EXPECT_EQ(td1->SelectedKey(), 506);
    // The list itself has moved to the chosen record, not just the session's selected key.
    EXPECT_EQ(shown->field(asU("F_KEY_ID")).asInteger(), 506);
}

TEST_F(AdvancedSearch, ColumnsMarkedNonSearchAreNotSearched)
{
    source->close();
    // The cast column holds the searched text in every row: were it searched, all the firms would
    // be hits instead of two.
    source->setSql(asU("SELECT F.F_KEY_ID, F.F_SNAME, CAST('груп' AS VARCHAR(10)) AS F_NonSearch FROM FIRM F ORDER BY "
                     "F_SNAME"));
    source->open();
    TSearchAdvancedForm form;
    form.Setup(asU("FIRM"), source.get(), nullptr, settings);
    EXPECT_EQ(asSorted(search(form, asU("груп"))), (QStringList{asU("AXB Груп"), asU("A_B Груп")}));
}

// The amount bounds as the user leaves them: an empty bound is no bound, whichever it is.
TEST_F(AdvancedSearch, AnEmptyAmountBoundIsNoBound)
{
    // The period is not touched by this test, so the invoices carry today's date to fall within
    // the one the form opens with.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    const struct {
        int key;
        const char* number;
        double total;
    } invoices[] = {{901, "Р-500", 500}, {902, "Р-1000", 1000}, {903, "Р-1500", 1500}, {904, "Р-3000", 3000}};
    for (const auto& i : invoices)
        insert(asU("SCHET"), {asU("S_KEY_ID"), asU("S_NUMBER"), asU("S_TOTAL"), asU("S_DDATE"), asU("S_IS_DELETED")},
               {i.key, asU(i.number), i.total, today, 0});
    auto invoicesList = td1->NewQuery();
    invoicesList->setSql(asU("SELECT S.* FROM SCHET S WHERE (S.S_IS_DELETED=0) ORDER BY S_TOTAL"));
    invoicesList->open();
    TSearchAdvancedForm form;
    form.Setup(asU("SCHET"), invoicesList.get(), nullptr, settings);
    auto* from = form.findChild<QLineEdit*>(asU("SumFromEdit"));
    auto* to = form.findChild<QLineEdit*>(asU("SumToEdit"));
    auto* limit = form.findChild<QCheckBox*>(asU("SumCheck"));
    ASSERT_TRUE(from && to && limit);
    EXPECT_FALSE(form.findChild<QGroupBox*>(asU("SumGB"))->isHidden());
    // Nothing typed: no bound, though the limit is on.
    EXPECT_TRUE(from->text().isEmpty());
    EXPECT_TRUE(to->text().isEmpty());
    limit->setChecked(true);
    // Like hits(), but reads the invoice number, as this statement has no F_SNAME.
    const auto numbers = [&] {
        QStringList out;
        db::Query* r = form.ResultQuery();
        if (!r || !r->isOpen()) return out;
        r->fetchAll();
        for (int i = 0; i < r->fetchedCount(); ++i) out << r->fieldAt(i, r->fieldIndex(asU("S_NUMBER"))).asString();
        return out;
    };
    // Both bounds include their own value: from 1000 to 1500 finds exactly those two. The cases
    // share one form, so the second also has to empty the 1000 the first left behind.
    const struct {
        const char *from, *to;
        QStringList found;
    } cases[] = {
        {"1000", "", {asU("Р-1000"), asU("Р-1500"), asU("Р-3000")}},
        {"", "1000", {asU("Р-500"), asU("Р-1000")}},
        {"1000", "1500", {asU("Р-1000"), asU("Р-1500")}},
        {"", "", {asU("Р-500"), asU("Р-1000"), asU("Р-1500"), asU("Р-3000")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("from «") + c.from + "» to «" + c.to + "»");
        // Typed, or emptied, and left as a person leaves the field.
        for (const auto& [edit, text] : {std::pair{from, c.from}, std::pair{to, c.to}}) {
            edit->setText(QString::fromUtf8(text));
            // setText() does not emit editingFinished, so the signal is sent by hand to let the
            // form take the value over.
            Q_EMIT edit->editingFinished();
            // The form may rewrite a typed amount, but an emptied field has to stay empty and not
            // turn into a zero.
            EXPECT_EQ(edit->text().isEmpty(), *text == 0) << edit->text().toStdString();
        }
        form.findChild<QComboBox*>(asU("SearchCB"))->setEditText(QString());
        ASSERT_TRUE(form.Search());
        EXPECT_EQ(numbers(), c.found);
    }
    // Off, the limit counts for nothing whatever the fields hold.
    from->setText(asU("2000"));
    // With the limit on, a lower bound of 2000 would leave just the invoice of 3000.
    limit->setChecked(false);
    ASSERT_TRUE(form.Search());
    EXPECT_EQ(numbers().size(), 4);
    EXPECT_TRUE(told.isEmpty()) << told.join(u'|').toStdString();
}

} // namespace
