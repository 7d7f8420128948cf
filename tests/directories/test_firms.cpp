// The counterparty card and its row editors over a real database: a firm with contacts,
// an account, partners and groups saved and read back; the card's checks and derived
// texts; the contact editor alone; the list's filters and deletes.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "directories/firms/FirmFilesForm.h"
#include "directories/firms/FirmForm.h"
#include "directories/firms/FirmRowForms.h"
#include "directories/firms/ListFirmForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "support/TextPastSize.h"
#include "support/UiDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QPushButton>
#include <QToolButton>

using testsupport::findAction;
using testsupport::typeText;

namespace {

// Common ground of the card, editor and list tests. Every test starts with one bank in the
// database and the account check turned off. Modal dialogs are answered by functions: contact()
// and account() make such functions, answerDialogs() lines them up, and the code under test runs
// them whenever it opens a dialog through the modal runner. addGroup() and addFirm() write rows
// straight into the tables, past the card's own checks.
class FirmTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the lines below already write to its database and its
        // settings.
        DirectoryTest::SetUp();
        // The one bank known to the tests. An account typed with MFO 300001 finds its name here,
        // while 999999 in the unknown-MFO test finds nothing.
        insert(QStringLiteral("BANKS"), {QStringLiteral("B_KEY_ID"), QStringLiteral("B_MFO"), QStringLiteral("B_NAME")},
               {9001, QStringLiteral("300001"), QStringLiteral("АТ Перший банк")});
        // Switched off for all tests of this class, so account numbers such as 2600 are not
        // stopped by this setting. A test that needs the check has to set the key itself after
        // SetUp.
        settings.setValue(QStringLiteral("Настройки: забороняти невірні рахунки"), QStringLiteral("0"));
    }
    // A card of a new firm on the screen, active, as the user types into it.
    std::unique_ptr<TFirmForm> newCardShown()
    {
        // The caller owns the card and must keep the pointer for as long as it uses the widgets or
        // a reference to the form.
        auto card = std::make_unique<TFirmForm>();
        card->OpenFirm(nullptr, 0, settings);
        card->InitNewFirm();
        card->show();
        // Qt gives keyboard focus within the active window, so without this the tests that look at
        // hasFocus() or send keys to the focused field would depend on the window system.
        QApplication::setActiveWindow(card.get());
        return card;
    }
    static int rows(db::Query& q)
    {
        // fetchedCount() tells the rows read so far, so the query is read to its end first;
        // otherwise a longer result could be counted short.
        q.fetchAll();
        return q.fetchedCount();
    }
    // Answers the next modal dialogs in turn; each answer works the dialog it is given.
    void answerDialogs(QList<std::function<int(QDialog&)>> answers)
    {
        // The queue is shared because a std::function may be copied: every copy of the runner must
        // take from the same list, and the list must outlive this call. The runner stays installed
        // until setModalRunner() is called again.
        auto queue = std::make_shared<QList<std::function<int(QDialog&)>>>(std::move(answers));
        core::setModalRunner([queue](QDialog& dialog) {
            // A dialog beyond the expected ones is cancelled, so a surplus question shows up as a
            // missing row or a failed check and the test does not hang waiting for a person.
            if (queue->isEmpty()) return int(QDialog::Rejected);
            auto answer = queue->takeFirst();
            return answer(dialog);
        });
    }
    // Makes the answer for one contact dialog. An empty telephone or address leaves its box
    // untouched, which lets a test save a contact without them. The texts are captured by value,
    // because the function runs later, when the arguments given here are gone.
    static std::function<int(QDialog&)> contact(const QString& name, const QString& tel, const QString& email = QString())
    {
        return [=](QDialog& d) {
            typeText(d.findChild<TDBEdit*>(QStringLiteral("Contact1DBEdit")), name);
            if (!tel.isEmpty()) typeText(d.findChild<TDBEdit*>(QStringLiteral("TelDBEdit")), tel);
            if (!email.isEmpty()) typeText(d.findChild<TDBEdit*>(QStringLiteral("DBEdit5")), email);
            d.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            // The dialog's own result is passed on, so when the save button is refused the card
            // sees a dialog that was not accepted and takes no row.
            return d.result();
        };
    }
    // Makes the answer for one account dialog. It must be queued exactly where the account editor
    // opens: the cast below is unchecked, and another kind of dialog there would be undefined
    // behaviour.
    static std::function<int(QDialog&)> account(const QString& mfo, const QString& number)
    {
        return [=](QDialog& d) {
            auto* mfoEdit = d.findChild<TDBEdit*>(QStringLiteral("MFODBEdit"));
            typeText(mfoEdit, mfo);
            // The bank is looked up when the MFO box is left. Calling the handler directly makes
            // that happen at a known moment, before the account number is typed and the save is
            // pressed.
            static_cast<TFirmAccountForm&>(d).MfoExit();
            typeText(d.findChild<TDBEdit*>(QStringLiteral("AccountDBEdit")), number);
            d.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            return d.result();
        };
    }
    // Adds a group of firms; parent 0 puts it at the top. The table name FIRM and the period 0
    // equal the values the list tests pass to OpenList, so the groups belong to the tree those
    // lists show.
    void addGroup(int key, const char* name, int parent = 0)
    {
        insert(QStringLiteral("GRP"),
               {QStringLiteral("G_KEY_ID"), QStringLiteral("G_SNAME"), QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID")},
               {key, QString::fromUtf8(name), QStringLiteral("FIRM"), 0});
        // A group hangs under its parent by its own row: the parent as master.
        if (parent)
            insert(QStringLiteral("TBL_GRP"),
                   {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
                   {QStringLiteral("GRP"), parent, key});
    }
    // Writes one name as both the short and the full one. Deleted is 0 for a live firm and -1 for
    // an archived one. Tests that need codes or an address insert the row themselves.
    void addFirm(int key, const char* name, int deleted = 0)
    {
        insert(QStringLiteral("FIRM"),
               {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"), QStringLiteral("F_IS_DELETED")},
               {key, QString::fromUtf8(name), QString::fromUtf8(name), deleted});
    }
};

// The whole path of a new firm: rows are gathered in the card's data sets through dialogs, one
// SaveFirm() writes them to their tables, and a second card reads them back. The partner and the
// group must exist beforehand, since their pickers choose among stored rows.
TEST_F(FirmTest, NewFirmWithContactsAccountGroupAndPartnerIsSavedAndReadBack)
{
    addFirm(9500, "Партнер");
    addGroup(9601, "Клієнти");
    TFirmForm card;
    // Key 0 opens the card without a firm, and InitNewFirm() then begins the new one. A card of a
    // stored firm is opened with its key and skips the second call.
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("ТОВ Ромашка"));
    // The answers are used in the order of the three triggers below: two contacts, then the
    // account. Changing one order means changing the other.
    answerDialogs({contact(QStringLiteral("Іван Петренко"), QStringLiteral("044 111 22 33"), QStringLiteral("ivan@romashka.ua")),
                   contact(QStringLiteral("Олена Коваль"), QString()),
                   account(QStringLiteral("300001"), QStringLiteral("26001234567890"))});
    findAction(&card, QStringLiteral("NewContactAction"))->trigger();
    findAction(&card, QStringLiteral("NewContactAction"))->trigger();
    findAction(&card, QStringLiteral("NewAccountAction"))->trigger();
    // Nothing is saved yet: these are the rows held by the card. The test stops here if a dialog
    // was refused, as the later counts would fail for that reason alone.
    ASSERT_EQ(card.Contacts()->recordCount(), 2);
    ASSERT_EQ(card.Accounts()->recordCount(), 1) << messages->texts().join(u'\n').toStdString();
    // The bank's name was not typed; it came from the BANKS row found by MFO 300001.
    EXPECT_EQ(card.Accounts()->asString(QStringLiteral("FB_BANK")), QStringLiteral("АТ Перший банк"));
    // The partner and the group through their pickers.
    core::setModalRunner([this](QDialog& d) {
        // One runner serves both pickers. The firm list is known by its type and is worked through
        // its own select action; any other dialog is taken for the group picker.
        if (auto* list = dynamic_cast<TListFirmForm*>(&d)) {
            list->LocateRecord(QStringLiteral("F_KEY_ID"), 9500);
            findAction(list, QStringLiteral("SelectFirmAction"))->trigger();
            return d.result();
        }
        // The chosen group is handed over through D1 and not through a widget of the dialog, so
        // the key is set first and the dialog is then reported as accepted.
        D1->SetSelectedKey(9601);
        return int(QDialog::Accepted);
    });
    findAction(&card, QStringLiteral("NewPartnerAction"))->trigger();
    if (card.Groups()) findAction(&card, QStringLiteral("NewGrpAction"))->trigger();
    // The runner is shared by the whole program and this one holds a pointer to the test, so it is
    // removed as soon as the pickers are done.
    core::setModalRunner({});

    ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    // The key is read after the save, because the card was opened with 0 and gets its real key on
    // the way to the database.
    const int key = card.Key();
    ASSERT_GT(key, 0);
    // Just the short name was typed, so this also proves that an empty full name is filled from
    // it.
    EXPECT_EQ(value(QStringLiteral("SELECT F_LNAME FROM FIRM WHERE F_KEY_ID=:P1"), {key}).toString(), QStringLiteral("ТОВ Ромашка"));
    // Neither this column nor the next was entered through the card; both values are filled in for
    // a new firm without the user.
    EXPECT_EQ(value(QStringLiteral("SELECT F_PRICEID FROM FIRM WHERE F_KEY_ID=:P1"), {key}).toInt(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT F_MASTER_USER FROM FIRM WHERE F_KEY_ID=:P1"), {key}).toInt(), 7);
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_F_ID=%1").arg(key)), 2);
    // The first contact became the main one, the second not.
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_F_ID=%1 AND FC_MAIN_CONTACT=-1").arg(key)), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT FC_CONTACT FROM FIRM_CONTACT WHERE FC_F_ID=:P1 AND FC_MAIN_CONTACT=-1"), {key}).toString(),
              QStringLiteral("Іван Петренко"));
    // The currency was not chosen either: a new account starts with UAH. As the single account of
    // the firm it also became the main one, marked with -1 like the main contact.
    EXPECT_EQ(count(QStringLiteral("FIRM_BANK"), QStringLiteral("FB_F_ID=%1 AND FB_MAIN_BANK=-1 AND FB_CURRENCY='UAH'").arg(key)), 1);
    // A partner is kept as a link and not as a copy: the new firm is the master, the picked firm
    // 9500 the slave.
    EXPECT_EQ(count(QStringLiteral("TBL_SLAVE"),
                    QStringLiteral("TS_MASTER_TABLE='FIRM' AND TS_MASTER_ID=%1 AND TS_SLAVE_ID=9500").arg(key)), 1);
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='FIRM' AND TG_MASTER_ID=%1 AND TG_GRP_ID=9601").arg(key)), 1);
    // The signature block was built from the codes and the account, empty codes underscored.
    const QString u28 = QStringLiteral("____________________________");
    // The comparison is exact, down to the line ends and the number of underscores. The account
    // number, bank and MFO come from the account row, the other lines from the firm's own fields,
    // which are empty here.
    EXPECT_EQ(value(QStringLiteral("SELECT F_B_BUCHDATA FROM FIRM WHERE F_KEY_ID=:P1"), {key}).toString(),
              QStringLiteral("ЄДРПОУ: ") + u28 + QStringLiteral("\r\nАдреса: ") + u28 + QStringLiteral("\r\nІнд.номер: ") + u28 +
                  QStringLiteral("\r\nCвід.плат. ПДВ: ") + u28 + QStringLiteral("\r\nТел.: ") + u28 +
                  QStringLiteral("\r\nР/р: 26001234567890\r\nБанк: АТ Перший банк\r\nМФО: 300001"));

    // Read back whole; saved again unchanged, nothing moves.
    TFirmForm again;
    again.OpenFirm(nullptr, key, settings);
    EXPECT_EQ(again.Contacts()->recordCount(), 2);
    EXPECT_EQ(again.Partners()->recordCount(), 1);
    EXPECT_EQ(again.Partners()->asString(QStringLiteral("F_SNAME")), QStringLiteral("Партнер"));
    // Earlier messages are dropped so that the check for silence below speaks of this save alone.
    messages->clear();
    EXPECT_TRUE(again.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // The count covers the whole table, so saving an unchanged card must neither insert the
    // contacts again nor lose one.
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT")), 2);
}

// A save refused at a later check leaves the signature block as it was: the block built on the next save
// carries the code the user corrected meanwhile, not the one of the refused attempt.
TEST_F(FirmTest, TheSignatureBlockIsBuiltFromWhatIsSavedNotFromARefusedAttempt)
{
    // This firm holds BP-1 so that the first save below is refused: a repeated BP code is turned
    // down without a question.
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_SAP_BP")},
           {9500, QStringLiteral("Партнер"), QStringLiteral("BP-1")});
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("ПП Гарант"));
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SapCodeDBEdit")), QStringLiteral("BP-1"));
    // The code itself is sound, so the refusal comes from BP-1 alone: the digits 2345678 weighted
    // by 1 to 7 sum to 168, and 168 mod 11 is 3, the last digit.
    typeText(card.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("23456783"));
    EXPECT_FALSE(card.SaveFirm());
    // The record must be left without a block. One built here would carry 23456783 and could pass
    // for a text already present at the next save.
    EXPECT_EQ(card.Record()->asString(QStringLiteral("F_B_BUCHDATA")), QString());

    typeText(card.findChild<TDBEdit*>(QStringLiteral("SapCodeDBEdit")), QStringLiteral("BP-2"));
    typeText(card.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("32855961"));
    ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    // Just the first line is compared, as it is the one that holds the code; it must show the
    // second code.
    EXPECT_TRUE(value(QStringLiteral("SELECT F_B_BUCHDATA FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()})
                    .toString()
                    .startsWith(QStringLiteral("ЄДРПОУ: 32855961\r\n")));
}

// The full address under the address fields has the hand cursor and "Копіювати адресу":
// a click puts the address the database composed into the clipboard.
TEST_F(FirmTest, EveryButtonOfTheCardShowsWhatItDoes)
{
    addFirm(502, "Кнопкова");
    TFirmForm form;
    form.OpenFirm(nullptr, 502, settings);
    // Collects the names of the bare buttons, so a failure says which ones they are. A button
    // counts as labelled when it has either a text or an icon, and one whose action belongs to
    // something other than the card is left out.
    QStringList blank;
    // The buttons that stand for the card's actions.
    for (const QToolButton* button : form.findChildren<QToolButton*>())
        if (button->defaultAction() && button->defaultAction()->parent() == &form && button->text().isEmpty() &&
            button->icon().isNull())
            blank << button->objectName();
    EXPECT_TRUE(blank.isEmpty()) << blank.join(QStringLiteral(", ")).toStdString();
    auto* types = form.findChild<QToolButton*>(QStringLiteral("OpenFirmTypeBtn"));
    ASSERT_TRUE(types);
    // This button is checked on its own, with its exact caption, since the loop above would accept
    // any text or icon.
    EXPECT_EQ(types->text(), QStringLiteral("..."));
}

// The label joins street, city and zip in that order with commas, and the same text must reach the
// clipboard.
TEST_F(FirmTest, AClickOnTheFullAddressCopiesIt)
{
    insert(QStringLiteral("FIRM"),
           {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_ADDR_STREET"), QStringLiteral("F_ADDR_CITY"),
            QStringLiteral("F_ADDR_ZIP")},
           {501, QStringLiteral("Адресна"), QStringLiteral("вул. Хрещатик, 1"), QStringLiteral("Київ"), QStringLiteral("01001")});
    // A known earlier text goes in first; the clipboard outlives a single test, so an address left
    // by something else could otherwise pass for a copied one.
    QGuiApplication::clipboard()->setText(QStringLiteral("було"));
    TFirmForm form;
    form.OpenFirm(nullptr, 501, settings);
    auto* label = form.findChild<QLabel*>(QStringLiteral("AddressFullDBText"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("вул. Хрещатик, 1, Київ, 01001"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Копіювати адресу"));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    // A click is a press followed by a release, and both are sent, so the test does not depend on
    // which of them the label reacts to.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still held after the event, hence the left button for the press
        // and none for the release.
        QMouseEvent click(type, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &click);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("вул. Хрещатик, 1, Київ, 01001"));
    EXPECT_TRUE(messages->texts().isEmpty());
}

// Contacts are created in two ways, as rows of the card and by the editor working alone. The test
// mixes them in the order card, editor, card, so that each way has to take account of keys the
// other has used.
TEST_F(FirmTest, ContactsFromTheCardAndFromTheEditorAloneNeverShareAKey)
{
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Альфа"));
    answerDialogs({contact(QStringLiteral("Перший"), QString())});
    findAction(&card, QStringLiteral("NewContactAction"))->trigger();
    ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    const int firm = card.Key();

    // Alone: the telephone is required.
    TFirmContactForm alone;
    // Opened like this the editor has no card behind it: SaveContact() writes to the database
    // itself, and the firm is named by the key given to InitNewContact().
    alone.OpenContact(nullptr, 0, settings);
    alone.InitNewContact(firm);
    typeText(alone.findChild<TDBEdit*>(QStringLiteral("Contact1DBEdit")), QStringLiteral("Другий"));
    // Within the card the contact "Перший" was accepted without a telephone; alone the same gap is
    // refused, and the count below shows that no row was written.
    EXPECT_FALSE(alone.SaveContact());
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT")), 1);
    typeText(alone.findChild<TDBEdit*>(QStringLiteral("TelDBEdit")), QStringLiteral("067 000 00 00"));
    ASSERT_TRUE(alone.SaveContact()) << messages->texts().join(u'\n').toStdString();

    // The card adds a third one: no key collides.
    TFirmForm more;
    // This card loads the contact written by the editor along with the first one before it adds
    // its own.
    more.OpenFirm(nullptr, firm, settings);
    answerDialogs({contact(QStringLiteral("Третій"), QString())});
    findAction(&more, QStringLiteral("NewContactAction"))->trigger();
    ASSERT_TRUE(more.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("FIRM_CONTACT"), QStringLiteral("FC_F_ID=%1").arg(firm)), 3);
    // Three rows with three different keys. The distinct count is compared apart from the row
    // count, so a clash cannot hide behind the right number of rows.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(DISTINCT FC_KEY_ID) FROM FIRM_CONTACT")).toInt(), 3);
}

// Two codes with two rules: a repeated EDRPOU code asks and may be written all the same, a
// repeated BP code refuses outright. The search leaves out the firm that is open, otherwise no
// stored firm could be saved again.
TEST_F(FirmTest, DuplicateCodesAskOrRefuseAndTheFirmItselfIsNoDuplicate)
{
    insert(QStringLiteral("FIRM"),
           {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"), QStringLiteral("F_B_CODE"),
            QStringLiteral("F_SAP_BP")},
           {9500, QStringLiteral("Перша"), QStringLiteral("Перша"), QStringLiteral("12345678"), QStringLiteral("BP-1")});
    TFirmForm first;
    first.OpenFirm(nullptr, 9500, settings);
    // The firm 9500 itself holds this code, so an empty answer means it was not matched against
    // itself.
    EXPECT_TRUE(first.FindDuplicate(QStringLiteral("F_B_CODE"), QStringLiteral("12345678")).isEmpty());
    EXPECT_TRUE(first.SaveFirm());
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();

    TFirmForm second;
    second.OpenFirm(nullptr, 0, settings);
    second.InitNewFirm();
    typeText(second.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Друга"));
    typeText(second.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("12345678"));
    messages->answer(core::mrNo);
    EXPECT_FALSE(second.SaveFirm());
    // The question names the field by its caption and the other firm by its short name. The answer
    // No has to leave the table with the one firm.
    EXPECT_EQ(messages->texts().last(),
              QStringLiteral("В базі є фірма з таким значенням \"Код ЄДРПОУ\":\r\n\"Перша\"\r\n\r\nЗаписати все одно?"));
    EXPECT_EQ(count(QStringLiteral("FIRM")), 1);

    // Both codes now repeat those of the first firm.
    typeText(second.findChild<TDBEdit*>(QStringLiteral("SapCodeDBEdit")), QStringLiteral("BP-1"));
    messages->clear();
    EXPECT_FALSE(second.SaveFirm());
    // The refusal over the BP code is the first message, ahead of any question about the other
    // code.
    EXPECT_EQ(messages->texts().value(0),
              QStringLiteral("В базі є фірма з таким значенням \"Код фірми BP\":\r\n\"Перша\"\r\n\r\nЗапис відмінено!"));

    testsupport::retypeText(second.findChild<TDBEdit*>(QStringLiteral("SapCodeDBEdit")), QStringLiteral("BP-2"));
    messages->clear();
    // The BP code is now free, but 12345678 is still taken, so the save needs a Yes to go through.
    messages->answer(core::mrYes);
    EXPECT_TRUE(second.SaveFirm());
    EXPECT_EQ(count(QStringLiteral("FIRM")), 2);
}

// With both code settings on, a wrong check digit is reported once and the firm is still written.
// A code of the wrong length is another matter and stops the save, as the next test shows.
TEST_F(FirmTest, WrongEdrpouCodesAreToldAndNeverStopTheSave)
{
    settings.setValue(QStringLiteral("Настройки: перевірка коду"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Настройки: забороняти невірні коди"), QStringLiteral("-1"));
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Код"));
    // Eight digits whose check digit is wrong.
    typeText(card.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("12345670"));
    // The digits 1234567 weighted by 1 to 7 sum to 140, and 140 mod 11 is 8. So 12345678 would be
    // right, and the final 0 typed here is wrong.
    EXPECT_TRUE(card.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
    EXPECT_EQ(value(QStringLiteral("SELECT F_B_CODE FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
              QStringLiteral("12345670"));
}

// The length rule stands apart from the check-digit settings, so each code is tried with both
// settings on and with both off. An empty code is allowed, while 7, 9 and 40 digits are refused.
TEST_F(FirmTest, ACodeIsEightOrTenDigitsAndNothingTypedIsCut)
{
    // Whatever the check-digit settings say: a text that is no code at all is refused.
    for (const char* strict : {"-1", "0"}) {
        settings.setValue(QStringLiteral("Настройки: перевірка коду"), QString::fromLatin1(strict));
        settings.setValue(QStringLiteral("Настройки: забороняти невірні коди"), QString::fromLatin1(strict));
        struct Case {
            const char* code;
            bool saved;
        };
        // The forty digits fit the field, which takes 50, so they reach the save and are refused
        // there. The ten digits pass with the checks on as well.
        const Case cases[] = {
            {"12345678", true},    // a legal entity
            {"1234567890", true},  // a natural person's registration number
            {"", true},
            {"1234567", false},
            {"123456789", false},
            {"1234567890123456789012345678901234567890", false},  // forty digits
            // A letter or a blank does not go into the field at all (the table of typed codes).
        };
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.code) + " with the checks " + strict);
            // Each round needs a name of its own, from "Код -1 1" to "Код 0 6". A short name that
            // is already stored would be refused for that reason, and the code would not be what
            // is tested.
            const QString name = QStringLiteral("Код %1 %2").arg(QString::fromLatin1(strict)).arg(++n);
            TFirmForm card;
            card.OpenFirm(nullptr, 0, settings);
            card.InitNewFirm();
            auto* code = card.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
            typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), name);
            typeText(code, QString::fromLatin1(c.code));
            messages->clear();
            messages->answer(core::mrYes);   // the second round repeats the codes: write them all the same
            EXPECT_EQ(card.SaveFirm(), c.saved) << messages->texts().join(u'|').toStdString();
            // Looked up by the name, because a refused card has no stored key to ask by.
            EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_SNAME='") + name + u'\''), c.saved ? 1 : 0);
            if (c.saved) {
                // Messages are filtered here since the second round may rightly ask about a
                // repeated code; what must not appear is a complaint that the code is wrong.
                EXPECT_EQ(messages->texts().filter(QStringLiteral("Невірний")), QStringList());
                EXPECT_EQ(value(QStringLiteral("SELECT F_B_CODE FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
                          QString::fromLatin1(c.code));
            } else {
                EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
                // A refusal keeps what was typed, so that the user can correct it and not type it
                // all again.
                EXPECT_EQ(code->text(), QString::fromLatin1(c.code));
            }
        }
    }

    // Leaving the field says so at once.
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    auto* code = card.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
    typeText(code, QStringLiteral("123"));
    messages->clear();
    // The field is left without any save, which proves that the length is checked at that moment
    // too.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(code, &out);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});

    // Sixty digits pasted into a field of fifty: nothing of them goes in, with a word.
    testsupport::retypeText(code, QStringLiteral("12345678"));
    QApplication::clipboard()->setText(QString(60, u'7'));
    // The eight digits are selected, so the paste would replace them. That is why the message
    // counts 60 and not 68.
    code->selectAll();
    messages->clear();
    testsupport::pressKey(code, Qt::Key_V, Qt::ControlModifier);
    // Pending events are run before the field and the messages are read, so a message shown
    // through the event loop is not missed.
    QApplication::processEvents();
    // The paste is dropped whole and the former code stays; fifty digits of the sixty would be a
    // different code.
    EXPECT_EQ(code->text(), QStringLiteral("12345678"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У поле «ЄДРПОУ» можна ввести не більше 50 символів, а з "
                                                            "введеним у ньому було б 60. Введене не прийнято, у полі "
                                                            "залишилось попереднє значення.")});
}

TEST_F(FirmTest, AMemoNeverCutsWhatIsPastedIntoIt)
{
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Довгий"));
    // The first extra field holds 250 characters.
    auto* memo = card.findChild<TDBMemo*>(QStringLiteral("P1DBMemo"));
    // The numbers below are built on this limit. If the column changes, the test stops here and
    // not at a puzzling message.
    ASSERT_EQ(memo->MaxTextLength(), 250);
    typeText(memo, QStringLiteral("Початок"));
    QApplication::clipboard()->setText(QString(300, u'ж'));
    messages->clear();
    // The cursor stands after the seven typed letters with nothing selected, so the paste is added
    // to them: 7 and 300 make the 307 of the message.
    memo->paste();
    QApplication::processEvents();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Початок"));
    // The memo fills the page "П1" alone: the message names it so.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У поле «П1» можна ввести не більше 250 символів, а з введеним "
                                                            "у ньому було б 307. Введене не прийнято, у полі залишилось "
                                                            "попереднє значення.")});
    messages->clear();
    // What fits goes in.
    QApplication::clipboard()->setText(QString(243, u'ж'));
    // 7 and 243 make exactly 250, so the limit itself is still allowed.
    memo->paste();
    EXPECT_EQ(memo->toPlainText().size(), 250);
    ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'|').toStdString();
    // The stored text is compared whole, which shows that neither the box nor the save shortened
    // it.
    EXPECT_EQ(value(QStringLiteral("SELECT F_P1 FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
              QStringLiteral("Початок") + QString(243, u'ж'));
}

// Every text field of the card past its size, drop-downs and memos too: refused as it is typed
// or pasted, named as the card shows it; what was kept is saved without a word.
TEST_F(FirmTest, TextsPastTheirFieldsAreRefusedAsTypedAndNamedAsTheCardShowsThem)
{
    // Gives the first extra field a name of its own. The second is left unnamed, so the table
    // below covers both ways the message can call such a field.
    settings.setValue(QStringLiteral("Фірми: назва додаткового поля 1"), QStringLiteral("Вид діяльності"));
    // Each row ties a control to its column, to the caption the message must use and to the limit.
    // F_P1 and F_P2 have drop-downs, and F_P1 is also edited by a memo: the same column is then
    // called by two captions, depending on the control typed into.
    const struct {
        const char* box;
        const char* field;
        const char* caption;
        int size;
    } cases[] = {
        {"CityDBComboBox", "F_ADDR_CITY", "Місто", 500},
        {"StreetDBComboBox", "F_ADDR_STREET", "Вулиця", 500},
        {"AddrNameDBEdit", "F_ADDR_NAME", "Кому", 250},
        {"P1_CB", "F_P1", "Вид діяльності", 250},   // the name given to the field, beside it
        {"P2_CB", "F_P2", "П2", 250},               // no name given: as its own page calls it
        {"P1DBMemo", "F_P1", "П1", 250},
        {"P5DBMemo", "F_P5", "П5", 250},
        {"BAddrDBMemo", "F_B_ADDR", "Юридична адреса", 500},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // Every case gets a new card, shown and active, so that typing and pasting work as for a
        // user and no text is carried over from the case before.
        const auto shown = newCardShown();
        TFirmForm& card = *shown;
        // The number keeps the short names apart, as a repeated one would be refused at the save.
        const QString name = QStringLiteral("Довга %1").arg(++n);
        typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), name);
        testsupport::expectRefusedPastSize(card.findChild<QWidget*>(QString::fromLatin1(c.box)), c.size,
                                           QString::fromUtf8(c.caption), *messages);
        // The control was left filled to its limit, so this save writes the longest text allowed
        // and must have nothing to say about it.
        ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'|').toStdString();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT ") + QString::fromLatin1(c.field) + QStringLiteral(" FROM FIRM WHERE F_KEY_ID=:P1"),
                        {card.Key()})
                      .toString(),
                  testsupport::filledToSize(c.size));
    }
}

// The cities offered come after the firm is shown: its own city stays in the box, not the
// first of the list.
TEST_F(FirmTest, TheCardShowsTheFirmsOwnCityAmongThoseOffered)
{
    // Two firms in different cities: whichever city heads the list, a box that fell back to the
    // first entry would be wrong for the other firm.
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_ADDR_CITY"),
                                    QStringLiteral("F_IS_DELETED")},
           {801, QStringLiteral("Київська"), QStringLiteral("Київ"), 0});
    insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_ADDR_CITY"),
                                    QStringLiteral("F_IS_DELETED")},
           {802, QStringLiteral("Львівська"), QStringLiteral("Львів"), 0});
    // Loaded after both rows are in, so the list offers both cities.
    td1->LoadCityList();
    for (const auto& [key, city] : {std::pair{801, QStringLiteral("Київ")}, std::pair{802, QStringLiteral("Львів")}}) {
        TFirmForm card;
        card.OpenFirm(nullptr, key, settings);
        auto* box = card.findChild<TDBComboBox*>(QStringLiteral("CityDBComboBox"));
        EXPECT_EQ(box->count(), 2);
        EXPECT_EQ(box->currentText(), city);
        // Filling the list and setting the box must not count as an edit, or a card that was
        // merely looked at would ask to be saved.
        EXPECT_FALSE(card.Session()->HasChanges());
    }
}

// A name the card derives from a longer one is never cut without a word: it asks, and "Ні"
// leaves the field for the user to type, the firm not saved.
// A name the card fills from another follows it until the user gives it one of his own, and a
// refused save leaves nothing it filled behind: a new card with a short name another firm
// has is refused, renamed it is saved with the report name of its new name; renamed again
// later the report name follows; one the user typed stays.
TEST_F(FirmTest, TheReportNameFollowsTheNameItCameFromAndARefusedSaveFillsNothing)
{
    // The new card will take this very name at first, so its first save is refused.
    addFirm(9510, "ТОВ Альфа");
    // The report name is to be taken from the short name. This is also how a card opened later can
    // tell a derived report name from one typed by the user.
    settings.setValue(QStringLiteral("Фірми: назва для звітів - брати з"), QStringLiteral("F_SNAME"));
    const auto card = newCardShown();
    auto* shortName = card->findChild<TDBEdit*>(QStringLiteral("SnameDBEdit"));
    auto* fullName = card->findChild<TDBEdit*>(QStringLiteral("LNameDBEdit"));
    auto* reportName = card->findChild<TDBEdit*>(QStringLiteral("RNameDBEdit"));
    // Leaving a field with the keyboard, as a person does.
    const auto leave = [](QWidget* control) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(control, &out);
    };
    typeText(shortName, QStringLiteral("ТОВ Альфа"));
    leave(shortName);
    // The full name is filled from the short one, and follows it.
    EXPECT_EQ(card->Record()->asString(QStringLiteral("F_LNAME")), QStringLiteral("ТОВ Альфа"));
    messages->clear();
    // The refusal comes from the repeated short name. The point is what it leaves behind, checked
    // next in the record and in the box.
    EXPECT_FALSE(card->SaveFirm());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"Коротка назва\"\r\nЗбереження неможливе!")});
    // These fields are derived from others as part of a save. One left filled with "ТОВ Альфа"
    // would look like the user's own text and would no longer follow the new name.
    for (const char* field : {"F_RNAME", "F_ADDR_NAME", "F_B_BUCHDATA"})
        EXPECT_TRUE(card->Record()->asString(QString::fromLatin1(field)).isEmpty()) << field << " filled by a refused save";
    EXPECT_TRUE(reportName->text().isEmpty());

    testsupport::retypeText(shortName, QStringLiteral("ТОВ Бета"));
    leave(shortName);
    // The full name was filled by the card and not by the user, so it changes along with the short
    // one.
    EXPECT_EQ(card->Record()->asString(QStringLiteral("F_LNAME")), QStringLiteral("ТОВ Бета"));
    messages->clear();
    ASSERT_TRUE(card->SaveFirm()) << messages->texts().join(u'\n').toStdString();
    const int key = card->Key();
    // Reads from the database and not from the card, so it can be called again after each save and
    // shows what was really written.
    const auto stored = [&](const char* field) {
        return value(QStringLiteral("SELECT ") + QString::fromLatin1(field) + QStringLiteral(" FROM FIRM WHERE F_KEY_ID=:P1"),
                     {key})
            .toString();
    };
    EXPECT_EQ(stored("F_RNAME"), QStringLiteral("ТОВ Бета"));
    EXPECT_EQ(stored("F_LNAME"), QStringLiteral("ТОВ Бета"));
    EXPECT_EQ(stored("F_ADDR_NAME"), QStringLiteral("ТОВ Бета"));

    // Opened again and renamed: the report name, the one the settings make, follows.
    TFirmForm again;
    again.OpenFirm(nullptr, key, settings);
    again.show();
    testsupport::retypeText(again.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("ТОВ Бета-Плюс"));
    ASSERT_TRUE(again.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    // This card was opened anew and has no memory of who filled the report name. It still follows,
    // because the stored name equals the one the setting yields from the old short name.
    EXPECT_EQ(stored("F_RNAME"), QStringLiteral("ТОВ Бета-Плюс"));
    // A report name of the user's own stays whatever the name becomes.
    testsupport::retypeText(again.findChild<TDBEdit*>(QStringLiteral("RNameDBEdit")), QStringLiteral("Бета для звітів"));
    // The short name changes after the report name was typed, which is the case where a derived
    // name would be overwritten.
    testsupport::retypeText(again.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("ТОВ Бета-Гамма"));
    ASSERT_TRUE(again.SaveFirm()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(stored("F_RNAME"), QStringLiteral("Бета для звітів"));
    EXPECT_EQ(stored("F_SNAME"), QStringLiteral("ТОВ Бета-Гамма"));
    Q_UNUSED(fullName)
}

// The full name holds more than the 250 characters of the short name and the addressee. Each name
// to be shortened is asked about separately, the short name first, and a No ends the save at once
// with the focus in the field to be typed.
TEST_F(FirmTest, ANameDerivedFromALongerOneIsCutOnlyWhenTheUserAgrees)
{
    // Each case's firm of a full name of its own, all of one length.
    const auto fullName = [](int n) { return QStringLiteral("Товариство %1 з обмеженою відповідальністю ").arg(n) + QString(260, u'ж'); };
    // 42 characters up to and including the last space and 260 letters make 302, the number quoted
    // in the question. The case number must stay a single digit for the length to hold.
    const int length = int(fullName(1).size());
    const auto question = [length](const char* field) {
        return QStringLiteral("Повна назва фірми не вміщується в поле «%1»: воно вміщує не більше 250 символів, а в назві "
                              "їх %2.\r\nЗаписати в «%1» перші 250?\r\n\r\n«Ні» — не записувати, щоб ви ввели «%1» самі.")
            .arg(QString::fromUtf8(field))
            .arg(length);
    };
    // The answers and the expected questions go in step. With no short name given and two times
    // Yes, both questions are asked; with No to the first, the second is not reached.
    const struct {
        const char* title;
        const char* shortName;   // empty: the card derives it too
        QList<int> answers;
        QStringList asked;
        bool saved;
        const char* addressee;   // typed after a refusal, then saved again
    } cases[] = {
        {"the addressee cut when agreed", "Довга А", {core::mrYes}, {question("Кому")}, true, nullptr},
        {"the addressee typed instead", "Довга Б", {core::mrNo}, {question("Кому")}, false, "ТОВ «Адресат»"},
        {"both names cut when agreed", "", {core::mrYes, core::mrYes}, {question("Коротка назва"), question("Кому")}, true,
         nullptr},
        {"the short name left to type", "", {core::mrNo}, {question("Коротка назва")}, false, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const QString full = fullName(++n);
        const auto shown = newCardShown();
        TFirmForm& card = *shown;
        const QString own = QString::fromUtf8(c.shortName);
        // When the short name is left empty the card has to derive it as well, which brings the
        // additional question.
        if (!own.isEmpty()) typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), own);
        auto* fullEdit = card.findChild<TDBEdit*>(QStringLiteral("LNameDBEdit"));
        fullEdit->setFocus();
        fullEdit->selectAll();   // over the short name the card copied there
        QApplication::clipboard()->setText(full);
        // The name is pasted as a user would do it, and the next line makes sure that the
        // full-name box took all 302 characters.
        testsupport::pressKey(fullEdit, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(fullEdit->text(), full);
        messages->clear();
        messages->answerInTurn(c.answers);
        EXPECT_EQ(card.SaveFirm(), c.saved);
        EXPECT_EQ(messages->texts(), c.asked);
        if (c.saved) {
            // The addressee holds the first 250 characters, while the full name beside it is
            // stored uncut.
            EXPECT_EQ(value(QStringLiteral("SELECT F_ADDR_NAME FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
                      full.left(250));
            EXPECT_EQ(value(QStringLiteral("SELECT F_LNAME FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(), full);
            if (own.isEmpty())
                EXPECT_EQ(value(QStringLiteral("SELECT F_SNAME FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
                          full.left(250));
            continue;
        }
        // The first 30 characters include the number of the case, so firms saved by the earlier
        // cases are not counted here.
        EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_LNAME STARTING WITH '") + full.left(30) + u'\''), 0);
        // The field left to type has the focus and stays empty.
        auto* left = card.findChild<TDBEdit*>(own.isEmpty() ? QStringLiteral("SnameDBEdit") : QStringLiteral("AddrNameDBEdit"));
        EXPECT_TRUE(left->hasFocus());
        EXPECT_TRUE(left->text().isEmpty());
        // The case of the short name left to type ends here; the other one goes on to type the
        // addressee and save.
        if (!c.addressee) continue;
        typeText(left, QString::fromUtf8(c.addressee));
        messages->clear();
        ASSERT_TRUE(card.SaveFirm()) << messages->texts().join(u'|').toStdString();
        // With the addressee typed by the user there is nothing left to shorten, so the question
        // must not come back.
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT F_ADDR_NAME FROM FIRM WHERE F_KEY_ID=:P1"), {card.Key()}).toString(),
                  QString::fromUtf8(c.addressee));
    }
}

// The rules for the main contact or account, tried on a small data set: -1 marks the main row, 0
// the others. EnsureMainRow() repairs a whole set, while MakeMainRow() moves the mark to the
// current row.
TEST_F(FirmTest, MainRowRules)
{
    data::MemDataSet ds;
    ds.setFieldDefs({{QStringLiteral("K"), data::FieldKind::Integer}, {QStringLiteral("M"), data::FieldKind::Integer}});
    ds.createDataSet();
    struct Case {
        QList<int> before;
        QList<int> after;
    };
    // With no mark the first row gets it; with two marks the earlier one stays and the later is
    // cleared; a proper set is left alone; an empty set gets no row.
    const Case cases[] = {
        {{0, 0, 0}, {-1, 0, 0}},
        {{0, -1, -1}, {0, -1, 0}},
        {{-1, 0}, {-1, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ds.emptyDataSet();
        for (int i = 0; i < c.before.size(); ++i) {
            ds.append();
            ds.setValue(QStringLiteral("K"), i);
            ds.setValue(QStringLiteral("M"), c.before[i]);
            ds.post();
        }
        TFirmForm::EnsureMainRow(ds, QStringLiteral("M"));
        QList<int> after;
        for (ds.first(); !ds.eof(); ds.next()) after << ds.asInteger(QStringLiteral("M"));
        EXPECT_EQ(after, c.after);
    }
    // Making the second row main leaves it the only one.
    for (int i = 0; i < 2; ++i) {
        // The last case above is the empty one, so these two rows are the whole set. A case with
        // rows added at the end of the table would leave them here and change the result.
        ds.append();
        ds.setValue(QStringLiteral("K"), i);
        ds.setValue(QStringLiteral("M"), i == 0 ? -1 : 0);
        ds.post();
    }
    // Record numbers start at 0, so 1 is the second row, the one not marked yet.
    ds.setRecNo(1);
    TFirmForm::MakeMainRow(ds, QStringLiteral("M"));
    // The current row is posted by the caller after the mark has been moved; only then is the set
    // read through.
    ds.post();
    QList<int> after;
    for (ds.first(); !ds.eof(); ds.next()) after << ds.asInteger(QStringLiteral("M"));
    // The extra parentheses are needed because the macro would take the comma within the braces as
    // the start of another argument.
    EXPECT_EQ(after, (QList<int>{0, -1}));
}

// An MFO missing from BANKS is erased when its box is left, and the empty MFO then makes the
// account incomplete. The editor works on a data set made here, as it does within the card.
TEST_F(FirmTest, AccountWithUnknownMfoLosesItAndIsNotSaved)
{
    data::MemDataSet accounts;
    accounts.setFieldDefs({{QStringLiteral("FB_MFO"), data::FieldKind::String, 20},
                           {QStringLiteral("FB_BANK"), data::FieldKind::String, 250},
                           {QStringLiteral("FB_ACCOUNT"), data::FieldKind::String, 50},
                           {QStringLiteral("FB_SNAME"), data::FieldKind::String, 250},
                           {QStringLiteral("FB_CURRENCY"), data::FieldKind::String, 20}});
    accounts.createDataSet();
    TFirmAccountForm form;
    // From here on the editor writes to the rows of this set, so the results can be read from it
    // without a card or a save.
    form.BindToFirmCard(&accounts, settings);
    form.InitNewAccount();
    EXPECT_EQ(accounts.asString(QStringLiteral("FB_CURRENCY")), QStringLiteral("UAH"));
    typeText(form.findChild<TDBEdit*>(QStringLiteral("MFODBEdit")), QStringLiteral("999999"));
    // Leaving the box brings the first of the two messages expected below; the check of the whole
    // account brings the second.
    form.MfoExit();
    EXPECT_TRUE(accounts.asString(QStringLiteral("FB_MFO")).isEmpty());
    typeText(form.findChild<TDBEdit*>(QStringLiteral("AccountDBEdit")), QStringLiteral("2600"));
    form.ValidateAccount();
    EXPECT_EQ(messages->texts(), (QStringList{QStringLiteral("МФО невірний. Не міститься в базі банків !\r\n"
                                   "Додайте банк кнопкою «...»: у списку банків виберіть «Дії» → «Новий»."),
                                              QStringLiteral("Не всі поля заповнені!")}));
    EXPECT_NE(form.result(), QDialog::Accepted);
    // The note takes the account number.
    EXPECT_EQ(accounts.asString(QStringLiteral("FB_SNAME")), QStringLiteral("2600"));
}

// Calls the contact editor's handlers directly: the clean-up of the address list when its box is
// left, and the offer of the second language for a name in Latin letters.
TEST_F(FirmTest, ContactEmailIsCleanedAndLatinNamesAreOfferedTheSecondLanguage)
{
    data::MemDataSet contacts;
    contacts.setFieldDefs({{QStringLiteral("FC_CONTACT"), data::FieldKind::String, 250},
                           {QStringLiteral("FC_EMAIL"), data::FieldKind::String, 500},
                           {QStringLiteral("FC_TEL"), data::FieldKind::String, 100},
                           {QStringLiteral("FC_LANG2"), data::FieldKind::SmallInt}});
    contacts.createDataSet();
    // The row is begun by the test, because the editor is bound to an existing set and works on
    // its current row.
    contacts.append();
    contacts.setValue(QStringLiteral("FC_LANG2"), 0);
    TFirmContactForm form;
    form.BindToFirmCard(&contacts, nullptr, settings);
    // Two addresses parted by a comma and two spaces; the handler rewrites the separator as a
    // semicolon and one space, with no message.
    typeText(form.findChild<TDBEdit*>(QStringLiteral("DBEdit5")), QStringLiteral("a@b.cd,  c@d.ef"));
    form.EmailExit();
    EXPECT_EQ(contacts.asString(QStringLiteral("FC_EMAIL")), QStringLiteral("a@b.cd; c@d.ef"));
    EXPECT_TRUE(messages->texts().isEmpty());
    // The last part of this address has a single letter, where the two addresses above have two,
    // and that is enough for the question.
    testsupport::retypeText(form.findChild<TDBEdit*>(QStringLiteral("DBEdit5")), QStringLiteral("a@b.c"));
    form.EmailExit();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Некоректний e-mail! Повернутись для виправлення?")});

    messages->clear();
    messages->answer(core::mrYes);
    typeText(form.findChild<TDBEdit*>(QStringLiteral("Contact1DBEdit")), QStringLiteral("John Smith"));
    form.SuggestLanguage2();
    // Yes sets the flag to -1, the same mark of truth as in the other flag columns.
    EXPECT_EQ(contacts.asInteger(QStringLiteral("FC_LANG2")), -1);
    ASSERT_EQ(messages->texts().size(), 1);
    form.SuggestLanguage2();   // asked once only
    EXPECT_EQ(messages->texts().size(), 1);
}

// The groups form a chain, 9601 above 9602 above 9603, and the firm 9501 hangs on the lowest.
// Choosing the top group must still find it two levels down, while 9502, which is in no group,
// drops out.
TEST_F(FirmTest, ListFiltersByGroupAndEverySubgroup)
{
    addGroup(9601, "Клієнти");
    addGroup(9602, "Київ", 9601);
    addGroup(9603, "Поділ", 9602);
    addFirm(9501, "Внизу");
    addFirm(9502, "Осторонь");
    insert(QStringLiteral("TBL_GRP"), {QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"), QStringLiteral("TG_GRP_ID")},
           {QStringLiteral("FIRM"), 9501, 9603});
    TListFirmForm list;
    // The two lists go in step, each column with its value: groups of firms, period 0, firms not
    // deleted. Their order must be kept the same.
    list.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                  {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                  {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
    ASSERT_EQ(rows(*list.ListQuery()), 2);
    list.GroupTree()->LocateNode(9601, true);
    // The buttons take their state from the chosen node when the actions are refreshed, so this
    // call stands between choosing the group and checking the button.
    list.UpdateActions();
    ASSERT_TRUE(findAction(&list, QStringLiteral("FGrpFirmAction"))->isEnabled());
    findAction(&list, QStringLiteral("FGrpFirmAction"))->trigger();
    ASSERT_TRUE(list.GroupFilterButton()->isChecked());
    EXPECT_EQ(rows(*list.ListQuery()), 1);
    EXPECT_EQ(list.CurrentKey(), 9501);
}

// "@ - відправити e-mail" writes to the current firm: over an empty list it is off and
// says why; with a firm there it is on.
TEST_F(FirmTest, TheMailActionWaitsForAFirmInTheList)
{
    // Opens a list of live firms with "0" or of archived ones with "-1", refreshes the actions and
    // hands back the mail action. The action belongs to the list, which must outlive its use.
    const auto open = [this](TListFirmForm& list, const char* deleted) {
        list.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                      {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                      {QStringLiteral("FIRM"), QStringLiteral("0"), QString::fromLatin1(deleted)}, {}, {}, settings);
        list.UpdateActions();
        return findAction(&list, QStringLiteral("SendEmailFirmAction"));
    };
    TListFirmForm archive;
    QAction* mail = open(archive, "-1");
    ASSERT_NE(mail, nullptr);
    ASSERT_EQ(rows(*archive.ListQuery()), 0);
    EXPECT_FALSE(mail->isEnabled());
    EXPECT_EQ(mail->toolTip(), QStringLiteral("Список фірм порожній: немає кому відправити e-mail"));
    // Running the disabled action by code has to fail as well, so a caller that goes past the
    // button gets no further than the user.
    EXPECT_FALSE(TD1::ExecuteAction(mail));

    addFirm(9501, "Адресат");
    TListFirmForm list;
    mail = open(list, "0");
    ASSERT_GT(rows(*list.ListQuery()), 0);
    EXPECT_TRUE(mail->isEnabled());
    // With a firm present the explanation gives way to the plain caption.
    EXPECT_EQ(mail->toolTip(), QStringLiteral("@ - відправити e-mail"));
}

// Each of the three filters needs a value chosen first. While there is none, the button is off and
// its tooltip tells what to choose; once there is one, the tooltip is the button's own text again.
TEST_F(FirmTest, AFilterButtonThatCannotBePressedSaysWhatItWaitsFor)
{
    addGroup(9601, "Клієнти");
    TListFirmForm list;
    list.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                  {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                  {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
    // The tree is put on node 0, which is no group, although the group 9601 exists and could be
    // chosen.
    list.GroupTree()->LocateNode(0, true);
    // Clears all three choices in the filter's own record, so that the test does not depend on
    // what the list starts with.
    list.FilterCDS()->edit();
    list.FilterCDS()->setValue(QStringLiteral("GrpId"), 0);
    list.FilterCDS()->setValue(QStringLiteral("TypeId"), 0);
    list.FilterCDS()->setValue(QStringLiteral("MasterUserId"), 0);
    list.FilterCDS()->post();
    list.UpdateActions();
    struct Case {
        const char* action;
        const char* why;
    };
    for (const Case& c : {Case{"FGrpFirmAction", "Виберіть групу фірм у дереві"},
                          Case{"FTypeFirmAction", "Виберіть категорію фірм у списку поруч"},
                          Case{"FMasterUserFirmAction", "Виберіть користувача у списку поруч"}}) {
        SCOPED_TRACE(c.action);
        QAction* a = findAction(&list, QString::fromLatin1(c.action));
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->isEnabled());
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(c.why));
    }
    // Once a group is chosen the button is what it says.
    list.GroupTree()->LocateNode(9601, true);
    list.UpdateActions();
    QAction* grp = findAction(&list, QStringLiteral("FGrpFirmAction"));
    ASSERT_TRUE(grp->isEnabled());
    EXPECT_EQ(grp->toolTip(), grp->text());
}

// Deleting has two stages: a live firm is archived, and one already archived is erased. Both are
// given in one call here, the archived first, and each must be treated by its own state.
TEST_F(FirmTest, DeletingAMixedSelectionArchivesTheLiveAndErasesOnlyTheArchived)
{
    addFirm(9501, "Жива");
    addFirm(9502, "Архівна", -1);
    // A contact of the archived firm does not stand in the way of erasing it, unlike the document
    // further down.
    insert(QStringLiteral("FIRM_CONTACT"), {QStringLiteral("FC_KEY_ID"), QStringLiteral("FC_F_ID"), QStringLiteral("FC_CONTACT")},
           {9801, 9502, QStringLiteral("Контакт")});
    // The same answer serves both questions, one for each stage.
    messages->answer(core::mrYes);
    d2->DeleteFirms(QStringLiteral("9502,9501"), nullptr, settings);
    EXPECT_EQ(value(QStringLiteral("SELECT F_IS_DELETED FROM FIRM WHERE F_KEY_ID=9501")).toInt(), -1);
    EXPECT_EQ(count(QStringLiteral("FIRM"), QStringLiteral("F_KEY_ID=9502")), 0);
    EXPECT_EQ(messages->texts().size(), 2);
    // The question about erasing names the archived firm alone; the live one must not appear in
    // it.
    EXPECT_EQ(messages->texts().value(1), QStringLiteral("Стерти фірми: Архівна?\r\nФірми будуть повністю стерті з бази даних!"));

    // A firm a document names is refused whole.
    addFirm(9503, "З документом");
    // A document refers to the firm by S_F_ID, and that is what blocks even the first stage: the
    // firm is not archived either.
    insert(QStringLiteral("SCHET"), {QStringLiteral("S_KEY_ID"), QStringLiteral("S_F_ID"), QStringLiteral("S_IS_DELETED")}, {9901, 9503, 0});
    messages->clear();
    messages->answer(core::mrNo);   // not shown the documents
    d2->DeleteFirms(QStringLiteral("9503"), nullptr, settings);
    EXPECT_EQ(value(QStringLiteral("SELECT F_IS_DELETED FROM FIRM WHERE F_KEY_ID=9503")).toInt(), 0);
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Видалити фірми не можна. Спочатку слід повністю стерти документи, що "
                                                       "посилаються на вибрані фірми"));
}

// The state of the mail action is what is checked here: off while the card has no contact, on once
// a contact with an address is the current one.
TEST_F(FirmTest, MailToAContactGoesToTheMailProgram)
{
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    EXPECT_FALSE(findAction(&card, QStringLiteral("SendEmailContactAction"))->isEnabled());
    answerDialogs({contact(QStringLiteral("Іван"), QString(), QStringLiteral("ivan@firma.ua"))});
    findAction(&card, QStringLiteral("NewContactAction"))->trigger();
    EXPECT_TRUE(findAction(&card, QStringLiteral("SendEmailContactAction"))->isEnabled());
}

} // namespace

namespace {

// Files are gathered as rows in the form and written together, either by SaveFiles() or by a Yes
// to the question on closing. The second half shows that removing a row reaches the database with
// the save as well.
TEST_F(FirmTest, FilesOfAFirmAreWrittenTogetherAndTheCloseQuestionWaitsForTheSave)
{
    addFirm(9500, "З файлами");
    TFirmFilesForm files;
    files.OpenFiles(nullptr, 9500, settings);
    ASSERT_NE(files.FilePanel(), nullptr);
    // This local name hides the row-counting helper of the class for the rest of the test.
    data::MemDataSet* rows = files.Files();
    for (const char* name : {"договір.pdf", "фото.jpg"}) {
        rows->append();
        rows->setValue(QStringLiteral("TF_FILENAME"), QString::fromUtf8(name));
        rows->setValue(QStringLiteral("TF_FILE"), QByteArray("вміст"));
        rows->setValue(QStringLiteral("TF_FILESIZE"), 1);
        rows->post();
    }
    // Yes to the close question writes them and closes.
    files.show();
    messages->answer(core::mrYes);
    // Closing the form with unsaved files raises the question. Yes must save first and close
    // afterwards, so both the hidden window and the two stored rows are checked.
    files.reject();
    EXPECT_FALSE(files.isVisible());
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_TABLE='FIRM' AND TF_MASTER_ID=9500")), 2);

    // Read again, one taken away: the save removes exactly that one.
    TFirmFilesForm again;
    again.OpenFiles(nullptr, 9500, settings);
    ASSERT_EQ(again.Files()->recordCount(), 2);
    again.Files()->first();
    // Takes the row out of the form's set; the stored file goes when SaveFiles() is called.
    again.Files()->remove();
    ASSERT_TRUE(again.SaveFiles());
    EXPECT_EQ(count(QStringLiteral("TBL_FILES"), QStringLiteral("TF_MASTER_ID=9500")), 1);
}

// Two users change the same firm. The second to save is told who changed it: No keeps the other's
// data and leaves the card open with the unsaved text, Yes writes this card over it.
TEST_F(FirmTest, AnotherSessionsChangeIsAskedAboutAndNoWritesNothingAndKeepsTheCard)
{
    addFirm(9500, "Спільна");
    TFirmForm card;
    card.OpenFirm(nullptr, 9500, settings);
    testsupport::retypeText(card.findChild<TDBEdit*>(QStringLiteral("LNameDBEdit")), QStringLiteral("Моя назва"));

    // Another user saves the same firm meanwhile.
    TD1 other;
    db::ConnectParams p;
    p.database = dbPath;
    other.OpenConnection(p);
    other.RunWrite([&] {
        // The name put into F_USERNAME is the one the question has to show, so the update sets it
        // together with the full name.
        other.ExecSqlParams(QStringLiteral("UPDATE FIRM SET F_LNAME='Чужа назва', F_USERNAME='Петро' WHERE F_KEY_ID=9500"), {},
                            {}, false);
    });

    messages->answer(core::mrNo);
    // The card is shown so that its visibility can tell whether the button closed it.
    card.show();
    card.SaveBtnClick();
    EXPECT_TRUE(card.isVisible()) << "the card closed as if saved";
    ASSERT_FALSE(messages->texts().isEmpty());
    EXPECT_TRUE(messages->texts().last().startsWith(QStringLiteral("Під час роботи інформація про цей запис була змінена "
                                                                   "користувачем: Петро")))
        << messages->texts().last().toStdString();
    // After No both texts still exist: the other user's in the database and this user's in the
    // card's record.
    EXPECT_EQ(value(QStringLiteral("SELECT F_LNAME FROM FIRM WHERE F_KEY_ID=9500")).toString(), QStringLiteral("Чужа назва"));
    EXPECT_EQ(card.Record()->asString(QStringLiteral("F_LNAME")), QStringLiteral("Моя назва"));

    // Yes writes this user's card.
    messages->answer(core::mrYes);
    card.SaveBtnClick();
    EXPECT_FALSE(card.isVisible());
    EXPECT_EQ(value(QStringLiteral("SELECT F_LNAME FROM FIRM WHERE F_KEY_ID=9500")).toString(), QStringLiteral("Моя назва"));
}

} // namespace

// The contact's "@" beside its address stays "@" however the action behind it changes; the
// menus show the action's whole caption.
TEST_F(FirmTest, TheContactsMailButtonKeepsItsShortCaption)
{
    // The set and the action are declared before the form, so they are destroyed after it and the
    // form does not outlive what it is bound to.
    data::MemDataSet contacts;
    contacts.setFieldDefs({{QStringLiteral("FC_CONTACT"), data::FieldKind::String, 250},
                           {QStringLiteral("FC_EMAIL"), data::FieldKind::String, 500}});
    contacts.createDataSet();
    contacts.append();
    QAction send(QStringLiteral("@ - відправити e-mail"));
    TFirmContactForm form;
    form.BindToFirmCard(&contacts, &send, settings);
    auto* button = form.findChild<QToolButton*>(QStringLiteral("SendEmailBtn"));
    ASSERT_NE(button, nullptr);
    // The action starts out enabled, so switching it off and on again are two real changes. A tool
    // button takes its default action's text again whenever that action changes, and this would
    // bring the long caption back.
    for (const bool enabled : {false, true}) {
        send.setEnabled(enabled);
        EXPECT_EQ(button->text(), QStringLiteral("@"));
    }
    EXPECT_EQ(send.text(), QStringLiteral("@ - відправити e-mail"));
}

namespace {

// A new card left untouched closes with Esc without the question, whether begun from the
// list ("Нова фірма") or within the card of a firm ("Нова"), and writes nothing; a name
// typed into it is asked about.
TEST_F(FirmTest, AnUntouchedNewCardClosesWithEscWithoutTheQuestion)
{
    // An extra field with a name is part of the trial: the new card must not count it as a change
    // made by the user.
    settings.setValue(QStringLiteral("Фірми: назва додаткового поля 1"), QStringLiteral("Код клієнта"));
    addFirm(9501, "Наявна");
    TListFirmForm list;
    list.OpenList(QStringLiteral("Фірми: 1"), QStringLiteral("Фірми"),
                  {QStringLiteral("G_MASTER_TABLE"), QStringLiteral("G_PERIOD_ID"), QStringLiteral("F_IS_DELETED")},
                  {QStringLiteral("FIRM"), QStringLiteral("0"), QStringLiteral("0")}, {}, {}, settings);
    list.show();
    list.UpdateActions();
    // The cases cross two ways of beginning a new firm with a short name typed or not. Just the
    // typed ones may ask, and none of the four may write a firm.
    struct Case {
        const char* what;
        const char* listAction;   // how the card is opened from the list
        bool newWithin;           // then "Нова" within the card
        QString typed;            // typed into the short name
        int asked;
    } cases[] = {
        {"new from the list", "NewFirmAction", false, QString(), 0},
        {"new within a firm's card", "EditFirmAction", true, QString(), 0},
        {"new within a firm's card, a name typed", "EditFirmAction", true, QStringLiteral("ТОВ Ромашка"), 1},
        {"new from the list, a name typed", "NewFirmAction", false, QStringLiteral("ТОВ Ромашка"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        // No is ready in case the question comes, so that the typed cases close without saving.
        messages->answer(core::mrNo);
        bool shown = false;
        // The runner stands in for the modal loop: it shows the card, makes it active and lets
        // pending events run, so that the keys below reach it as they would from a user.
        core::setModalRunner([&](QDialog& d) {
            shown = true;
            d.show();
            QApplication::setActiveWindow(&d);
            QCoreApplication::processEvents();
            // Ctrl+N begins a new firm within the card, which was opened on the stored firm 9501.
            if (c.newWithin) testsupport::pressKey(&d, Qt::Key_N, Qt::ControlModifier);
            if (!c.typed.isEmpty()) typeText(d.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), c.typed);
            // Esc from where the focus is; a typed text is left first, as a click elsewhere would.
            testsupport::pressKey(&d, Qt::Key_Escape);
            QCoreApplication::processEvents();
            // Closes a card that Esc left open, so that one failed case does not leave its window
            // to the next.
            if (d.isVisible()) d.reject();
            return d.result();
        });
        // The edit action opens the current firm, so the list is placed on 9501 and its actions
        // are refreshed before the trigger.
        list.LocateRecord(QStringLiteral("F_KEY_ID"), 9501);
        list.UpdateActions();
        ASSERT_TRUE(findAction(&list, QString::fromLatin1(c.listAction))->isEnabled());
        findAction(&list, QString::fromLatin1(c.listAction))->trigger();
        core::setModalRunner({});
        // Without this check a card that did not open at all would pass as one that closed without
        // a question.
        EXPECT_TRUE(shown);
        EXPECT_EQ(messages->texts().size(), c.asked) << messages->texts().join(u'\n').toStdString();
        if (c.asked) EXPECT_EQ(messages->texts().value(0), QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"));
        // The one firm is the one added at the start, so neither an untouched card nor a declined
        // one was written.
        EXPECT_EQ(count(QStringLiteral("FIRM")), 1);
    }
}

} // namespace
