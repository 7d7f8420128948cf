// A small act editor made for the test, in the common shape of the program's editors:
// an edit session over the act and its goods lines, bound edits, a number from the
// numbering rules, goods turned into lines, totals, the firm picked through the real
// picker, and the save in one write. What it writes is read back from the database.
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DefaultPeriodSettings.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/pickers/Pickers.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Open() must come first, since the other steps work on the data sets it loads. AddGoods() and
// PickFirm() change only those sets in memory; the act and its lines reach their tables in Save(),
// within one write transaction.
class EdtActEditor : public QDialog {
public:
    explicit EdtActEditor(const core::SettingsList& settings) : m_settings(settings)
    {
        auto* layout = new QVBoxLayout(this);
        // The field name also serves as the object name, by which the tests find an edit. The
        // edits have no data source until Open() gives them one.
        for (const char* field : {"A_NUMBER", "A_F_ID", "A_TOTAL"}) {
            auto* edit = new TDBEdit(this);
            edit->setObjectName(QString::fromLatin1(field));
            edit->SetDataField(QString::fromLatin1(field));
            layout->addWidget(edit);
        }
        // The dialog is the parent and deletes the session.
        m_session = new TClientDS(this);
    }
    // key 0: a new act of the own firm, numbered by the firm's counter.
    void Open(int key, int myFirm)
    {
        m_key = key;
        // The first statement loads the act, the second its goods lines, with parameters matched
        // by position. For key 0 the act is appended below, so the session starts without a row.
        m_session->OpenTables(
            D1->Database(), D1->ReadTransaction(),
            TClientDS::MakeSqlList(QStringLiteral("SELECT * FROM ACT WHERE A_KEY_ID=:A_KEY_ID"),
                                   QStringLiteral("SELECT * FROM DOC_TOVAR WHERE TT_DOC_TABLE=:TT_DOC_TABLE AND "
                                                  "TT_DOC_ID=:TT_DOC_ID ORDER BY TT_KEY_ID")),
            TClientDS::MakeRows2({QStringLiteral("A_KEY_ID")}, {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")}),
            TClientDS::MakeRows2({QString::number(key)}, {QStringLiteral("ACT"), QString::number(key)}),
            QStringLiteral("A_DIS_FIELDS"));
        for (TDBEdit* e : findChildren<TDBEdit*>()) e->SetDataSource(Master());
        // An act that exists already keeps its number and date; only a new one is filled in below.
        if (key != 0) return;
        QString number;
        // The number is returned through the last argument.
        D2->NextDocNumber(QStringLiteral("MY_FIRM"), myFirm, QStringLiteral("ACT"), QString(), QString(), number);
        // The new act is only a row of the session at this point. Closing the editor without
        // Save() leaves the ACT table as it was.
        Master()->append();
        Master()->setValue(QStringLiteral("A_MF_ID"), myFirm);
        Master()->setValue(QStringLiteral("A_NUMBER"), number);
        Master()->setValue(QStringLiteral("A_DDATE"), QDate::currentDate());
        Master()->post();
    }
    // Copies one goods record into a new line and then works the totals out again from the whole
    // set of lines, so the act is right after each call.
    void AddGoods(int goodsKey, double quantity, double price)
    {
        auto item = D1->NewQuery();
        item->setSql(QStringLiteral("SELECT * FROM TOVAR WHERE TV_KEY_ID=:K"));
        item->setParam(QStringLiteral("K"), goodsKey);
        item->open();
        TD1::AddGoodsLine(*item, *Lines(), quantity, price, price, 0, QStringLiteral("UAH"));
        // The totals are fields of the act, so its row must be in edit before the calculation
        // writes them, and posted after it.
        Master()->edit();
        TD1::CalcGoodsTotals(QStringLiteral("A_TOTAL"), QStringLiteral("A_TOTAL_NET"), 20, 0, QStringLiteral("A_VAT"),
                             QStringLiteral("A_NR"), false, false, *Master(), *Lines(), m_settings);
        Master()->post();
    }
    // The present firm is passed as the starting choice, and the picker writes the chosen key into
    // A_F_ID itself.
    void PickFirm()
    {
        D1->PickFirmIntoField(nullptr, Master()->asInteger(QStringLiteral("A_F_ID")), Master(),
                              QStringLiteral("A_F_ID"), m_settings);
    }
    // Returns true only after the commit. A database error is reported and gives false, while the
    // session keeps its edits, so the caller can correct them and save again.
    bool Save()
    {
        D1->StartWrite();
        try {
            auto aux = D1->NewWriteQuery();
            // A new act goes in with m_key 0 and comes out with the key it was given. A false
            // result ends the transaction before any line is written.
            if (!m_session->WriteMaster(QStringLiteral("Іван"), 0, QStringLiteral("ACT_KEY_GEN"), QString(),
                                        QStringLiteral("A_USERNAME"), QStringLiteral("A_KEY_ID"),
                                        QStringLiteral("A_CHNG_DDATE"), QStringLiteral("ACT"), {QStringLiteral("A_NUMBER")},
                                        Master()->asString(QStringLiteral("A_NUMBER")), D1->WriteQuery(), *aux, *Master(),
                                        m_key)) {
                D1->RollbackWrite();
                return false;
            }
            // Has to follow the act: the lines are stored under m_key, which a new act does not
            // have until WriteMaster() has run.
            m_session->WriteDetail(m_key, QStringLiteral("ACT"), QStringLiteral("TT_DOC_TABLE"), *Lines(),
                                   QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"),
                                   *aux, D1->WriteQuery(), {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
            D1->CommitWrite();
            return true;
        } catch (const db::DbError& e) {
            D1->ReportDbWriteError(e);
            return false;
        }
    }
    // The index follows the order of the statements in Open(): 0 is the act, 1 the goods lines.
    data::MemDataSet* Master() const { return m_session->ClientDataSet(0); }
    data::MemDataSet* Lines() const { return m_session->ClientDataSet(1); }
    // Stays 0 for a new act until it is saved.
    int Key() const { return m_key; }
    TClientDS* Session() const { return m_session; }

private:
    core::SettingsList m_settings;
    TClientDS* m_session = nullptr;
    int m_key = 0;
};

// The firm list in choose mode: the user highlights firm 77 and presses "ВИБРАТИ".
class EdtFirmList : public QDialog, public framework::ChoosableListWindow {
public:
    void OpenList(const QString&, const QString& caption, const QStringList&, const QStringList&, const QStringList&,
                  const QStringList&, const core::SettingsList&)
    {
        // The title is the only thing kept from the call; the test reads it back as the caption of
        // the picker.
        setWindowTitle(caption);
    }
    void ShowSelectAction() override {}
    // Claims to have found any record, since there are no rows here to search.
    bool LocateRecord(const QString&, int) override { return true; }
};

class RecordEditorTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The editor reaches the session through this global, so it is set before anything else is
        // built.
        D1 = td1.get();
        main = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        framework::RegisterPickers();
        framework::RegisterListWindow(QStringLiteral("TListFirmForm"),
                                      framework::ListWindowOf<EdtFirmList>());
        // Takes the place of running a dialog, so nothing waits for a user. The firm list
        // "chooses" key 77, set before Accepted is returned because the picker reads it
        // afterwards. Any other dialog is turned down.
        core::setModalRunner([this](QDialog& d) {
            if (!dynamic_cast<EdtFirmList*>(&d)) return int(QDialog::Rejected);
            pickerCaption = d.windowTitle();
            D1->SetSelectedKey(77);
            return int(QDialog::Accepted);
        });
        core::LoadFirmUserSettings(settings, [] { return QStringLiteral("Іван"); }, [] { return QStringLiteral("host"); });
        td1->RunWrite([&] {
            td1->InsertRecord(QStringLiteral("TOVAR"), {QStringLiteral("TV_KEY_ID"), QStringLiteral("TV_SNAME"), QStringLiteral("TV_UNIT")},
                              {601, QStringLiteral("Фарба"), QStringLiteral("л")}, false);
            // The editor's pickers open for a user who may read their tables: an administrator.
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                               QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                              {7, QStringLiteral("Іван"), -1, -1, -1}, false);
        });
        // The rights are read from the USERS row, so it has to be written first.
        td1->LoadUserRights(7);
        td1->SetCurrentUser(7);
    }
    void TearDown() override
    {
        // The runner captures this fixture and must not be left behind for a later test, when the
        // fixture is gone.
        core::setModalRunner({});
        TD1::SetFirmPicker({});
        TD1::SetDatePicker({});
        TD1::SetControlHint({});
        framework::UnregisterListWindow(QStringLiteral("TListFirmForm"));
        // Taken down in the reverse order of SetUp(). The global is cleared before the base class
        // ends the session it points to.
        d2.reset();
        main.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // The statement must call its parameter :K and its result V.
    QVariant stored(const QString& sql, int key)
    {
        return td1->SelectValue(sql, {QStringLiteral("K")}, {key}, QStringLiteral("V"), QMetaType::QString);
    }
    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> main;
    std::unique_ptr<TD2> d2;
    QString pickerCaption;
};

TEST_F(RecordEditorTest, NewActIsNumberedTotalledPickedAndSavedWhole)
{
    EdtActEditor editor(settings);
    editor.Open(0, 5);
    // The edit shows the number although it was set on the row, so the binding works in that
    // direction.
    EXPECT_EQ(editor.findChild<TDBEdit*>(QStringLiteral("A_NUMBER"))->text(), QStringLiteral("1"));
    editor.AddGoods(601, 3, 10.5);
    // The same goods a second time make a second line; they are not merged with the first, as the
    // count of 2 below confirms.
    editor.AddGoods(601, 1, 0.1);
    editor.PickFirm();
    EXPECT_EQ(pickerCaption.endsWith(QStringLiteral(">Вибір фірми")), true) << pickerCaption.toStdString();
    // The key picked in the list has gone through the row into the bound edit.
    EXPECT_EQ(editor.findChild<TDBEdit*>(QStringLiteral("A_F_ID"))->text(), QStringLiteral("77"));
    ASSERT_TRUE(editor.Save()) << messages->texts().join(u'\n').toStdString();
    const int key = editor.Key();
    ASSERT_GT(key, 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT A_NUMBER AS V FROM ACT WHERE A_KEY_ID=:K"), key).toString(), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("SELECT A_F_ID AS V FROM ACT WHERE A_KEY_ID=:K"), key).toInt(), 77);
    // 3 × 10.50 + 0.10 = 31.60 net; 20 % VAT on top.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT A_TOTAL_NET AS V FROM ACT WHERE A_KEY_ID=:K"), key).toDouble(), 31.6);
    // 31.60 × 1.2 = 37.92.
    EXPECT_DOUBLE_EQ(stored(QStringLiteral("SELECT A_TOTAL AS V FROM ACT WHERE A_KEY_ID=:K"), key).toDouble(), 37.92);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) AS V FROM DOC_TOVAR WHERE TT_DOC_TABLE='ACT' AND TT_DOC_ID=:K"), key).toInt(), 2);

    // Opened again: the lines are there, and the next act of the firm takes the next number.
    EdtActEditor again(settings);
    again.Open(key, 5);
    EXPECT_EQ(again.Lines()->recordCount(), 2);
    // Loading an act must not mark it as changed.
    EXPECT_FALSE(again.Session()->HasChanges());
    EdtActEditor next(settings);
    next.Open(0, 5);
    // The first act was saved with number 1, so the counter now offers 2.
    EXPECT_EQ(next.Master()->asString(QStringLiteral("A_NUMBER")), QStringLiteral("2"));
}

TEST_F(RecordEditorTest, FailedSaveKeepsTheEditsAndSaysWhy)
{
    EdtActEditor editor(settings);
    editor.Open(0, 5);
    editor.AddGoods(601, 2, 4);
    // A line whose name does not fit its column: the database refuses the whole save.
    data::MemDataSet& lines = *editor.Lines();
    // Puts the cursor on the line to be spoiled; the edits below act on the current line.
    lines.first();
    lines.edit();
    // With its usual size the field would stop the long name in memory, and the error has to come
    // from the database.
    lines.fieldDef(QStringLiteral("TT_SNAME")).size = 10000;   // past the editor's own limit
    lines.setValue(QStringLiteral("TT_SNAME"), QString(600, QLatin1Char('x')));
    lines.post();
    // The act is written before its lines, so it has already gone into the transaction when the
    // line fails. The count of zero below shows that it was taken back as well.
    EXPECT_FALSE(editor.Save());
    // One failed save gives one message, not one for each step.
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка запису до бази даних. \r\n")));
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS V FROM ACT"), {}, {}, QStringLiteral("V"), QMetaType::Int).toInt(), 0);
    // Everything typed is still in the editor; put right, the same session saves.
    EXPECT_EQ(lines.asString(QStringLiteral("TT_SNAME")).size(), 600);
    EXPECT_TRUE(editor.Session()->HasChanges());
    lines.edit();
    lines.setValue(QStringLiteral("TT_SNAME"), QStringLiteral("Фарба"));
    lines.post();
    // Cleared so that a failure of the second save would print its own message only.
    messages->clear();
    ASSERT_TRUE(editor.Save()) << messages->texts().join(u'\n').toStdString();
    // One line in the table: the failed attempt left nothing behind that the second save would
    // double.
    EXPECT_EQ(td1->SelectValue(QStringLiteral("SELECT COUNT(*) AS V FROM DOC_TOVAR"), {}, {}, QStringLiteral("V"), QMetaType::Int).toInt(), 1);
}

} // namespace
