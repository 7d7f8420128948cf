// Dataset and editor operations of the session module: copying rows and fields, setting
// fields on every row, column sums and joined texts, required-field checks and writing a
// picked firm or date into a field.
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using testsupport::SessionTest;
using data::FieldKind;
using data::MemDataSet;

namespace {

// Builds one column definition. The name goes through fromLatin1, so column names given here must
// stay within Latin-1. The size matters for text columns and may be left at 0 for the others.
data::FieldDef dsopsField(const char* name, FieldKind kind, int size = 0)
{
    data::FieldDef def;
    def.name = QString::fromLatin1(name);
    def.kind = kind;
    def.size = size;
    return def;
}

// Returns an open dataset without rows, owned by the caller. The definitions must be set before
// createDataSet: a dataset that has only its definitions is still closed, which the closed-dataset
// checks below rely on.
std::unique_ptr<MemDataSet> dsopsDataSet(const QList<data::FieldDef>& defs)
{
    auto ds = std::make_unique<MemDataSet>();
    ds->setFieldDefs(defs);
    ds->createDataSet();
    return ds;
}

// Pairs names and values by index and loops over the names, so values must be at least as long as
// names. Fields not named stay null, and the post leaves the dataset in browse state.
void dsopsAddRow(MemDataSet& ds, const QStringList& names, const QVariantList& values)
{
    ds.append();
    for (int i = 0; i < names.size(); ++i) ds.setValue(names[i], values[i]);
    ds.post();
}

// N (text) and V (float) rows.
std::unique_ptr<MemDataSet> dsopsNumbers(const QList<QPair<QString, QVariant>>& rows)
{
    // Whole numbers given for V are stored as floats but join back without a decimal part: 1 comes
    // out as "1" and 2.5 as "2.5". The expected texts below depend on that.
    auto ds = dsopsDataSet({dsopsField("N", FieldKind::String, 20), dsopsField("V", FieldKind::Float)});
    for (const auto& r : rows) dsopsAddRow(*ds, {"N", "V"}, {r.first, r.second});
    return ds;
}

class DatasetOpsTest : public SessionTest {
protected:
    // The hint and the two pickers are static on TD1 and outlive a test, while the lambdas the
    // tests install capture locals by reference. They are cleared here so that no later call
    // reaches a dead variable.
    void TearDown() override
    {
        TD1::SetControlHint({});
        TD1::SetFirmPicker({});
        TD1::SetDatePicker({});
        SessionTest::TearDown();
    }
    // Returns an open query owned by the caller. Held in a local of the test body, it is destroyed
    // before TearDown runs, while the session that made it still exists.
    std::unique_ptr<db::Query> openQuery(const QString& sql)
    {
        auto q = td1->NewQuery();
        q->setSql(sql);
        q->open();
        return q;
    }
};

} // namespace

// --- copying ---------------------------------------------------------------------------

TEST_F(DatasetOpsTest, CopyRecordFieldsTakesCommonFieldsThenTheNamedValues)
{
    // The two layouts differ on purpose: another column order, "A" against "a", Integer against
    // Float, Float against String, and a D that the source lacks. A copy by position or by exact
    // spelling would fail here.
    auto source = dsopsDataSet({dsopsField("A", FieldKind::Integer), dsopsField("B", FieldKind::String, 10),
                                dsopsField("C", FieldKind::Float), dsopsField("ID", FieldKind::AutoInc)});
    dsopsAddRow(*source, {"A", "B", "C"}, {7, "source", 2.5});
    auto target = dsopsDataSet({dsopsField("ID", FieldKind::AutoInc), dsopsField("a", FieldKind::Float),
                                dsopsField("B", FieldKind::String, 10), dsopsField("D", FieldKind::Integer),
                                dsopsField("C", FieldKind::String, 10)});
    // The copy writes into the row being edited and does not start one itself, so the target has
    // to be in append or edit state first.
    target->append();
    // "b" names B in any letter case: it takes the given value, not the source's; X is
    // not in the target and is passed over; the auto-increment key is the target's own.
    TD1::CopyRecordFields(*source, *target, {"b", "D", "X"}, {"given", 5, "ignored"});
    EXPECT_DOUBLE_EQ(target->asFloat("A"), 7.0);
    EXPECT_EQ(target->asString("B"), "given");
    EXPECT_EQ(target->asInteger("D"), 5);
    EXPECT_EQ(target->asString("C"), "2.5");  // converted to the target's kind
    target->post();
    // Read after the post: the target numbers its own first posted row 1.
    EXPECT_EQ(target->asInteger("ID"), 1);

    // From a query, with the platform's conversions.
    auto q = openQuery("SELECT CAST(11 AS INTEGER) AS A, CAST('з запиту' AS VARCHAR(20)) AS B, "
                       "CAST(NULL AS INTEGER) AS D FROM RDB$DATABASE");
    // A second row is begun so that values of the first cannot hide a field left uncopied. The
    // cancel at the end drops it again.
    target->append();
    TD1::CopyRecordFields(*q, *target, {}, {});
    EXPECT_DOUBLE_EQ(target->asFloat("A"), 11.0);
    EXPECT_EQ(target->asString("B"), QStringLiteral("з запиту"));
    // D and C are null for different reasons: the query has a D whose value is null, and it has no
    // C at all, so that field is left as append made it.
    EXPECT_TRUE(target->isNull("D"));
    EXPECT_TRUE(target->isNull("C"));
    target->cancel();
}

TEST_F(DatasetOpsTest, CopyRecordFieldsRefusesUnpairedValuesAndABrowsingTarget)
{
    auto source = dsopsNumbers({{"a", 1}});
    auto target = dsopsNumbers({});
    target->append();
    // Two names with one value. The lengths have to be compared before the first field is written;
    // otherwise N would already hold "a" or "x" when the error comes.
    EXPECT_THROW(TD1::CopyRecordFields(*source, *target, {"N", "V"}, {"x"}), ProgramError);
    EXPECT_TRUE(target->isNull("N"));  // nothing was copied before the refusal
    target->cancel();
    // Empty lists pair up correctly, so this refusal is due to the state alone: after the cancel
    // the target is in browse and has no row open for writing.
    EXPECT_THROW(TD1::CopyRecordFields(*source, *target, {}, {}), ProgramError);
}

TEST_F(DatasetOpsTest, AppendAllRowsPostsOneRowPerSourceRowAndLeavesTheSourceAtItsEnd)
{
    auto source = dsopsNumbers({{"a", 1}, {"b", 2}, {"c", 3}});
    // Starts the source on its second row, since record numbers count from 0. All three rows must
    // still arrive, so the walk has to go back to the first row by itself.
    source->setRecNo(1);
    auto target = dsopsNumbers({{"old", 0}});
    TD1::AppendAllRows(*source, *target);
    // One row was there and three are added. The old row stays in front of them, as the joined
    // text shows.
    EXPECT_EQ(target->recordCount(), 4);
    EXPECT_EQ(target->state(), MemDataSet::State::Browse);
    EXPECT_EQ(TD1::JoinRowValues(*target, {"N", "V"}, {":", ","}, ""), "old:0,a:1,b:2,c:3");
    // At the end of the data recNo stays on the last row, index 2 of three, while eof is true.
    // Unlike the sums and joins below, this walk does not restore the source's position.
    EXPECT_EQ(source->recNo(), 2);
    EXPECT_TRUE(source->eof());

    auto q = openQuery("SELECT CAST('q1' AS VARCHAR(5)) AS N, 10 AS V FROM RDB$DATABASE UNION ALL "
                       "SELECT CAST('q2' AS VARCHAR(5)), 20 FROM RDB$DATABASE");
    // The query gives V as an integer and the target holds a float, so the conversion of
    // CopyRecordFields is needed on this path too.
    auto fromQuery = dsopsNumbers({});
    TD1::AppendAllRows(*q, *fromQuery);
    EXPECT_EQ(TD1::JoinRowValues(*fromQuery, {"N", "V"}, {":", ","}, ""), "q1:10,q2:20");
    EXPECT_TRUE(q->eof());
}

// --- every row ---------------------------------------------------------------------------

TEST_F(DatasetOpsTest, SetFieldsOnAllRowsKeepsPositionControlsAndEditState)
{
    auto ds = dsopsDataSet({dsopsField("N", FieldKind::String, 20), dsopsField("V", FieldKind::Float),
                            dsopsField("F", FieldKind::Integer)});
    for (int i = 0; i < 3; ++i) dsopsAddRow(*ds, {"N", "V"}, {QString::number(i), i});
    ds->setRecNo(1);
    ds->edit();
    ds->setValue("N", "edited");  // a pending edit is posted, not lost
    QList<bool> disabledOnScroll;
    // Notes at each move of the cursor whether the controls were disabled. The list must be
    // non-empty and hold no false: the walk did scroll, and bound controls would not have followed
    // it.
    QObject::connect(ds.get(), &MemDataSet::afterScroll, [&] { disabledOnScroll << ds->controlsDisabled(); });

    TD1::SetFieldsOnAllRows(*ds, {"F", "V"}, {9, 0.5});
    EXPECT_EQ(ds->recNo(), 1);
    // The dataset was in edit state before the call, so the call enters it again on the same row
    // after its own posts.
    EXPECT_EQ(ds->state(), MemDataSet::State::Edit);
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_FALSE(disabledOnScroll.isEmpty());
    EXPECT_FALSE(disabledOnScroll.contains(false));
    // This drops only the edit opened again after the walk. The text "edited" and the new F and V
    // were posted before, so they survive, as the next line shows.
    ds->cancel();
    EXPECT_EQ(TD1::JoinRowValues(*ds, {"N", "F", "V"}, {"/", "/", " "}, ""), "0/9/0.5 edited/9/0.5 2/9/0.5");

    // From browse state it stays in browse; unpaired values change nothing.
    TD1::SetFieldsOnAllRows(*ds, {"F"}, {3});
    EXPECT_EQ(ds->state(), MemDataSet::State::Browse);
    // Three rows of 3 give 9. The same sum after the refused call shows that the list lengths are
    // checked before the first row is changed.
    EXPECT_DOUBLE_EQ(TD1::SumColumn(*ds, "F"), 9.0);
    EXPECT_THROW(TD1::SetFieldsOnAllRows(*ds, {"F", "V"}, {1}), ProgramError);
    EXPECT_DOUBLE_EQ(TD1::SumColumn(*ds, "F"), 9.0);

    // Has definitions but no createDataSet, so it is closed. The call must return quietly and must
    // not open it.
    MemDataSet closed;
    closed.setFieldDefs({dsopsField("F", FieldKind::Integer)});
    TD1::SetFieldsOnAllRows(closed, {"F"}, {1});
    EXPECT_FALSE(closed.isActive());
}

TEST_F(DatasetOpsTest, SetFieldsOnAllRowsWalksTheNaturalOrderAndKeepsTheIndex)
{
    auto ds = dsopsDataSet({dsopsField("N", FieldKind::String, 20), dsopsField("F", FieldKind::Integer)});
    for (const char* n : {"в", "а", "б"}) dsopsAddRow(*ds, {"N", "F"}, {QString::fromUtf8(n), 0});
    // With F equal on every row the index sorts by N, giving а, б, в, while the rows were added as
    // в, а, б. The two orders differ, so the visited list tells which one the walk used.
    ds->addIndex("ByF", "F;N");
    ds->setIndexName("ByF");
    ds->setRecNo(2);   // "в" under the index
    QStringList visited;
    QObject::connect(ds.get(), &MemDataSet::afterPost, [&] { visited << ds->asString("N"); });
    // Every row gets F = 1: under the index each post would move the row.
    TD1::SetFieldsOnAllRows(*ds, {"F"}, {1});
    // Under the index, "а" would be posted first and move behind the others: б 0, в 0, а 1. A
    // cursor that follows its row would then stand at the end with two rows unvisited.
    EXPECT_EQ(visited, (QStringList{"в", "а", "б"}));
    EXPECT_EQ(ds->indexName(), "ByF");
    // The index is active again and the same row is current. All F are now 1, so N alone decides
    // the order once more and "в" is last.
    EXPECT_EQ(ds->asString("N"), "в");
    EXPECT_EQ(TD1::JoinRowValues(*ds, {"N"}, {","}, ""), "а,б,в");
}

TEST_F(DatasetOpsTest, SumColumnCountsEveryRowAndKeepsTheEdit)
{
    auto ds = dsopsNumbers({{"a", 1.25}, {"b", QVariant()}, {"c", -0.25}, {"d", 10}});
    ds->setRecNo(2);
    ds->edit();
    // Left unposted on row "c", whose stored value is -0.25. The sum has to take the pending 5
    // instead.
    ds->setValue("V", 5);
    // 1.25 + 0 for the null + 5 + 10 = 16.25. With the stored -0.25 it would be 11.
    EXPECT_DOUBLE_EQ(TD1::SumColumn(*ds, "V"), 16.25);
    EXPECT_EQ(ds->recNo(), 2);
    EXPECT_EQ(ds->state(), MemDataSet::State::Edit);
    ds->cancel();
    EXPECT_DOUBLE_EQ(ds->asFloat("V"), 5.0);  // posted by the walk

    // Without even field definitions there is no V to look up. A closed dataset must give 0 before
    // the field is sought.
    MemDataSet closed;
    EXPECT_DOUBLE_EQ(TD1::SumColumn(closed, "V"), 0.0);

    auto q = openQuery("SELECT CAST(1.5 AS DOUBLE PRECISION) AS V FROM RDB$DATABASE UNION ALL "
                       "SELECT NULL FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE");
    EXPECT_DOUBLE_EQ(TD1::SumColumn(*q, "V"), 3.5);
    // The query is put back on its first row after the sum: 1.5 + 0 for the null + 2 = 3.5.
    EXPECT_EQ(q->recNo(), 0);
    q->close();
    EXPECT_DOUBLE_EQ(TD1::SumColumn(*q, "V"), 0.0);
}

TEST_F(DatasetOpsTest, JoinRowValuesJoinsNamedFieldsAndFallsBackToTheDefault)
{
    // names and separators run in parallel: each separator follows the value of its field, and the
    // one after the last value of the last row is dropped.
    struct Case {
        const char* what;
        QStringList names;
        QStringList separators;
        QString expected;
    };
    // For two fields the text grows as "a=1; b=2.5; c=3; " and loses its last "; ". In the third
    // case the empty name takes its " | " with it, so that separator appears nowhere. With no
    // separators the values simply run together.
    const QList<Case> cases = {
        {"two fields", {"N", "V"}, {"=", "; "}, "a=1; b=2.5; c=3"},
        {"one field", {"N"}, {", "}, "a, b, c"},
        {"an empty name is skipped", {"N", ""}, {", ", " | "}, "a, b, c"},
        {"no separators", {"N"}, {}, "abc"},
    };
    auto ds = dsopsNumbers({{"a", 1}, {"b", 2.5}, {"c", 3}});
    ds->setRecNo(1);
    for (const Case& c : cases) {
        EXPECT_EQ(TD1::JoinRowValues(*ds, c.names, c.separators, "-"), c.expected) << c.what;
        // Checked for every case, as the loop reuses one dataset: each join has to put the cursor
        // back on row 1.
        EXPECT_EQ(ds->recNo(), 1) << c.what;
    }
    auto empty = dsopsNumbers({});
    EXPECT_EQ(TD1::JoinRowValues(*empty, {"N"}, {","}, "немає"), QStringLiteral("немає"));
    // Here a row exists but its text is blank, so the default is chosen by the joined result and
    // not by the number of rows.
    auto blanks = dsopsNumbers({{"", QVariant()}});
    EXPECT_EQ(TD1::JoinRowValues(*blanks, {"N"}, {","}, "немає"), QStringLiteral("немає"));

    auto q = openQuery("SELECT CAST('x' AS VARCHAR(5)) AS N FROM RDB$DATABASE UNION ALL "
                       "SELECT CAST('y' AS VARCHAR(5)) FROM RDB$DATABASE");
    EXPECT_EQ(TD1::JoinRowValues(*q, {"N"}, {" + "}, "-"), "x + y");
    EXPECT_EQ(q->recNo(), 0);
    auto none = openQuery("SELECT CAST('x' AS VARCHAR(5)) AS N FROM RDB$DATABASE WHERE 1 = 0");
    EXPECT_EQ(TD1::JoinRowValues(*none, {"N"}, {","}, "-"), "-");
}

// --- required fields -----------------------------------------------------------------------

TEST_F(DatasetOpsTest, IsFieldEmptyGoesByTheFieldKind)
{
    // What counts as empty depends on the kind: 0 for numbers, the empty text for strings, 30
    // December 1899 at midnight for dates, and for booleans null alone, since false is a real
    // answer.
    struct Case {
        FieldKind kind;
        QVariant value;
        bool empty;
    };
    const QList<Case> cases = {
        {FieldKind::Integer, 0, true},
        {FieldKind::Integer, 3, false},
        {FieldKind::Integer, QVariant(), true},
        {FieldKind::SmallInt, -1, false},
        {FieldKind::LargeInt, qint64(1) << 32, false},  // not 0 in the low 32 bits only
        {FieldKind::Float, 0.0, true},
        {FieldKind::Float, 0.001, false},
        {FieldKind::Boolean, false, false},
        {FieldKind::Boolean, true, false},
        {FieldKind::Boolean, QVariant(), true},
        {FieldKind::String, "", true},
        {FieldKind::String, "x", false},
        {FieldKind::Memo, "текст", false},
        {FieldKind::Date, QDate(1899, 12, 30), true},
        {FieldKind::Date, QDate(2026, 1, 1), false},
        {FieldKind::DateTime, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), true},
        {FieldKind::DateTime, QDateTime(QDate(1899, 12, 30), QTime(8, 0)), false},
    };
    for (const Case& c : cases) {
        // A new dataset for each case, because the kind of column F changes. The size 10 is passed
        // to every kind alike.
        auto ds = dsopsDataSet({dsopsField("F", c.kind, 10)});
        dsopsAddRow(*ds, {"F"}, {c.value});
        EXPECT_EQ(TD1::IsFieldEmpty(*ds, "F"), c.empty) << int(c.kind) << " " << c.value.toString().toStdString();
    }
    auto ds = dsopsNumbers({});
    // The dataset has no row, yet an unknown field name must raise an error and not pass as an
    // empty field.
    EXPECT_THROW(TD1::IsFieldEmpty(*ds, "MISSING"), VedError);

    // The same rules on a query's columns. N5 guards against reading a scaled number as an
    // integer: 0.5 cut to 0 would count as empty. B0 and BN keep false apart from null.
    auto q = openQuery("SELECT CAST(0 AS INTEGER) AS I0, CAST(0 AS SMALLINT) AS SI0, "
                       "CAST(0 AS DOUBLE PRECISION) AS F0, CAST(0.5 AS NUMERIC(9,2)) AS N5, "
                       "CAST('' AS VARCHAR(5)) AS S0, CAST('a' AS VARCHAR(5)) AS SA, FALSE AS B0, "
                       "CAST(NULL AS BOOLEAN) AS BN, CAST('30.12.1899' AS TIMESTAMP) AS D0, "
                       "CAST('01.02.2026' AS TIMESTAMP) AS D1, CAST(NULL AS INTEGER) AS IN0 FROM RDB$DATABASE");
    const QList<QPair<const char*, bool>> queryCases = {
        {"I0", true}, {"SI0", true}, {"F0", true}, {"N5", false}, {"S0", true}, {"SA", false},
        {"B0", false}, {"BN", true}, {"D0", true}, {"D1", false}, {"IN0", true},
    };
    for (const auto& c : queryCases) EXPECT_EQ(TD1::IsFieldEmpty(*q, c.first), c.second) << c.first;
}

TEST_F(DatasetOpsTest, CheckRequiredFieldsFocusesAndHintsTheFirstEmptyCheckedField)
{
    auto ds = dsopsDataSet({dsopsField("A", FieldKind::Integer), dsopsField("B", FieldKind::Boolean),
                            dsopsField("C", FieldKind::Integer)});
    // A is filled and B is false, which is not empty for a boolean, so C with its 0 is the one
    // field that can fail.
    dsopsAddRow(*ds, {"A", "B", "C"}, {5, false, 0});
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    QList<QWidget*> controls;
    // The controls match the field names by position: controls[2] belongs to the third name. The
    // layout makes the form their parent, so the form deletes them.
    for (int i = 0; i < 3; ++i) {
        controls << new QLineEdit;
        layout->addWidget(controls.last());
    }
    QList<QPair<QWidget*, QString>> hints;
    TD1::SetControlHint([&](QWidget* control, const QString& text) { hints.append({control, text}); });

    // Two flags for three names: every field is checked, so C (0) is found.
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, controls, {"A", "B", "C"}, {false, false}));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].first, controls[2]);
    EXPECT_EQ(hints[0].second, QStringLiteral("Потрібно заповнити це поле"));
    // The test never shows the form itself, so the check must do so before it can set the focus.
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.focusWidget(), controls[2]);

    // With as many flags as names, an unchecked empty field passes.
    hints.clear();
    EXPECT_TRUE(TD1::CheckRequiredFields(*ds, controls, {"A", "B", "C"}, {true, true, false}));
    EXPECT_TRUE(hints.isEmpty());

    // The first empty field wins; a missing control still fails without a hint.
    ds->edit();
    ds->setValue("A", 0);
    ds->post();
    // C still holds 0 and is named first, so it is found before A. It reports controls[0], since
    // the pairing goes by position in this call's lists and not by an earlier call.
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, controls, {"C", "A"}, {}));
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0].first, controls[0]);
    hints.clear();
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, {}, {"A"}, {}));
    EXPECT_TRUE(hints.isEmpty());

    // Without the framework's hint a tool tip stands in, harmlessly.
    TD1::SetControlHint({});
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, controls, {"A"}, {true}));
}

// A field no label names is called by its tab page only when it fills the page: a memo among
// labelled fields, or the page's one field. A one-line field beside labelled ones keeps its tip.
TEST_F(DatasetOpsTest, AFieldIsCalledByItsPageOnlyWhenItFillsThePage)
{
    QTabWidget tabs;
    auto* extra = new QWidget;
    auto* extraLayout = new QFormLayout(extra);
    auto* kind = new QLineEdit;
    extraLayout->addRow(QStringLiteral("Вид"), kind);
    // Added to the form layout without a label and read-only. It shares the page with a labelled
    // one-line field, so its own tool tip must name it and not the page title.
    auto* kindName = new QLineEdit;
    kindName->setReadOnly(true);
    kindName->setToolTip(QStringLiteral("Назва виду договору"));
    extraLayout->addRow(kindName);
    tabs.addTab(extra, QStringLiteral("Додаткові дані"));
    auto* notesPage = new QWidget;
    auto* notesLayout = new QFormLayout(notesPage);
    notesLayout->addRow(QStringLiteral("Автор"), new QLineEdit);
    // A memo also without a label, beside a labelled author field. Being the large field of its
    // page, it takes the title "Примітки".
    auto* notes = new QPlainTextEdit;
    notesLayout->addRow(notes);
    tabs.addTab(notesPage, QStringLiteral("Примітки"));
    auto* codePage = new QWidget;
    auto* code = new QLineEdit;
    (new QVBoxLayout(codePage))->addWidget(code);
    tabs.addTab(codePage, QStringLiteral("Код"));

    EXPECT_EQ(core::RequiredFieldText(kindName), QStringLiteral("Потрібно заповнити поле «Назва виду договору»."));
    EXPECT_EQ(core::RequiredFieldText(kind), QStringLiteral("Потрібно заповнити поле «Вид»."));
    EXPECT_EQ(core::RequiredFieldText(notes), QStringLiteral("Потрібно заповнити поле «Примітки»."));
    EXPECT_EQ(core::RequiredFieldText(code), QStringLiteral("Потрібно заповнити поле «Код»."));
}

// The hint at the field is gone at the next mouse move (a tool tip, a second); the line in
// the window that names the field stays until the field is filled or the check passes, and
// it is shown only with its field's page.
TEST_F(DatasetOpsTest, TheLineNamingAnEmptyRequiredFieldStaysUntilTheFieldIsFilled)
{
    auto ds = dsopsDataSet({dsopsField("A", FieldKind::String, 20), dsopsField("B", FieldKind::Integer)});
    // Both fields start empty, a null text and a 0, so the order of the names decides which one is
    // reported.
    dsopsAddRow(*ds, {"A", "B"}, {QString(), 0});
    QWidget form;
    form.resize(400, 300);
    auto* layout = new QVBoxLayout(&form);
    auto* tabs = new QTabWidget;
    layout->addWidget(tabs);
    auto* first = new QWidget;
    auto* firstLayout = new QFormLayout(first);
    auto* name = new QLineEdit;
    // The ampersand marks the shortcut and the colon is decoration: the expected message has the
    // bare "Назва", so both must be stripped. The buddy ties the label to the field.
    auto* caption = new QLabel(QStringLiteral("&Назва:"));
    caption->setBuddy(name);
    firstLayout->addRow(caption, name);
    auto* second = new QWidget;
    auto* count = new QLineEdit(second);
    new QVBoxLayout(second);
    second->layout()->addWidget(count);
    tabs->addTab(first, QStringLiteral("Перша"));
    tabs->addTab(second, QStringLiteral("Друга"));
    form.show();
    // The layout has to be settled before positions are compared; without running the events the
    // geometry of the line and the field could still be unset.
    QApplication::processEvents();

    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, {name, count}, {"A", "B"}));
    QLabel* line = core::RequiredFieldLine(&form);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «Назва»."));
    EXPECT_TRUE(line->isVisible());
    // Maps the field's bottom edge into the form's coordinates, because the field sits inside a
    // tab page and the line's geometry is measured against another parent.
    EXPECT_GE(line->geometry().top(), name->mapTo(&form, QPoint(0, name->height())).y()) << "under the field";
    // The mouse moves over the window and the field, time passes: the line is still there.
    for (QWidget* over : {static_cast<QWidget*>(&form), static_cast<QWidget*>(name)}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), over->mapToGlobal(QPointF(3, 3)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(over, &move);
    }
    // Waits 2.1 seconds while running events, so that a timer meant to hide the line would get its
    // chance to fire. A plain sleep would block such a timer and prove nothing.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 2100) QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(core::RequiredFieldLine(&form), line);

    // Filled, the line goes.
    ds->edit();
    ds->setValue("A", QStringLiteral("Склад"));
    ds->post();
    // Gives a removal queued on the event loop time to happen before the window is searched again.
    QApplication::processEvents();
    EXPECT_EQ(core::RequiredFieldLine(&form), nullptr);

    // A field of another page: its line is shown with that page only; a check that passes
    // takes it away.
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, {name, count}, {"A", "B"}));
    // The pointer must be fetched anew: the earlier line has been removed from the window and the
    // old pointer may no longer be valid.
    line = core::RequiredFieldLine(&form);
    ASSERT_TRUE(line);
    // A now holds a text, so B is the first empty field. Its control is on the second page, and
    // the check has to bring that page to the front.
    EXPECT_EQ(tabs->currentWidget(), second);
    // The field fills its page alone, unlabelled: the page's title names it.
    EXPECT_EQ(line->text(), QStringLiteral("Потрібно заповнити поле «Друга»."));
    EXPECT_TRUE(line->isVisible());
    tabs->setCurrentWidget(first);
    EXPECT_FALSE(line->isVisible());
    tabs->setCurrentWidget(second);
    EXPECT_TRUE(line->isVisible());
    // B is still 0 but its flag is false and A is filled, so the check passes. The line goes
    // because of the pass, not because its field was filled.
    EXPECT_TRUE(TD1::CheckRequiredFields(*ds, {name, count}, {"A", "B"}, {true, false}));
    EXPECT_EQ(core::RequiredFieldLine(&form), nullptr);

    // A field in a row with its button is named by the row's label.
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    auto* code = new QLineEdit;
    rowLayout->addWidget(code);
    rowLayout->addWidget(new QPushButton(QStringLiteral("...")));
    firstLayout->addRow(QStringLiteral("Код"), row);
    tabs->setCurrentWidget(first);
    // Names and controls are paired anew: A goes with count and is not checked, B goes with code.
    // The label belongs to the row widget, so the name has to be sought from the field's parent.
    EXPECT_FALSE(TD1::CheckRequiredFields(*ds, {count, code}, {"A", "B"}, {false, true}));
    ASSERT_TRUE(core::RequiredFieldLine(&form));
    EXPECT_EQ(core::RequiredFieldLine(&form)->text(), QStringLiteral("Потрібно заповнити поле «Код»."));
}

// --- picked values -------------------------------------------------------------------------

TEST_F(DatasetOpsTest, PickFirmIntoFieldWritesTheKeyOrRefusesALockedFieldAndRefreshesTheList)
{
    const core::SettingsList settings;
    int offeredKey = -1;
    int pickedKey = 42;
    // Captures by reference, so changing pickedKey between the calls changes the next answer, and
    // offeredKey shows which key the dialog was opened on.
    TD1::SetFirmPicker([&](int currentKey, const core::SettingsList&) {
        offeredKey = currentKey;
        return pickedKey;
    });
    auto list = td1->NewQuery();
    list->setSql("SELECT 1 AS X FROM RDB$DATABASE");
    list->open();
    int refreshes = 0;
    // Set after the list was opened, so that first opening is not counted. From here each refresh
    // of the list adds one.
    td1->SetAfterScroll(*list, [&](db::Query&) { ++refreshes; });
    auto target = dsopsDataSet({dsopsField("F_ID", FieldKind::Integer), dsopsField("N", FieldKind::String, 5)});
    dsopsAddRow(*target, {"F_ID", "N"}, {7, "a"});

    // A locked field: the error, nothing written, the list still refreshed once.
    target->setFieldReadOnly("F_ID", true);
    // The picker runs even though the field is locked, and its answer 42 is then refused. The row
    // is left in browse state with its old key 7.
    td1->PickFirmIntoField(list.get(), 7, target.get(), "F_ID", settings);
    EXPECT_EQ(offeredKey, 7);
    ASSERT_EQ(messages->messages().size(), 1);
    EXPECT_EQ(messages->messages()[0].text, QStringLiteral("Зміна фірми заборонена. Спочатку розблокуйте поле фірми!"));
    EXPECT_EQ(messages->messages()[0].kind, core::MsgKind::Error);
    EXPECT_EQ(messages->messages()[0].buttons, core::mbOK);
    EXPECT_EQ(target->asInteger("F_ID"), 7);
    EXPECT_EQ(target->state(), MemDataSet::State::Browse);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(list->isOpen());

    // Unlocked: the key is written and posted, the pending edit with it.
    messages->clear();
    target->setFieldReadOnly("F_ID", false);
    target->edit();
    target->setValue("N", "b");
    td1->PickFirmIntoField(list.get(), 7, target.get(), "F_ID", settings);
    EXPECT_TRUE(messages->messages().isEmpty());
    EXPECT_EQ(target->asInteger("F_ID"), 42);
    EXPECT_EQ(target->asString("N"), "b");
    // Unlike the date picking below, a chosen firm is posted at once. The text "b" typed before
    // the call goes in with the same post.
    EXPECT_EQ(target->state(), MemDataSet::State::Browse);
    EXPECT_EQ(refreshes, 2);

    // Nothing chosen: nothing happens.
    pickedKey = 0;
    // A key of 0 means that no firm was chosen. The list is then not refreshed, so the counter
    // stays at 2.
    td1->PickFirmIntoField(list.get(), 42, target.get(), "F_ID", settings);
    EXPECT_EQ(target->asInteger("F_ID"), 42);
    EXPECT_EQ(refreshes, 2);

    // No target and no list: only the picker runs.
    pickedKey = 5;
    // Both pointers may be null. That offeredKey became 0 proves that the picker was still called,
    // with no field to write to.
    td1->PickFirmIntoField(nullptr, 0, nullptr, "F_ID", settings);
    EXPECT_EQ(offeredKey, 0);
    EXPECT_EQ(refreshes, 2);
    // The handler refers to refreshes, which is declared after the list and so is destroyed before
    // it. It is removed while both still exist.
    td1->SetAfterScroll(*list, {});
}

TEST_F(DatasetOpsTest, PickDateIntoFieldStartsOnTheFieldsDateAndWritesTheChoiceOnOk)
{
    QList<QDate> shown;
    bool accept = false;
    QDateTime choice;
    // The argument serves both ways: it brings the date to show and takes the one chosen. It is
    // written on acceptance only, and the returned bool stands for OK or Cancel.
    TD1::SetDatePicker([&](QDateTime& date) {
        shown << date.date();
        if (accept) date = choice;
        return accept;
    });
    auto ds = dsopsDataSet({dsopsField("DT", FieldKind::DateTime), dsopsField("D", FieldKind::Date)});
    // D is not named and stays null, which the last part of the test needs for its empty field.
    dsopsAddRow(*ds, {"DT"}, {QDateTime(QDate(2026, 3, 5), QTime(10, 0))});

    // Cancelled: the field and the state stay.
    td1->PickDateIntoField(*ds, "DT");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QDate(2026, 3, 5));
    EXPECT_EQ(ds->value("DT").toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    EXPECT_EQ(ds->state(), MemDataSet::State::Browse);

    // OK: date and time go in, the dataset left in edit state.
    accept = true;
    choice = QDateTime(QDate(2026, 4, 1), QTime(9, 30));
    td1->PickDateIntoField(*ds, "DT");
    // The choice stays a pending edit that the caller has to post or cancel. The session also
    // remembers it as its calendar date.
    EXPECT_EQ(ds->state(), MemDataSet::State::Edit);
    EXPECT_EQ(ds->value("DT").toDateTime(), choice);
    EXPECT_EQ(td1->CalendarDate(), choice);

    // An empty field opens on today; OK on the very date shown still writes it.
    choice = QDate::currentDate().startOfDay();
    // The row is still in edit state from the DT choice, so picking must work inside a running
    // edit too. The post that follows saves both fields.
    td1->PickDateIntoField(*ds, "D");
    EXPECT_EQ(shown.last(), QDate::currentDate());
    EXPECT_EQ(ds->value("D").toDate(), QDate::currentDate());
    ds->post();

    TD1::SetDatePicker({});
    // With no picker set there is nothing to ask, and the call raises an error instead of leaving
    // the field unchanged in silence.
    EXPECT_THROW(td1->PickDateIntoField(*ds, "D"), ProgramError);
}
