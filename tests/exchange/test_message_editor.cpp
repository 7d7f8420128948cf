// The message editor "E-mail повідомлення" over a real database, on a message received by
// mail: what the mail brought (the sender's organisation, the time it came, its header
// lines) is shown and takes no typing, also once the message is being edited, and a save
// keeps it.
#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "exchange/mail/ActionForm.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/BoundBoxes.h"
#include "support/TestDb.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Each test starts with one stored message, ACTION_F row 21, tied to firm 1, contact 11, period 1
// and user 7. A test opens it in an editor of its own, a local object that is gone before TearDown
// drops the TD2 and the main form.
class MessageEditorTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // D1 only borrows the session object and td1 keeps owning it, so TearDown sets D1 back to
        // null before the base class cleans up.
        D1 = td1.get();
        // Neither test expects a question or a sub-window. One that opens is reported by its
        // object name and answered with Rejected, so it cannot block the run waiting for a user.
        core::setModalRunner([](QDialog& dialog) {
            ADD_FAILURE() << "unexpected modal window " << dialog.objectName().toStdString();
            return int(QDialog::Rejected);
        });
        mainForm = std::make_unique<TVEDMainForm>();
        d2 = std::make_unique<TD2>();
        td1->RunWrite([&] {
            testsupport::AddPeriodsAndOwnFirms(*td1);
            td1->InsertRecord(QStringLiteral("USERS"),
                              {QStringLiteral("U_KEY_ID"), QStringLiteral("U_SNAME"), QStringLiteral("U_ADMIN"),
                               QStringLiteral("U_PERIOD_ALL"), QStringLiteral("U_MY_FIRM_ALL")},
                              {7, QStringLiteral("Оксана"), -1, -1, -1}, false);
            // The firm's name "Клієнт" differs from the organisation "ТОВ Клієнт" stored in the
            // message below, so a check for one cannot pass because the editor showed the other.
            td1->InsertRecord(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_IS_DELETED")},
                              {1, QStringLiteral("Клієнт"), 0}, false);
            td1->InsertRecord(QStringLiteral("FIRM_CONTACT"),
                              {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT"),
                               QStringLiteral("FC_EMAIL"), QStringLiteral("FC_MAIN_CONTACT")},
                              {11, 1, QStringLiteral("Петро"), QStringLiteral("petro@klient.ua"), -1}, false);
            // A message as the mail import stores a received one.
            td1->InsertRecord(QStringLiteral("ACTION_F"),
                              {QStringLiteral("ACT_KEY_ID"), QStringLiteral("ACT_PERIOD_ID"), QStringLiteral("ACT_MASTER_USER"),
                               QStringLiteral("ACT_F_ID"), QStringLiteral("ACT_F_CONTACT_ID"), QStringLiteral("ACT_DDATE"),
                               QStringLiteral("ACT_TYPE"), QStringLiteral("ACT_ACTION_SUBJECT"), QStringLiteral("ACT_ACTION_TEXT"),
                               QStringLiteral("ACT_ACTION_USER_ADDR"), QStringLiteral("ACT_ACTION_F_ADDR"),
                               QStringLiteral("ACT_ACTION_F_ORG"), QStringLiteral("ACT_ACTION_RECEIVED_DDATE"),
                               QStringLiteral("ACT_ACTION_HEADER")},
                              {21, 1, 7, 1, 11, QDateTime(QDate(2025, 3, 3), QTime(9, 0)), -501, QStringLiteral("Замовлення"),
                               QStringLiteral("Доброго дня"), QStringLiteral("office@alfa.ua"), QStringLiteral("petro@klient.ua"),
                               QStringLiteral("ТОВ Клієнт"), QDateTime(QDate(2025, 3, 3), QTime(8, 59, 30)),
                               QStringLiteral("From: petro@klient.ua\r\nSubject: Замовлення")},
                              false);
        });
        // The rights can be loaded only now, because user 7 was written by the block above.
        td1->LoadUserRights(7);
        td1->ReadTransaction().commitRetaining();
        // Period 1 and user 7 repeat ACT_PERIOD_ID and ACT_MASTER_USER of the message, here as
        // strings.
        settings.append(QStringLiteral("PD_KEY_ID"), QStringLiteral("1"));
        settings.append(QStringLiteral("M_KEY_ID"), QStringLiteral("101"));
        settings.append(QStringLiteral("U_KEY_ID"), QStringLiteral("7"));
    }
    void TearDown() override
    {
        // The runner is set for the whole program, not for this fixture, so it is cleared here.
        // The TD2 and the main form then go in the reverse of the order they were made in.
        core::setModalRunner({});
        d2.reset();
        mainForm.reset();
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // Reads a column of message 21 from the table with a new query, not from the editor's data
    // set, so it shows what was really saved. The name is pasted into the SQL and must be a plain
    // column name. A missing row gives an invalid QVariant.
    QVariant stored(const QString& column)
    {
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ACTION_F WHERE ACT_KEY_ID=21"));
        q->open();
        return q->isEmpty() ? QVariant() : q->field(0).asVariant();
    }

    core::SettingsList settings;
    std::unique_ptr<TVEDMainForm> mainForm;
    std::unique_ptr<TD2> d2;
};

TEST_F(MessageEditorTest, WhatAReceivedMessageBroughtIsShownTakesNoTypingAndIsKeptBySaving)
{
    exchange::TActionForm editor;
    editor.OpenMessage(nullptr, 21, settings);
    editor.show();
    data::MemDataSet& message = *editor.Message();
    // The subject may be typed into, and doing so takes the data set out of Browse. The boxes
    // below are then tried while the row is being edited, when a writable box could change it.
    testsupport::typeInto(testsupport::boundBox(editor, QStringLiteral("ACT_ACTION_SUBJECTDBEdit")),
                          QStringLiteral("Замовлення №5"));
    ASSERT_NE(message.state(), data::MemDataSet::State::Browse);
    const QStringList boxes{QStringLiteral("ACT_ACTION_F_ORGDBEdit"), QStringLiteral("ACT_ACTION_RECEIVED_DDATEDBEdit"),
                            QStringLiteral("HeaderDBMemo")};
    // Runs parallel to boxes: shown[i] is the value of boxes[i] before typing, and the loop after
    // the save relies on the same index.
    QList<QVariant> shown;
    for (const QString& name : boxes) {
        SCOPED_TRACE(name.toStdString());
        const testsupport::BoundBox box = testsupport::boundBox(editor, name);
        ASSERT_TRUE(box.widget);
        shown << message.value(box.field);
        // With an empty value the comparisons below would prove little, so each field must hold
        // something first.
        ASSERT_FALSE(shown.last().isNull());
        testsupport::typeInto(box, testsupport::typedTextFor(message, box.field));
        message.runRecordUpdaters();   // what was typed goes into the row, as on saving
        // Both checks are needed: a box can report itself read-only while its updater still writes
        // to the row, and the second check catches that.
        EXPECT_TRUE(box.readOnly());
        EXPECT_TRUE(testsupport::sameFieldValue(message.value(box.field), shown.last()))
            << message.asString(box.field).toStdString();
    }
    // The captions the user reads beside them.
    QStringList captions;
    // The texts are compared whole, so the space after "Організація:" is part of the expected
    // caption.
    for (const QLabel* label : editor.findChildren<QLabel*>()) captions << label->text();
    for (const char* caption : {"Організація: ", "Отримано:", "e-mail: заголовки"})
        EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;

    ASSERT_TRUE(editor.SaveMessage());
    // The changed subject proves that the save wrote the row. Without it the unchanged fields
    // below could just mean that nothing was saved.
    EXPECT_EQ(stored(QStringLiteral("ACT_ACTION_SUBJECT")).toString(), QStringLiteral("Замовлення №5"));
    for (int i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(boxes[i].toStdString());
        const QVariant value = stored(testsupport::boundBox(editor, boxes[i]).field);
        EXPECT_TRUE(testsupport::sameFieldValue(value, shown[i])) << value.toString().toStdString();
    }
    // Compared with the time given in SetUp, not with what the editor showed, so a value misread
    // on opening and then written back is caught too. It differs from ACT_DDATE, 9:00:00, and has
    // seconds that a save could lose.
    EXPECT_EQ(stored(QStringLiteral("ACT_ACTION_RECEIVED_DDATE")).toDateTime(),
              QDateTime(QDate(2025, 3, 3), QTime(8, 59, 30)));
}

// Nothing is typed here: the test looks at the state right after opening, before any edit.
TEST_F(MessageEditorTest, AStoredMessageOpensWithItsFirmsNameAndKeepsItsContactAndAddress)
{
    exchange::TActionForm editor;
    editor.OpenMessage(nullptr, 21, settings);
    auto* firm = editor.findChild<QLineEdit*>(QStringLiteral("FirmNameEdit"));
    ASSERT_NE(firm, nullptr);
    EXPECT_EQ(firm->text(), QStringLiteral("Клієнт"));
    const data::MemDataSet& message = *editor.Message();
    // Filling in the firm's name must not count as an edit, so the row is still in Browse, with
    // the contact and address it was stored with.
    EXPECT_EQ(message.state(), data::MemDataSet::State::Browse);
    EXPECT_EQ(message.asInteger(QStringLiteral("ACT_F_CONTACT_ID")), 11);
    EXPECT_EQ(message.asString(QStringLiteral("ACT_ACTION_F_ADDR")), QStringLiteral("petro@klient.ua"));
}

} // namespace
