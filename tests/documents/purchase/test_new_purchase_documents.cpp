// A new purchase, cash or bank document as a new user meets it, made through the New action
// of the list the menu opens, over the print templates a new database gives the own firm:
// each kind takes its delivered template; an untouched new document closes without the
// question about changes, a changed one still asks; a refused save names the missing field
// in a message that stays and puts the focus on the field.
#include "PurchaseFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "documents/purchase/common/PurchaseDocForm.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>

namespace {

const QString kChangedQuestion = QStringLiteral("В документ були внесені зміни !\n\rЗаписати?");

struct NewDocCase {
    const char* table;       // the menu opens its list under the own firm
    const char* word;        // the list's New action: "New" + word + "Action"
    const char* delivered;   // the delivered template the kind takes
};

// Every purchase list with a New action (statement entries are never new).
const NewDocCase kPurchaseCases[] = {
    {"SCHETIN", "SchetIn", "Вхідний: рахунок"},
    {"NALOGIN", "NalogIn", "Вхідний: податкова"},
    {"PRIHODIN", "PrihodIn", "Прибуткова"},
    {"ACTIN", "ActIn", "Вхідний: акт"},
    {"PDRAFT", "PDraft", "Платіжка (1 копія)"},
    {"OPLATA", "Oplata", "Оплата з р/р"},
    {"AVANS", "Avans", "Авансовий звіт"},
    {"KASIN", "KasIn", "Прибутковий касовий ордер"},
    {"KASOUT", "KasOut", "Видатковий касовий ордер"},
    {"OSTATIN", "OstatIn", "Внесення залишків"},
    {"ACTSPIS", "ActSpis", "Списання товарів"},
};

class NewPurchaseDocumentTest : public testsupport::PurchaseTest {
protected:
    void SetUp() override
    {
        PurchaseTest::SetUp();
        // Own firm 101 keeps 20 % VAT and no second tax: the set "10".
        giveDeliveredTemplates(101, QStringLiteral("10"));
    }
    void TearDown() override
    {
        core::setModalRunner({});
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList()) sub->close();
        PurchaseTest::TearDown();
    }

    // The own firm's list of the kind, its New action run; the editor it opens is shown and
    // given to work, which closes it or leaves it open. False when no editor came.
    bool runNew(const NewDocCase& c, const std::function<void(purchase::TPurchaseDocForm&)>& work)
    {
        d2->OpenTableList(QStringLiteral("MY_FIRM>") + QString::fromLatin1(c.table), false, &settings);
        const QString name = QStringLiteral("New") + QString::fromLatin1(c.word) + QStringLiteral("Action");
        QAction* action = nullptr;
        if (auto* area = main->findChild<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList())
                if (QAction* a = sub->widget()->findChild<QAction*>(name)) action = a;
        if (!action) {
            ADD_FAILURE() << "no " << name.toStdString();
            return false;
        }
        bool opened = false;
        core::setModalRunner([&](QDialog& dialog) {
            auto* form = qobject_cast<purchase::TPurchaseDocForm*>(&dialog);
            if (!form) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            opened = true;
            form->show();
            work(*form);
            const int result = form->isVisible() ? int(QDialog::Rejected) : form->result();
            form->hide();
            return result;
        });
        TD1::ExecuteAction(action);
        core::setModalRunner({});
        return opened;
    }

    int deliveredTemplate(const QString& table, const char* name)
    {
        return value(QStringLiteral("SELECT SH_KEY_ID FROM SHABLON WHERE SH_MF_ID=101 AND SH_IS_DEF=0 AND SH_KIND=:P1 "
                                    "AND SH_NAME=:P2"),
                     {core::TableCaption(table), QString::fromUtf8(name)})
            .toInt();
    }

    static void set(purchase::TPurchaseDocForm& form, const QString& field, const QVariant& v)
    {
        purchase::EditCurrentRow(*form.Header());
        form.Header()->setValue(field, v);
    }
};

TEST_F(NewPurchaseDocumentTest, EveryNewDocumentTakesTheDeliveredTemplateOfItsKind)
{
    for (const NewDocCase& c : kPurchaseCases) {
        SCOPED_TRACE(c.table);
        const int expected = deliveredTemplate(QString::fromLatin1(c.table), c.delivered);
        ASSERT_NE(expected, 0);
        QVariant taken;
        QString shown;
        ASSERT_TRUE(runNew(c, [&](purchase::TPurchaseDocForm& form) {
            taken = form.Header()->value(form.Col("SHABLON_ID"));
            // The payment order names its box ShablonCB.
            for (const char* name : {"ShablonDBLookupComboBox", "ShablonCB"})
                if (auto* box = form.findChild<TDBLookupComboBox*>(QString::fromLatin1(name)))
                    shown = box->currentText();
            messages->answer(core::mrNo);
            form.CloseWithoutSaveBtnClick();
        }));
        EXPECT_EQ(taken.toInt(), expected);
        // The user sees which template it is.
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.delivered))) << shown.toStdString();
    }
}

TEST_F(NewPurchaseDocumentTest, AnUntouchedNewDocumentClosesWithoutTheQuestion)
{
    for (const NewDocCase& c : kPurchaseCases) {
        SCOPED_TRACE(c.table);
        QStringList asked;
        bool closed = false;
        ASSERT_TRUE(runNew(c, [&](purchase::TPurchaseDocForm& form) {
            messages->clear();
            messages->answer(core::mrNo);
            form.CloseWithoutSaveBtnClick();
            asked = messages->texts();
            closed = !form.isVisible() && form.result() == QDialog::Rejected;
        }));
        EXPECT_TRUE(asked.isEmpty()) << asked.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(closed);
        EXPECT_EQ(count(QString::fromLatin1(c.table)), 0);
    }
}

TEST_F(NewPurchaseDocumentTest, ANewDocumentTheUserChangedStillAsksAndNoWritesNothing)
{
    for (const NewDocCase& c : kPurchaseCases) {
        SCOPED_TRACE(c.table);
        QStringList asked;
        bool stayedOnCancel = false;
        bool closedOnNo = false;
        ASSERT_TRUE(runNew(c, [&](purchase::TPurchaseDocForm& form) {
            // The counterparty chosen: the user's own change.
            set(form, form.Col("F_ID"), firmB);
            messages->clear();
            messages->answer(core::mrCancel);
            form.CloseWithoutSaveBtnClick();
            stayedOnCancel = form.isVisible();
            messages->answer(core::mrNo);
            form.CloseWithoutSaveBtnClick();
            closedOnNo = !form.isVisible();
            asked = messages->texts();
        }));
        EXPECT_EQ(asked, (QStringList{kChangedQuestion, kChangedQuestion}));
        EXPECT_TRUE(stayedOnCancel);
        EXPECT_TRUE(closedOnNo);
        EXPECT_EQ(count(QString::fromLatin1(c.table)), 0);
    }
}

TEST_F(NewPurchaseDocumentTest, TheFirstSaveOfANewIncomingWaybillGoesThroughAndARefusedOneSaysWhy)
{
    const NewDocCase& waybill = kPurchaseCases[2];
    ASSERT_STREQ(waybill.table, "PRIHODIN");
    QList<core::MessageRequest> said;
    QString focused;
    int written = 0;
    ASSERT_TRUE(runNew(waybill, [&](purchase::TPurchaseDocForm& form) {
        addLine(form, goods, 3, 10);
        // Without the supplier the save is refused: the reason stays, the focus is on the field.
        messages->clear();
        form.SaveBtnClick();
        said = messages->messages();
        if (QWidget* focus = form.focusWidget()) focused = focus->objectName();
        // The supplier given, the save goes through.
        set(form, QStringLiteral("PIN_F_ID"), firmA);
        messages->clear();
        form.SaveBtnClick();
        written = form.result() == QDialog::Accepted ? form.WrittenKey() : 0;
    }));
    ASSERT_EQ(said.size(), 1);
    EXPECT_EQ(said[0].text, QStringLiteral("Потрібно заповнити поле «Фірма»."));
    EXPECT_EQ(said[0].kind, core::MsgKind::Warning);
    EXPECT_EQ(said[0].buttons, core::mbOK);
    EXPECT_EQ(focused, QStringLiteral("FirmsLookupCB"));
    ASSERT_NE(written, 0) << messages->texts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(docValue(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_KEY_ID"), written, QStringLiteral("PIN_SHABLON_ID"))
                  .toInt(),
              deliveredTemplate(QStringLiteral("PRIHODIN"), waybill.delivered));
}

} // namespace
