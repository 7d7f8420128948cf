// The special-taxation panel over a real goods row: enabled states by flag and VAT code,
// the VAT the code implies, and the group change of many goods through the dialog.
#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "framework/panels/LocalTaxesForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"
#include "support/UiDriver.h"

#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Offers one goods row in memory for the embedded panel and a filled database for the group
// change, so the panel can be tested without a goods window.
class LocalTaxesTest : public testsupport::SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        D1 = td1.get();
        // A failed assertion in SetUp keeps the test body from running, so no test starts on a
        // half-filled database; TearDown runs all the same.
        ASSERT_TRUE(td1->FillDefaultTaxes());
        ASSERT_TRUE(td1->FillDefaultDocKinds(5));
        record.setFieldDefs({{QStringLiteral("TV_LOCAL_TAXES"), data::FieldKind::SmallInt},
                             {QStringLiteral("TV_VAT_RATE"), data::FieldKind::String, 20},
                             {QStringLiteral("TV_VAT_VAL"), data::FieldKind::Float},
                             {QStringLiteral("TV_VAT0_ARTICLE_ID"), data::FieldKind::Integer}});
        record.createDataSet();
        record.append();
        // The flag alone gets a value. VAT code, VAT and article stay unset until the panel or a
        // test writes them.
        record.setValue(QStringLiteral("TV_LOCAL_TAXES"), 0);
        record.post();
    }
    void TearDown() override
    {
        // The runner captures locals of the test, and the dialog is registered in static state of
        // TD1. Both are cleared so that nothing carries over into other tests.
        core::setModalRunner({});
        TD1::SetLocalTaxesDialog({});
        D1 = nullptr;
        SessionTest::TearDown();
    }
    // The user picks the VAT code in the box.
    static void pickCode(TDBLookupComboBox* box, const QString& code)
    {
        // findData gives -1 for a code that the box does not hold. The assertion then leaves this
        // helper but not the calling test.
        const int index = box->findData(code);
        ASSERT_GE(index, 0) << code.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the signal
        // is sent by hand.
        Q_EMIT box->activated(index);
    }
    double vat() const { return record.value(QStringLiteral("TV_VAT_VAL")).toDouble(); }

    data::MemDataSet record;
    core::SettingsList settings;
};

} // namespace

TEST_F(LocalTaxesTest, TheFlagAndTheCodeDecideWhatMayBeEditedAndTheVatTheyImply)
{
    QWidget host;
    TLocalTaxesForm* form =
        TLocalTaxesForm::Embed(&host, &host, QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_RATE"),
                               QStringLiteral("TV_VAT_VAL"), QStringLiteral("TV_VAT0_ARTICLE_ID"), &record, settings);
    // Asks whether the button would show if the form did. The host is never shown, so isVisible
    // would be false in any case and prove nothing.
    EXPECT_FALSE(form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))->isVisibleTo(form));
    // Off: all three disabled whatever the code.
    EXPECT_FALSE(form->VatRateCB()->isEnabled());
    EXPECT_FALSE(form->VATDBEdit()->isEnabled());
    EXPECT_FALSE(form->Vat0ArticleCB()->isEnabled());

    form->LocalTaxesCB()->click();
    // The flag is stored as -1 for on and 0 for off, so comparing it with 1 would fail.
    EXPECT_EQ(record.asInteger(QStringLiteral("TV_LOCAL_TAXES")), -1);
    EXPECT_TRUE(form->VatRateCB()->isEnabled());
    EXPECT_TRUE(form->VATDBEdit()->isEnabled());
    EXPECT_FALSE(form->Vat0ArticleCB()->isEnabled());

    // "+" on VAT 0 gives 20; on VAT 7 the 7 stays.
    pickCode(form->VatRateCB(), QStringLiteral("+"));
    EXPECT_DOUBLE_EQ(vat(), 20);
    // Written straight into the record, past the panel, to give the next code a VAT to act on:
    // "01" takes 7 to 0, whereas "+" keeps a 7 and replaces only a zero by 20.
    record.setValue(QStringLiteral("TV_VAT_VAL"), 7);
    pickCode(form->VatRateCB(), QStringLiteral("01"));
    EXPECT_DOUBLE_EQ(vat(), 0);
    record.setValue(QStringLiteral("TV_VAT_VAL"), 7);
    pickCode(form->VatRateCB(), QStringLiteral("+"));
    EXPECT_DOUBLE_EQ(vat(), 7);

    // "-" opens the article box; "01" closes it again and takes a VAT of 20 to 0.
    pickCode(form->VatRateCB(), QStringLiteral("-"));
    EXPECT_TRUE(form->Vat0ArticleCB()->isEnabled());
    EXPECT_DOUBLE_EQ(vat(), 0);
    record.setValue(QStringLiteral("TV_VAT_VAL"), 20);
    pickCode(form->VatRateCB(), QStringLiteral("01"));
    EXPECT_FALSE(form->Vat0ArticleCB()->isEnabled());
    EXPECT_DOUBLE_EQ(vat(), 0);
    EXPECT_EQ(form->Vat0ArticleCB()->count(), 110);

    form->LocalTaxesCB()->click();
    EXPECT_EQ(record.asInteger(QStringLiteral("TV_LOCAL_TAXES")), 0);
    EXPECT_FALSE(form->VatRateCB()->isEnabled());
}

TEST_F(LocalTaxesTest, GroupChangeWritesTheChosenTaxationIntoTheSelectedGoodsOnly)
{
    // Good 2 is left out of the key list "1,3" below and has to keep its values, which shows that
    // the update is limited to the chosen keys.
    for (int key : {1, 2, 3})
        td1->ExecSqlParams(QStringLiteral("INSERT INTO TOVAR (TV_KEY_ID, TV_SNAME, TV_LOCAL_TAXES, TV_VAT_RATE, TV_VAT_VAL) "
                                          "VALUES (:K, :N, 0, '+', 20)"),
                           {QStringLiteral("K"), QStringLiteral("N")}, {key, QStringLiteral("Товар %1").arg(key)}, true);
    framework::RegisterLocalTaxesDialog();
    // Captured by reference, so one runner can press Cancel in one call and Save in the next.
    bool confirm = true;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<TLocalTaxesForm*>(&dialog);
        EXPECT_NE(form, nullptr);
        if (!form) return int(QDialog::Rejected);
        // The record starts on, without VAT; the user keeps that and names an article.
        EXPECT_TRUE(form->LocalTaxesCB()->isChecked());
        EXPECT_TRUE(form->Vat0ArticleCB()->isEnabled());
        // The box stores the article's key as item data, and the -502 found here is what must
        // later stand in the rows.
        const int article = form->Vat0ArticleCB()->findData(-502);
        form->Vat0ArticleCB()->setCurrentIndex(article);
        Q_EMIT form->Vat0ArticleCB()->activated(article);
        (confirm ? form->findChild<QPushButton*>(QStringLiteral("SaveBtn"))
                 : form->findChild<QPushButton*>(QStringLiteral("CancelBtn")))
            ->click();
        // The dialog is never executed; the click on the button sets the result that is handed
        // back.
        return dialog.result();
    });
    // Reads the row through a new query each time, so the checks see what is stored in the
    // database and not the state of the dialog's record. An unset article reads as an empty
    // string.
    const auto state = [&](int key) {
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT TV_LOCAL_TAXES, TV_VAT_RATE, TV_VAT_VAL, TV_VAT0_ARTICLE_ID FROM TOVAR WHERE "
                                 "TV_KEY_ID=%1")
                      .arg(key));
        q->open();
        return QStringList{q->field(0).asString(), q->field(1).asString(), q->field(2).asString(),
                           q->field(3).asString()};
    };
    const QStringList untouched{QStringLiteral("0"), QStringLiteral("+"), QStringLiteral("20"), QString()};

    // The question answered No, or the dialog cancelled: nothing changes.
    messages->answer(core::mrNo);
    EXPECT_FALSE(td1->SetGoodsLocalTaxes(QStringLiteral("1,3"), settings));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Оновити значення особливого оподаткування для всіх вибраних товарів?")});
    confirm = false;
    // The Yes stays in force for the later call, which sets no answer of its own.
    messages->answer(core::mrYes);
    EXPECT_FALSE(td1->SetGoodsLocalTaxes(QStringLiteral("1,3"), settings));
    EXPECT_EQ(state(1), untouched);

    confirm = true;
    EXPECT_TRUE(td1->SetGoodsLocalTaxes(QStringLiteral("1,3"), settings));
    // The flag is on, the code is "-" and the VAT has gone from 20 to 0, although the user in the
    // runner picked nothing but the article. The rest are the dialog's starting values.
    const QStringList changed{QStringLiteral("-1"), QStringLiteral("-"), QStringLiteral("0"), QStringLiteral("-502")};
    EXPECT_EQ(state(1), changed);
    EXPECT_EQ(state(2), untouched);
    EXPECT_EQ(state(3), changed);
    // Keys that are no list of integers never reach the statement.
    EXPECT_THROW(td1->SetGoodsLocalTaxes(QStringLiteral("1) OR (1=1"), settings), VedError);
}
