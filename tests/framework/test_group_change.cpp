// The group change of a parameter over a real database: the dialog of each kind of value,
// and one write that touches the chosen records only, refuses what is no key list before
// asking, writes nothing when cancelled and reports a write that failed.
#include "BinFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "framework/dm2/ParamsChangeForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Decodes the literal as UTF-8, which the Cyrillic labels and messages need; plain ASCII names
// pass through it unchanged.
QString gcU(const char* text) { return QString::fromUtf8(text); }

// Finds a child by object name and widget type together, so a widget of another class under the
// same name counts as missing. The check is EXPECT because ASSERT cannot be used in a function
// that returns a value; the name is printed on failure.
template <class W>
W* gcChild(QWidget& form, const char* name)
{
    W* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Each test starts from five SCHET records, keys 701 to 705, with identical values, so a write
// that strays beyond the chosen keys shows up in column().
class GroupChange : public testsupport::FrameworkSessionTest {
protected:
    void SetUp() override
    {
        // The base goes first because the inserts and td1 below rely on the session it prepares.
        FrameworkSessionTest::SetUp();
        addFirm(501, gcU("Покупець"));
        for (int key = 701; key <= 705; ++key) addInvoice(key, 501, QString::number(key));
        // S_STATE is not set here, and the type test counts on it reading back as empty.
        exec(gcU("UPDATE SCHET SET S_ACTIVE=-1, S_MASTER_USER=7"));
        // Supplies the SchetState types of period 1, from which the type test picks one.
        td1->FillDefaultTypesOfPeriod(gcU("SchetState"), 1);
    }
    void TearDown() override
    {
        // The answerer is global, and one test installs a lambda holding a reference to its local
        // list, so it must be dropped before the next test runs.
        core::setMessageAnswerer({});
        FrameworkSessionTest::TearDown();
    }
    // The dialog seen by work, which answers with its result.
    void onDialog(std::function<int(TParamsChangeForm&)> work)
    {
        // Stands in for showing the dialog: work acts as the user, and the number it returns is
        // taken as the dialog's result. It is captured by value because the runner is called after
        // onDialog has returned.
        core::setModalRunner([work](QDialog& dialog) {
            auto* form = qobject_cast<TParamsChangeForm*>(&dialog);
            // Any other window fails the test and is answered as cancelled, so the run does not
            // wait for a user.
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            shown = true;
            return work(*form);
        });
    }
    // Returns one column as text in key order, so index 0 is record 701 and index 4 is 705. The
    // name is pasted into the SQL, so pass only literal column names. A NULL compares equal to an
    // empty string.
    QStringList column(const QString& name)
    {
        QStringList out;
        auto q = td1->NewQuery();
        q->setSql(gcU("SELECT ") + name + gcU(" FROM SCHET ORDER BY S_KEY_ID"));
        q->open();
        for (; !q->eof(); q->next()) out << q->field(0).asString();
        return out;
    }
    // Being static, it can be set by the runner without capturing the fixture, but it also keeps
    // its value between tests, so a test that reads it must clear it first.
    static inline bool shown = false;
};

TEST_F(GroupChange, AFlagStartsAtTheCurrentValueAndTheAnswerGoesToTheChosenRecordsOnly)
{
    onDialog([](TParamsChangeForm& form) {
        EXPECT_EQ(form.windowTitle(), gcU("Групова зміна параметру"));
        EXPECT_TRUE(gcChild<QCheckBox>(form, "CB1")->isChecked());
        EXPECT_EQ(gcChild<QCheckBox>(form, "CB1")->text(), gcU("Активний"));
        EXPECT_TRUE(gcChild<QWidget>(form, "LookupPanel")->isHidden());
        EXPECT_TRUE(gcChild<QWidget>(form, "TypePanel")->isHidden());
        // The box starts checked from the current value -1; one click clears it, which is stored
        // as 0.
        gcChild<QCheckBox>(form, "CB1")->click();
        form.SaveBtnClick();
        return form.result();
    });
    // The blank after the first comma is deliberate: the key list is accepted with it.
    EXPECT_TRUE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("702, 704,705"), gcU("S_ACTIVE"), gcU("-1"), gcU("Активний"),
                                     TParamsChangeForm::FlagValue, nullptr, QString(), QString(), QString(), QString()));
    EXPECT_EQ(column(gcU("S_ACTIVE")), (QStringList{gcU("-1"), gcU("0"), gcU("-1"), gcU("0"), gcU("0")}));
}

TEST_F(GroupChange, ATypeWithoutCurrentValueStartsAtZeroAndAChosenTypeIsWritten)
{
    // Zero is what an unchosen type is written as, so a real key other than 0 is needed to tell
    // the two apart.
    const int state = td1->SelectValue(gcU("SELECT FIRST 1 TP_KEY_ID AS K FROM TYPES WHERE TP_CATEGORY='SchetState' AND "
                                         "TP_PERIOD_ID=1 ORDER BY TP_KEY_ID DESC"),
                                       {}, {}, gcU("K"), QMetaType::Int)
                          .toInt();
    ASSERT_NE(state, 0);
    onDialog([state](TParamsChangeForm& form) {
        EXPECT_EQ(form.Row()->asString(gcU("F1")), gcU("0"));
        EXPECT_EQ(gcChild<QLabel>(form, "L2")->text(), gcU("Стан"));
        EXPECT_NE(form.TypeTree(), nullptr);
        EXPECT_TRUE(gcChild<QWidget>(form, "LookupPanel")->isHidden());
        // The choice is set in the form's row instead of by clicking in the tree; saving takes the
        // value from there.
        form.Row()->setValue(gcU("F1"), state);
        form.SaveBtnClick();
        return form.result();
    });
    EXPECT_TRUE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("701,703,705"), gcU("S_STATE"), QString(), gcU("Стан"),
                                     TParamsChangeForm::TypeTreeValue, nullptr, gcU("SchetState"), gcU("1"), QString(),
                                     QString()));
    const QString s = QString::number(state);
    // Keys 701, 703 and 705 get the type, while 702 and 704 stay empty.
    EXPECT_EQ(column(gcU("S_STATE")), (QStringList{s, QString(), s, QString(), s}));
    // Written without a choice, the type is 0.
    onDialog([](TParamsChangeForm& form) {
        form.SaveBtnClick();
        return form.result();
    });
    EXPECT_TRUE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("702"), gcU("S_STATE"), QString(), gcU("Стан"),
                                     TParamsChangeForm::TypeTreeValue, nullptr, gcU("SchetState"), gcU("1"), QString(),
                                     QString()));
    // Index 1 is record 702, still empty after the first write, so the 0 can only come from the
    // second.
    EXPECT_EQ(column(gcU("S_STATE")).value(1), gcU("0"));
}

TEST_F(GroupChange, AListValueStartsEmptyWithoutCurrentValueAndTheChosenKeyIsWritten)
{
    insert(gcU("USERS"), {gcU("U_KEY_ID"), gcU("U_SNAME")}, {8, gcU("Богдан")});
    // The query stays owned by the test and must remain open through the call below, which
    // receives only a plain pointer.
    auto users = td1->NewQuery();
    users->setSql(gcU("SELECT U_KEY_ID, U_SNAME FROM USERS WHERE U_GRP_ID IS NULL ORDER BY U_SNAME"));
    users->open();
    onDialog([](TParamsChangeForm& form) {
        // Unlike a type, which starts at 0, a list value without a current one starts empty.
        EXPECT_EQ(form.Row()->asString(gcU("F1")), QString());
        EXPECT_EQ(gcChild<QLabel>(form, "L1")->text(), gcU("Відповідальний"));
        EXPECT_TRUE(gcChild<QWidget>(form, "CheckPanel")->isHidden());
        auto* box = gcChild<TDBLookupComboBox>(form, "F1LookupCB");
        // As the user picks it.
        box->setCurrentIndex(box->findText(gcU("Богдан")));
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand.
        Q_EMIT box->activated(box->currentIndex());
        form.SaveBtnClick();
        return form.result();
    });
    EXPECT_TRUE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("704"), gcU("S_MASTER_USER"), QString(),
                                     gcU("Відповідальний"), TParamsChangeForm::LookupValue, users.get(), QString(),
                                     QString(), gcU("U_KEY_ID"), gcU("U_SNAME")));
    EXPECT_EQ(column(gcU("S_MASTER_USER")), (QStringList{gcU("7"), gcU("7"), gcU("7"), gcU("8"), gcU("7")}));
}

TEST_F(GroupChange, CancelWritesNothing)
{
    onDialog([](TParamsChangeForm& form) {
        // The flag is changed before cancelling, so the test shows that an edited value is dropped
        // too.
        gcChild<QCheckBox>(form, "CB1")->click();
        gcChild<QPushButton>(form, "CancelBtn")->click();
        return form.result();
    });
    EXPECT_FALSE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("701,702"), gcU("S_ACTIVE"), gcU("-1"), gcU("Активний"),
                                      TParamsChangeForm::FlagValue, nullptr, QString(), QString(), QString(), QString()));
    EXPECT_EQ(column(gcU("S_ACTIVE")), QStringList(5, gcU("-1")));
}

TEST_F(GroupChange, KeysThatAreNoListAreRefusedBeforeTheUserIsAsked)
{
    // An earlier test may have left this true.
    shown = false;
    // The dialog would save if it appeared, so a late refusal would also show in the column check
    // at the end.
    onDialog([](TParamsChangeForm& form) {
        form.SaveBtnClick();
        return form.result();
    });
    // Pasted into a condition, this text would close the bracket and match every record. It must
    // raise an error, not just return false.
    EXPECT_THROW(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("701) OR (1=1"), gcU("S_ACTIVE"), gcU("-1"), gcU("А"),
                                      TParamsChangeForm::FlagValue, nullptr, QString(), QString(), QString(), QString()),
                 ProgramError);
    EXPECT_FALSE(shown);
    // An empty key list is no error: the call returns false, again without a dialog.
    EXPECT_FALSE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), QString(), gcU("S_ACTIVE"), gcU("-1"), gcU("А"),
                                      TParamsChangeForm::FlagValue, nullptr, QString(), QString(), QString(), QString()));
    EXPECT_FALSE(shown);
    EXPECT_EQ(column(gcU("S_ACTIVE")), QStringList(5, gcU("-1")));
}

TEST_F(GroupChange, AFailedWriteIsReportedAndChangesNothing)
{
    // A value the column cannot take.
    auto list = td1->NewQuery();
    // RDB$DATABASE is Firebird's one-row system table, so this yields exactly one key and name
    // without test data. The key is text, while S_MASTER_USER holds numbers.
    list->setSql(gcU("SELECT CAST('нечисло' AS VARCHAR(20)) AS K, CAST('Хибне' AS VARCHAR(20)) AS N FROM RDB$DATABASE"));
    list->open();
    onDialog([](TParamsChangeForm& form) {
        auto* box = gcChild<TDBLookupComboBox>(form, "F1LookupCB");
        box->setCurrentIndex(0);
        Q_EMIT box->activated(0);
        form.SaveBtnClick();
        return form.result();
    });
    QStringList told;
    // Collects each message and answers OK at once, so the error report does not wait for a user.
    core::setMessageAnswerer([&told](const core::MessageRequest& r) {
        told << r.text;
        return int(core::mrOk);
    });
    EXPECT_FALSE(d2->GroupChangeParam(gcU("SCHET"), gcU("S_KEY_ID"), gcU("701,702"), gcU("S_MASTER_USER"), gcU("7"), gcU("Користувач"),
                                      TParamsChangeForm::LookupValue, list.get(), QString(), QString(), gcU("K"), gcU("N")));
    // ASSERT, because the next line reads told[0].
    ASSERT_EQ(told.size(), 1);
    // Only the opening words are compared, leaving the details after them free to vary.
    EXPECT_TRUE(told[0].startsWith(gcU("Помилка запису до бази даних."))) << told[0].toStdString();
    EXPECT_EQ(column(gcU("S_MASTER_USER")), QStringList(5, gcU("7")));
}

} // namespace
