// The session's report engine over the report queries (its variables, template functions
// and data bands), the merge of an edit buffer with its source, the data-source list
// fields and the entry to the sum dialog, over a real database.
#include "core/session/DataSetSource.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "support/TestDb.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

// Decodes the UTF-8 bytes of a literal, so the case tables can hold plain const char* text and
// convert it where it is used.
QString rh(const char* text) { return QString::fromUtf8(text); }

// Gives each test a session with one FIRM row (501), its two FIRM_CONTACT rows and one SCHET row.
// D1 and the template evaluator live outside the fixture object, so TearDown has to undo what
// SetUp put there.
class ReportHooks : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The dialog callbacks of the last test reach the session through D1, not through the
        // fixture.
        D1 = td1.get();
        // Both contacts point at firm 501 through FC_F_ID and the SCHET row through S_F_ID. These
        // are the links the two queries of openFirm follow.
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            td1->InsertRecord(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")},
                              {501, rh("Покупець")}, false);
            for (auto [key, contact] : {std::pair{1, "Іваненко"}, std::pair{2, "Петренко"}})
                td1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                                  {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT")},
                                  {key, 501, rh(contact)}, false);
            td1->InsertRecord(QStringLiteral("SCHET"),
                              {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_MF_ID"),
                               QStringLiteral("S_NUMBER"), QStringLiteral("S_TOTAL")},
                              {701, 501, 101, rh("12"), 1234.56}, false);
        });
        TD1::SetTemplateFunctionEvaluator([](const QString& argument, const QString& identifier, const QString& currency,
                                             const db::Query* dataSet) {
            return identifier + QLatin1Char('|') + argument + QLatin1Char('|') + currency + QLatin1Char('|') +
                   (dataSet ? dataSet->objectName() : QString());
        });
    }
    void TearDown() override
    {
        // The evaluator is static and would outlast the fixture, so an empty one replaces it. The
        // queries are reset while the session is still up, before the base class tears it down.
        TD1::SetTemplateFunctionEvaluator({});
        td1->ResetQuery(td1->RQ1());
        td1->ResetQuery(td1->RQ2());
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // Opens RQ1 as the master on firm 501 and RQ2 as its slave. The slave is opened with no value
    // for :F_KEY_ID, because LinkSlaveReportQuery ties it to the master's current row, whose
    // column has the same name.
    void openFirm()
    {
        td1->OpenQuerySql(td1->RQ1(), QStringLiteral("SELECT F.*, S.* FROM FIRM F LEFT JOIN SCHET S ON S_F_ID=F_KEY_ID "
                                                     "WHERE F_KEY_ID=:F_KEY_ID"),
                          true, {}, {}, 0, QString(), {QStringLiteral("501")}, {QStringLiteral("F_KEY_ID")});
        td1->OpenQuerySql(td1->RQ2(), QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE FC_F_ID=:F_KEY_ID ORDER BY FC_KEY_ID"),
                          true, {}, {}, 0, QString(), {}, {});
        // The handler serves later moves of the master. The master already stands on its row by
        // now, so the direct call that follows makes the first link.
        td1->SetAfterScroll(td1->RQ1(), [this](db::Query& q) { td1->LinkSlaveReportQuery(q); });
        td1->LinkSlaveReportQuery(td1->RQ1());
    }
};

} // namespace

TEST_F(ReportHooks, VariablesComeFromTheSlaveQueryThenTheMasterQuery)
{
    openFirm();
    const struct {
        const char* name;
        QVariant expected;
    } cases[] = {
        {"_ФирмаКороткоеНазвание_", rh("Покупець")},   // a variable of a master column
        {"ФирмаКороткоеНазвание", rh("Покупець")},     // without its underscores
        {"_ФирмаКонтакт1_", rh("Іваненко")},           // a slave column
        {"FC_CONTACT", rh("Іваненко")},                // a column by its own name
        {"_СчетСумма_", 1234.56},
        {"_НемаєТакої_", QVariant()},                  // neither query has it: empty
    };
    for (const auto& c : cases) {
        // A fresh value for each case, so a name that is not found can't pass with the previous
        // answer.
        QVariant value;
        td1->ReportGetValue(rh(c.name), value);
        // An invalid QVariant also converts to an empty string, so the missing name is checked by
        // validity and not by text.
        if (!c.expected.isValid()) EXPECT_FALSE(value.isValid()) << c.name;
        else EXPECT_EQ(value.toString(), c.expected.toString()) << c.name;
    }
}

TEST_F(ReportHooks, TemplateFunctionsAreKnownInAnyLetterCaseAndOthersAreLeftAlone)
{
    openFirm();
    // The result parameter starts with a marker, which shows whether the call wrote to it.
    QString val = QStringLiteral("kept");
    // The name is all lower case here. The argument _СчетСумма_ is resolved through the queries to
    // 1234.56 and reaches the evaluator with a decimal comma, and the answer comes back as a
    // quoted literal.
    td1->ReportUserFunction(rh("суммасловамиукр"), QStringLiteral("_СчетСумма_"), {}, {}, val);
    EXPECT_EQ(val, rh("'_SumByWordsUkr|1234,56|UAH|RQ1'")) << val.toStdString();
    // The quoted argument is unpacked first, so the evaluator sees it's with one quote. Wrapping
    // the answer in quotes again doubles that quote.
    td1->ReportUserFunction(rh("ДатаСловамиУкр"), QStringLiteral("'it''s'"), {}, {}, val);
    EXPECT_EQ(val, rh("'_DateByWordsUkr|it''s|UAH|RQ1'")) << "inner quotes doubled";
    val = QStringLiteral("kept");
    td1->ReportUserFunction(rh("НемаєТакої"), QStringLiteral("1"), {}, {}, val);
    EXPECT_EQ(val, QStringLiteral("kept"));
}

TEST_F(ReportHooks, TheEngineWalksTheMasterQueryWithItsSlaveRows)
{
    openFirm();
    report::Report& r = td1->Report();
    // The master band names a data set called "wrong" and the other bands name none, so the
    // bindings checked at the end can only come from the begin handler.
    r.LoadFromBytes(QByteArray(R"(<vedarii-report title="Фірми"><page>
        <band type="MasterData" height="6" dataset="wrong"><memo>[_ФирмаКороткоеНазвание_]: [СуммаСловамиУкр(_СчетСумма_)]</memo></band>
        <band type="DetailData" height="6"><memo>- [FC_CONTACT]</memo></band>
        <band type="DetailFooter" height="6"><memo>контактів: [COUNT()]</memo></band>
        </page></vedarii-report>)"),
                    QStringLiteral("t.frf"));
    r.PrepareReport();
    const QString text = r.Prepared().Text();
    // One master row gives the first line, the two contacts give the detail lines, and COUNT() in
    // the footer counts those two. The quotes that ReportUserFunction puts around its answer don't
    // reach the printed text.
    EXPECT_EQ(text, rh("Покупець: _SumByWordsUkr|1234,56|UAH|RQ1\n- Іваненко\n- Петренко\nконтактів: 2")) << text.toStdString();
    EXPECT_EQ(r.Tpl().pages[0].bands[0].dataSet, QStringLiteral("frDBMaster")) << "the begin handler binds the bands";
    EXPECT_EQ(r.Tpl().pages[0].bands[1].dataSet, QStringLiteral("frDBSlave"));
}

TEST_F(ReportHooks, TwoPagesBindTheFirstToTheMasterAndTheSecondToTheSlave)
{
    // Every page gets the same two bands, so a difference in binding can come only from the page's
    // position. A MasterData band on the second page is still bound to the slave, unlike in the
    // one-page report above, where the band type decides.
    report::Template tpl;
    tpl.pages.resize(3);
    for (report::Page& p : tpl.pages) {
        for (report::BandType t : {report::BandType::ReportTitle, report::BandType::MasterData})
            p.bands << report::Band{t};
    }
    td1->Report().SetTpl(tpl);
    // The begin handler is called directly, so the bindings are checked without preparing a
    // report.
    td1->ReportBeginDoc();
    const report::Template& bound = td1->Report().Tpl();
    for (const report::Band& b : bound.pages[0].bands) EXPECT_EQ(b.dataSet, QStringLiteral("frDBMaster"));
    for (const report::Band& b : bound.pages[1].bands) EXPECT_EQ(b.dataSet, QStringLiteral("frDBSlave"));
    // Pages after the second are left unbound.
    for (const report::Band& b : bound.pages[2].bands) EXPECT_TRUE(b.dataSet.isEmpty());
}

namespace {

// Builds a data set, owned by owner, from pairs of goods and key. A nonzero key makes a row that
// counts as already stored, a zero key one that is still unsaved. Every row starts with TT_NUMBER
// 1, so a number brought in by a merge stands out.
data::MemDataSet* mergeTarget(QObject* owner, const QList<std::pair<const char*, int>>& rows)
{
    auto* ds = new data::MemDataSet(owner);
    ds->setFieldDefs({{QStringLiteral("TT_TOVAR_ID"), data::FieldKind::String, 10},
                      {QStringLiteral("TT_NUMBER"), data::FieldKind::Float},
                      {QStringLiteral("TT_KEY_ID"), data::FieldKind::Integer}});
    ds->createDataSet();
    // Stored rows as read from the database, then the rows added since (link 0).
    for (bool stored : {true, false}) {
        for (auto [goods, key] : rows) {
            if ((key != 0) != stored) continue;
            ds->append();
            ds->setValue(QStringLiteral("TT_TOVAR_ID"), QString::fromLatin1(goods));
            ds->setValue(QStringLiteral("TT_NUMBER"), 1.0);
            ds->setValue(QStringLiteral("TT_KEY_ID"), key);
            ds->post();
        }
        // Folding the change log in after the first pass makes the stored rows the baseline. A
        // later removal of one is then recorded as a deletion, while the rows of the second pass
        // remain pending inserts.
        if (stored) ds->mergeChangeLog();
    }
    return ds;
}

// Writes each row as goods:key:number, for instance A:7:5. It moves the data set's cursor and
// leaves it on the last row.
QStringList mergeRows(data::MemDataSet& ds)
{
    QStringList out;
    for (int row = 0; row < ds.recordCount(); ++row) {
        ds.setRecNo(row);
        out << ds.asString(QStringLiteral("TT_TOVAR_ID")) + QLatin1Char(':') + ds.asString(QStringLiteral("TT_KEY_ID")) +
                   QLatin1Char(':') + QString::number(ds.asFloat(QStringLiteral("TT_NUMBER")));
    }
    return out;
}

} // namespace

TEST(MergeDataSetRows, StoredRowsKeepTheirKeysNewRowsComeWithZeroAndLeftoversGo)
{
    QObject owner;
    data::MemDataSet* source = mergeTarget(&owner, {{"A", 0}, {"B", 0}});
    // The source numbers become 5 for A and 6 for B, distinct from the 1 in every target row.
    for (int row = 0; row < 2; ++row) {
        source->setRecNo(row);
        source->edit();
        source->setValue(QStringLiteral("TT_NUMBER"), 5.0 + row);
        source->post();
    }
    // A stored (key 7), C stored (key 9), and an unsaved A that comes back only through its source row.
    data::MemDataSet* target = mergeTarget(&owner, {{"A", 7}, {"C", 9}, {"B", 0}});
    // Source A meets the stored A, which keeps key 7 and takes the number 5. B has no stored row,
    // so it ends with key 0 and the number 6. C has no source row and is dropped.
    TD1::MergeDataSetRows(*source, *target, QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_KEY_ID"));
    EXPECT_EQ(mergeRows(*target), (QStringList{QStringLiteral("A:7:5"), QStringLiteral("B:0:6")}));
    // Only stored rows count here: the unsaved B of the target adds no deletion, whatever the
    // merge did with it.
    ASSERT_EQ(target->deletedCount(), 1) << "the stored C goes, so saving deletes it";
    EXPECT_EQ(target->deletedValue(0, QStringLiteral("TT_KEY_ID")).toInt(), 9);

    // Two source rows of one goods item: the stored row serves the first, the second is new.
    data::MemDataSet* twice = mergeTarget(&owner, {{"A", 0}, {"A", 0}});
    data::MemDataSet* stored = mergeTarget(&owner, {{"A", 7}});
    // A stored row can serve one source row only, so the first A takes key 7 and the second gets
    // key 0 instead of repeating it.
    TD1::MergeDataSetRows(*twice, *stored, QStringLiteral("TT_TOVAR_ID"), QStringLiteral("TT_KEY_ID"));
    EXPECT_EQ(mergeRows(*stored), (QStringList{QStringLiteral("A:7:1"), QStringLiteral("A:0:1")}));
}

TEST(SourceListFields, IndexAndNameFollowEachOther)
{
    // The last value of each item is the name shown in the list, and the index is the item's
    // position from zero, so index 1 means "Товари".
    const core::TDataSetArray items{{QStringLiteral("t1"), {}, {}, {}, {}, rh("Фірми")},
                                    {QStringLiteral("t2"), {}, {}, {}, {}, rh("Товари")}};
    data::MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("IDX"), data::FieldKind::Integer}, {QStringLiteral("NAME"), data::FieldKind::String, 20}});
    ds.createDataSet();
    ds.append();
    ds.setValue(QStringLiteral("IDX"), 1);
    ds.post();
    TD1::SourceIndexToName(items, ds, QStringLiteral("IDX"), QStringLiteral("NAME"));
    EXPECT_EQ(ds.asString(QStringLiteral("NAME")), rh("Товари"));
    ds.post();
    ds.edit();
    // With two items the valid indexes are 0 and 1. The name is set by hand to one that the index
    // does not give, so any overwrite would show.
    ds.setValue(QStringLiteral("IDX"), 5);
    ds.setValue(QStringLiteral("NAME"), rh("Фірми"));
    ds.post();
    TD1::SourceIndexToName(items, ds, QStringLiteral("IDX"), QStringLiteral("NAME"));
    EXPECT_EQ(ds.asString(QStringLiteral("NAME")), rh("Фірми")) << "an index beyond the list changes nothing";
    // The row was posted before the call, so Browse shows that an index out of range does not even
    // open an edit.
    EXPECT_EQ(ds.state(), data::MemDataSet::State::Browse);
    // The way back: "Фірми" is at position 0, which replaces the 5 left in IDX.
    TD1::SourceNameToIndex(items, ds, QStringLiteral("NAME"), QStringLiteral("IDX"));
    EXPECT_EQ(ds.asInteger(QStringLiteral("IDX")), 0);
}

TEST_F(ReportHooks, TheSumDialogGivesItsAmountOnlyWhenChosen)
{
    // 42 marks the caller's value, so a call that returns false can be seen to leave it alone.
    double sum = 42;
    EXPECT_FALSE(td1->SelectSumDocBased(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), nullptr, 0, sum))
        << "no dialog registered";
    QString seen;
    TD1::SetSumDocBasedDialog([&](const QString& master, const QString& slave, db::Query*, double rate, bool shares) {
        seen = master + QLatin1Char('>') + slave + QLatin1Char(' ') + QString::number(rate) +
               (shares ? QStringLiteral(" goods") : QString());
        // The amount is set even though the dialog then reports a cancel. This shows that the
        // dialog's result, not the presence of a selected sum, decides whether the caller gets it.
        D1->SetSelectedSum(700);
        return 2;   // cancelled
    });
    EXPECT_FALSE(td1->SelectSumDocBased(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), nullptr, 41.5, sum));
    EXPECT_EQ(sum, 42) << "a cancel leaves the caller's sum";
    // The last argument was omitted, so the dialog receives false for shares and the text has no "
    // goods".
    EXPECT_EQ(seen, QStringLiteral("SCHET>RASHOD 41.5"));
    EXPECT_FALSE(td1->SelectSumDocBased(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), nullptr, 0, sum, true));
    EXPECT_EQ(seen, QStringLiteral("SCHET>RASHOD 0 goods")) << "whether the sum shares out goods lines reaches the dialog";
    TD1::SetSumDocBasedDialog([](const QString&, const QString&, db::Query*, double, bool) {
        D1->SetSelectedSum(700);
        // A result of 1 means chosen: the call returns true and 700 replaces the caller's 42,
        // which the result 2 had left in place.
        return 1;
    });
    EXPECT_TRUE(td1->SelectSumDocBased(QStringLiteral("SCHET"), QStringLiteral("RASHOD"), nullptr, 0, sum));
    EXPECT_EQ(sum, 700);
    // The dialog hook is static, so it is emptied here to keep it from later tests.
    TD1::SetSumDocBasedDialog({});
}
