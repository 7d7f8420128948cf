// The goods card, goods list and categories over a real database: an item saved with its
// prices, automatic price, formula over two parameters and category; the defaults and
// checks of the card; the list's filters and deletes; the stock recalculation and the
// reservation rule; the order opened from the list; the category editor and column copy.
#include "GoodsFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/goods/GoodsRules.h"
#include "directories/goods/ListTovarForm.h"
#include "directories/goods/TovarCatForm.h"
#include "directories/goods/TovarForm.h"
#include "directories/tasks/TaskForm.h"
#include "framework/dm2/TD2.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/groups/GrpEditForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/ListDataSet.h"
#include "framework/panels/LocalTaxesForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "support/TextPastSize.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <functional>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>

using testsupport::findAction;
using testsupport::retypeText;
using testsupport::typeText;

namespace {

// Drives the real forms over the fixture's database. Widgets are found by object name, filled
// through the helpers below, and the outcome is read back with goodsValue and count rather than
// from the form alone. Texts the program shows gather in messages, so a test that checks several
// steps clears it between them; without that, an exact comparison would also see the texts of
// earlier steps.
class GoodsCardTest : public testsupport::GoodsTest {
protected:
    // Opens the list on its own for firm 101 and period 1. The two lists pair up by position, so a
    // name added to the first needs its value at the same place in the second. An item made from
    // this list is expected to carry these two keys in TV_MF_ID and TV_PERIOD_ID. The caller owns
    // the list and must keep it alive while a card uses its query.
    std::unique_ptr<TListTovarForm> openList()
    {
        auto list = std::make_unique<TListTovarForm>();
        list->OpenList(QStringLiteral("Товари: 1"), QStringLiteral("Товари"),
                       {QStringLiteral("M_KEY_ID"), QStringLiteral("M_PERIOD_ID"), QStringLiteral("G_MASTER_TABLE"),
                        QStringLiteral("G_PERIOD_ID"), QStringLiteral("FILTER_FTV_IS_ZAKAZ")},
                       {QStringLiteral("101"), QStringLiteral("1"), QStringLiteral("TOVAR"), QStringLiteral("1"),
                        QStringLiteral("-1")},
                       {}, {}, settings);
        return list;
    }
    // Short names in the order the query returns them, so comparing with a literal list checks the
    // sorting as well as the choice of rows.
    QStringList listedNames(TListTovarForm& list)
    {
        QStringList names;
        db::Query* q = list.ListQuery();
        // fetchedCount knows only the rows already read, so everything is fetched first; otherwise
        // a long list would be compared by its first portion.
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r) names << q->fieldAt(r, q->fieldIndex(QStringLiteral("TV_SNAME"))).asString();
        return names;
    }
    // Types into an edit and leaves it.
    void enter(TTovarForm& form, const char* edit, const QString& text)
    {
        auto* e = form.findChild<TDBEdit*>(QString::fromLatin1(edit));
        // A fatal assertion inside a void helper ends the helper and not the test, so after a
        // wrong name the test runs on with the field untouched and may report follow-up failures.
        ASSERT_NE(e, nullptr) << edit;
        retypeText(e, text);
        leave(e);
    }
    // Chooses an entry by its key as a user would. findData gives -1 for a key that is not
    // offered, and that fails here instead of clearing the box.
    void pick(QComboBox* box, const QVariant& key)
    {
        const int index = box->findData(key);
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // raised by hand to let code connected to it run.
        Q_EMIT box->activated(index);
    }
};

} // namespace

TEST_F(GoodsCardTest, AnItemWithPricesAnAutomaticPriceAFormulaAndACategoryIsSaved)
{
    // The settings are handed over when the list and the card are opened, so they are filled
    // before either call.
    settings.setValue(QStringLiteral("Товари: включити автоціну"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Товари: автоціна2"), QStringLiteral("120"));
    settings.setValue(QStringLiteral("Товари: автоціна3"), QStringLiteral("немає"));
    settings.setValue(QStringLiteral("Товари: товари спільні для \"наших фірм\""), QStringLiteral("-1"));
    const int furniture = addCategory(QStringLiteral("Меблі"), QStringLiteral("Дерево"));
    auto list = openList();
    TTovarForm form;
    // Key 0 opens the card on no stored item; InitNewTovar then starts the new record. Passing the
    // list's query ties the card to the list, which is checked further down by the list's current
    // key.
    form.OpenTovar(list->ListQuery(), 0, settings);
    form.InitNewTovar();
    // A new card cannot be saved until its short name is entered; the same action is checked again
    // right after the name.
    EXPECT_FALSE(form.SaveAction->isEnabled());
    enter(form, "SNameDBEdit", QStringLiteral("Стіл"));
    EXPECT_TRUE(form.SaveAction->isEnabled());
    enter(form, "Price1DBEdit", QStringLiteral("10"));
    // Price 2 follows at once; a percentage that is no number makes price 3 price 1.
    EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("Price2DBEdit"))->toolTip(), QStringLiteral("120% від «Ціна 1»"));
    // The decimal comma is what is typed here; the stored value is expected as 9.5.
    enter(form, "Price4DBEdit", QStringLiteral("9,5"));
    enter(form, "P1NAMEDBEdit", QStringLiteral("Довжина"));
    enter(form, "P1DBEdit", QStringLiteral("2"));
    enter(form, "P2NAMEDBEdit", QStringLiteral("Ширина"));
    enter(form, "P2DBEdit", QStringLiteral("3"));
    TDBMemo* formula = form.FormulaMemo(0);
    typeText(formula, QStringLiteral("[P1]*[P2]"));
    leave(formula);
    // The category is chosen by its key, and that key is what TV_CAT_ID must hold after the save.
    pick(form.findChild<TDBLookupComboBox*>(QStringLiteral("CatCB")), furniture);
    form.SaveBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    const int key = form.Key();
    ASSERT_GT(key, 0);
    // Values are compared as text, so the type of the column does not matter: 10.0 and an integer
    // 10 both read "10", and a parameter kept as text matches "3".
    struct Expected {
        const char* column;
        QVariant value;
    };
    // A mix of typed values, computed ones and defaults. The full name was never typed and repeats
    // the short one. Price 2 is 10 × 120 / 100 = 12, price 3 falls back to 10, and kind, unit,
    // currency, firm, period and user name come without any input.
    const Expected expected[] = {
        {"TV_SNAME", QStringLiteral("Стіл")},  {"TV_LNAME", QStringLiteral("Стіл")},
        {"TV_PRICE1", 10.0},                   {"TV_PRICE2", 12.0},
        {"TV_PRICE3", 10.0},                   {"TV_PRICE4", 9.5},
        {"TV_P1_NAME", QStringLiteral("Довжина")}, {"TV_P2", QStringLiteral("3")},
        {"TV_FORMULA_PRICE", QStringLiteral("[P1]*[P2]")}, {"TV_CAT_ID", furniture},
        {"TV_KIND", QStringLiteral("tovar")},  {"TV_UNIT", QStringLiteral("шт.")},
        {"TV_CURRENCY", QStringLiteral("UAH")}, {"TV_MF_ID", 101},
        {"TV_PERIOD_ID", 1},                   {"TV_ADD_PRICEID", -1},
        {"TV_USERNAME", QStringLiteral("Оксана")},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(goodsValue(key, QString::fromLatin1(e.column)).toString(), e.value.toString()) << e.column;
    // After the save the list stands on the new item, so it has both taken the row in and moved to
    // it.
    EXPECT_EQ(list->CurrentKey(), key);
    // The formula as the picker will see it: 2 × 3.
    EXPECT_DOUBLE_EQ(TD2::EvalFormula({QStringLiteral("[P1]"), QStringLiteral("[P2]")}, {2, 3},
                                      goodsValue(key, QStringLiteral("TV_FORMULA_PRICE")).toString(), 0),
                     6);
}

// Calls ApplyAutoPrices directly on a record in memory, with no card involved, to try the
// percentage in each form a user might leave it.
TEST_F(GoodsCardTest, AutomaticPricesFollowPriceOneOnlyWhenSwitchedOn)
{
    struct Case {
        const char* on;
        const char* percent;
        double price2;
    };
    // Price 1 is 10 in each case. 120 gives 12 and "87,5" with a decimal comma gives 8.75; "abc"
    // and an empty text give price 1 itself, 10. With the switch at 0 the percentage is ignored
    // and price 2 keeps its 3.
    const Case cases[] = {{"-1", "120", 12}, {"-1", "abc", 10}, {"-1", "", 10}, {"-1", "87,5", 8.75}, {"0", "120", 3}};
    for (const Case& c : cases) {
        core::SettingsList s;
        s.setValue(QStringLiteral("Товари: включити автоціну"), QString::fromLatin1(c.on));
        s.setValue(QStringLiteral("Товари: автоціна2"), QString::fromLatin1(c.percent));
        data::MemDataSet r;
        QList<data::FieldDef> defs;
        // All five price fields are defined although only price 2 is checked, so the record has
        // the same price columns as a goods item.
        for (int n = 1; n <= 5; ++n) defs.append({QStringLiteral("TV_PRICE%1").arg(n), data::FieldKind::Float});
        r.setFieldDefs(defs);
        r.createDataSet();
        r.append();
        r.setValue(QStringLiteral("TV_PRICE1"), 10);
        // The starting 3 differs from every computed result, so an untouched price can be told
        // from a calculated one.
        r.setValue(QStringLiteral("TV_PRICE2"), 3);
        r.post();
        goods::ApplyAutoPrices(r, s);
        EXPECT_DOUBLE_EQ(r.asFloat(QStringLiteral("TV_PRICE2")), c.price2) << c.on << " " << c.percent;
    }
}

TEST_F(GoodsCardTest, RequiredFieldsAndTheirDefaults)
{
    // A service may go without a unit; special taxation needs its VAT mode.
    settings.setValue(QStringLiteral("Товари: товари спільні для \"наших фірм\""), QStringLiteral("-1"));
    TTovarForm form;
    form.OpenTovar(nullptr, 0, settings);
    form.InitNewTovar();
    // A new item is a goods item of the period, in the own firm's currency.
    const auto checked = [&form](const char* group) {
        for (QRadioButton* b : form.findChild<QGroupBox*>(QString::fromLatin1(group))->findChildren<QRadioButton*>())
            if (b->isChecked()) return b->text();
        return QString();
    };
    EXPECT_EQ(checked("TovarZakazRG"), QStringLiteral("Товар"));
    EXPECT_EQ(checked("MasterFirmRG"), QStringLiteral("Періоду <2025>"));
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("ControlP1CB"))->currentText(), QStringLiteral("-"));
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("Curr1CB"))->currentText(), QStringLiteral("UAH"));
    EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("KindCB"))->currentText(), QStringLiteral("Товари (281)"));
    EXPECT_TRUE(form.findChild<QCheckBox*>(QStringLiteral("AddPriceIdCB"))->isChecked());
    enter(form, "SNameDBEdit", QStringLiteral("Доставка"));
    // These values go straight into the record, past the controls, so the change is bracketed by
    // edit and post.
    form.Record()->edit();
    form.Record()->setValue(QStringLiteral("TV_KIND"), QStringLiteral("service"));
    // The empty unit is allowed for a service. What blocks the first save is the missing VAT mode,
    // needed once TV_LOCAL_TAXES is -1. The second save shows it: the unit is still empty and the
    // card is accepted.
    form.Record()->setValue(QStringLiteral("TV_UNIT"), QVariant());
    form.Record()->setValue(QStringLiteral("TV_LOCAL_TAXES"), -1);
    form.Record()->post();
    EXPECT_FALSE(form.SaveTovar());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не всі поля заповнені!")});
    // A refused save must leave no row behind, not even a partly filled one.
    EXPECT_EQ(count(QStringLiteral("TOVAR")), 0);
    // Exempt from VAT: the code "-" and a VAT of 0 are filled in.
    messages->clear();
    const int index = form.LocalTaxes()->VatRateCB()->findData(QStringLiteral("-"));
    form.LocalTaxes()->VatRateCB()->setCurrentIndex(index);
    Q_EMIT form.LocalTaxes()->VatRateCB()->activated(index);
    // The same card is saved again after the refusal, so a failed attempt must leave it usable and
    // its record intact.
    EXPECT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(goodsValue(form.Key(), QStringLiteral("TV_VAT_RATE")).toString(), QStringLiteral("-"));

    // A goods kind needs its unit.
    TTovarForm second;
    second.OpenTovar(nullptr, 0, settings);
    second.InitNewTovar();
    enter(second, "SNameDBEdit", QStringLiteral("Цвях"));
    auto* unit = second.findChild<TDBEdit*>(QStringLiteral("UnitsDBEdit"));
    // The unit starts out filled by default, so it is emptied with the keyboard, the way a user
    // would, before the save is tried.
    unit->selectAll();
    testsupport::pressKey(unit, Qt::Key_Backspace);
    messages->clear();
    EXPECT_FALSE(second.SaveTovar());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Не всі поля заповнені!")});
}

// A code of the classification (УКТ ЗЕД) that is not ten digits is told on saving, the card
// is saved all the same; ten digits or none say nothing, nor does a service's classifier
// code, which the tax invoice leaves out of its goods code column.
TEST_F(GoodsCardTest, AGoodsCodeATaxInvoiceCannotCarryIsToldAndTheCardIsSaved)
{
    // Six digits, eleven digits and ten digits split by spaces are all told, since only exactly
    // ten digits in a row pass. A null kind leaves the card's default of goods; the last case sets
    // a service, for which "49.41" passes in silence.
    const struct {
        const char* code;
        bool told;
        const char* kind = nullptr;   // as the card's type gives it
    } cases[] = {{"8471300000", false}, {"", false}, {"847130", true}, {"84713000001", true}, {"8471 30 00 00", true},
                 {"49.41", false, "service"}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        messages->clear();
        TTovarForm form;
        form.OpenTovar(nullptr, 0, settings);
        form.InitNewTovar();
        // Short names must be unique within a period, and the items of earlier cases stay in the
        // table, so each case numbers its own.
        enter(form, "SNameDBEdit", QStringLiteral("Ноутбук %1").arg(++n));
        auto* code = form.findChild<QComboBox*>(QStringLiteral("UKTZEDCB"));
        ASSERT_NE(code, nullptr);
        // The code is put both in the drop-down and in the record, so the two agree whichever of
        // them the save reads.
        code->setEditText(QString::fromUtf8(c.code));
        form.Record()->edit();
        form.Record()->setValue(QStringLiteral("TV_UKTZED"), QString::fromUtf8(c.code));
        if (c.kind) form.Record()->setValue(QStringLiteral("TV_KIND"), QString::fromLatin1(c.kind));
        form.Record()->post();
        EXPECT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
        // The code is stored exactly as given even when it is told: "8471 30 00 00" keeps its
        // spaces. The message is a notice and changes nothing in the record.
        EXPECT_EQ(goodsValue(form.Key(), QStringLiteral("TV_UKTZED")).toString(), QString::fromUtf8(c.code));
        if (c.told)
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Код УКТ ЗЕД «") + QString::fromUtf8(c.code).trimmed() +
                                  QStringLiteral("» не з 10 цифр: податкова накладна (XML) приймає лише код рівно з 10 "
                                                 "цифр. Товар буде записано; виправте код до виписки податкової.")});
        else
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    }
}

TEST_F(GoodsCardTest, AValueTheDatabaseCannotHoldIsRefusedByTheNameTheCardGivesItsField)
{
    TTovarForm form;
    form.OpenTovar(nullptr, 0, settings);
    form.InitNewTovar();
    enter(form, "SNameDBEdit", QStringLiteral("Стілець"));
    enter(form, "LNameDBEdit", QStringLiteral("Стілець 1²"));
    messages->clear();
    EXPECT_FALSE(form.SaveTovar());
    // Checked as fatal, because front() on an empty list is undefined behaviour.
    ASSERT_EQ(messages->texts().size(), 1);
    const QString text = messages->texts().front();
    EXPECT_TRUE(text.contains(QStringLiteral("Поле «Повна назва» містить символ «²» (U+00B2), якого не може зберегти "
                                             "база даних.")))
        << text.toStdString();
    // The user must see the caption on the card and not the column's name.
    EXPECT_FALSE(text.contains(QStringLiteral("TV_LNAME"))) << text.toStdString();
    EXPECT_EQ(count(QStringLiteral("TOVAR")), 0);
    // Nothing typed is lost.
    EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("LNameDBEdit"))->text(), QStringLiteral("Стілець 1²"));
}

// The apostrophe a Ukrainian keyboard types («ʼ», U+02BC) is stored as the «’» the database
// holds, and the card opened again shows it so. A character the database cannot hold is
// refused by the name the card gives its field, that field holding the focus and the card
// the text as typed; without that character the same card saves.
TEST_F(GoodsCardTest, TheTypedApostropheIsStoredAsTheDatabaseHoldsItAndWhatItCannotHoldIsRefusedByItsName)
{
    // Each row is one card. With an empty refused the save must pass at once; otherwise caption is
    // the name expected in the message and edit is the object name of the field that must get the
    // focus.
    const struct {
        const char* shortName;
        const char* fullName;
        const char* refused;   // empty: saved as typed
        const char* caption;   // of the field refused
        const char* edit;
    } cases[] = {
        {"Мʼясо", "Мʼясо яловиче, обʼєм 1 кг", "", "", ""},
        {"Свинина", "Мʼясо ∑ свиняче", "∑", "Повна назва", "LNameDBEdit"},
        {"Курʼятина 😀", "Мʼясо куряче", "😀", "Коротка назва", "SNameDBEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullName);
        const QString refused = QString::fromUtf8(c.refused);
        TTovarForm form;
        form.OpenTovar(nullptr, 0, settings);
        form.InitNewTovar();
        form.show();
        // A widget reports the focus only in a visible, active window, so the card is shown and
        // activated for the hasFocus check below.
        QApplication::setActiveWindow(&form);
        // QHash has no fixed order, so either name may be entered first. The full name can be
        // filled from the short one, yet the result must be the same both ways, as each field gets
        // its own text.
        QHash<QString, QString> typed{{QStringLiteral("LNameDBEdit"), QString::fromUtf8(c.fullName)},
                                      {QStringLiteral("SNameDBEdit"), QString::fromUtf8(c.shortName)}};
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid for the whole call of enter.
        for (auto it = typed.cbegin(); it != typed.cend(); ++it) enter(form, it.key().toLatin1().constData(), it.value());
        messages->clear();
        // Items saved by earlier cases remain, so the count is compared with the one before the
        // attempt and not with zero.
        const int before = count(QStringLiteral("TOVAR"));
        if (!refused.isEmpty()) {
            EXPECT_FALSE(form.SaveTovar());
            // The code is that of the whole character and not of a UTF-16 unit: «😀» takes two
            // units, and toUcs4 joins them into 1F600, while «∑» gives 2211.
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("Поле «%1» містить символ «%2» (U+%3), якого не може зберегти база даних.")
                                      .arg(QString::fromUtf8(c.caption), refused,
                                           QString::number(refused.toUcs4().front(), 16).toUpper())});
            EXPECT_EQ(count(QStringLiteral("TOVAR")), before);
            EXPECT_TRUE(form.isVisible());
            auto* edit = form.findChild<TDBEdit*>(QString::fromLatin1(c.edit));
            // Both names are compared, not only the refused one, as a refusal must not disturb the
            // rest of the input either.
            for (auto it = typed.cbegin(); it != typed.cend(); ++it)
                EXPECT_EQ(form.findChild<TDBEdit*>(it.key())->text(), it.value());
            EXPECT_TRUE(edit->hasFocus());
            // The space before the character goes with it: "Мʼясо ∑ свиняче" becomes "Мʼясо
            // свиняче" and "Курʼятина 😀" becomes "Курʼятина". That leaves no double or trailing
            // space to upset the comparison with the stored text.
            typed[QString::fromLatin1(c.edit)].remove(QLatin1Char(' ') + refused);
            enter(form, c.edit, typed.value(QString::fromLatin1(c.edit)));
            messages->clear();
        }
        // For a refused case this is the second save of the same card, so the refusal must not
        // have left it in a state that blocks saving.
        ASSERT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
        EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
        TTovarForm again;
        again.OpenTovar(nullptr, form.Key(), settings);
        for (const auto& [edit, column] : {std::pair{"SNameDBEdit", "TV_SNAME"}, std::pair{"LNameDBEdit", "TV_LNAME"}}) {
            // Only U+02BC is replaced, by U+2019. value returns a copy, so typed keeps the text as
            // it was entered.
            const QString stored = typed.value(QString::fromLatin1(edit)).replace(QChar(0x02BC), QChar(0x2019));
            EXPECT_EQ(goodsValue(form.Key(), QString::fromLatin1(column)).toString().trimmed(), stored);
            // Reads the name through a newly opened card as well as from the column, so a
            // conversion back on loading would be noticed.
            EXPECT_EQ(again.findChild<TDBEdit*>(QString::fromLatin1(edit))->text(), stored);
        }
    }
}

// The classifier code is a drop-down the user may type into: past its 50 characters it is
// refused as it is typed or pasted, as a line edit is, and what fits is saved.
TEST_F(GoodsCardTest, TheClassifierCodeDropDownRefusesTextPastItsSizeAsTyped)
{
    TTovarForm form;
    form.OpenTovar(nullptr, 0, settings);
    form.InitNewTovar();
    form.show();
    QApplication::setActiveWindow(&form);
    enter(form, "SNameDBEdit", QStringLiteral("Шафа з кодом"));
    // The helper tries the field past its size and leaves it filled to exactly 50 characters; the
    // save and the last comparison below build on that text.
    testsupport::expectRefusedPastSize(form.findChild<QWidget*>(QStringLiteral("UKTZEDCB")), 50,
                                       QStringLiteral("Код УКТ ЗЕД"), *messages);
    ASSERT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
    // Only the word that letters are no code of the tax invoice; nothing of the length.
    ASSERT_EQ(messages->texts().size(), 1) << messages->texts().join(u'|').toStdString();
    EXPECT_TRUE(messages->texts().front().contains(QStringLiteral("приймає лише код рівно з 10 цифр")));
    EXPECT_EQ(goodsValue(form.Key(), QStringLiteral("TV_UKTZED")).toString(), testsupport::filledToSize(50));
}

// "Код / артикул" holds what its column holds, 50 characters. Typing stops there and a
// paste that would go past it is refused whole, each with a message naming the field (not
// a tool tip, which goes with the release of the key that brought it); what fits is saved.
TEST_F(GoodsCardTest, TheCodeTakesNoMoreThanItsColumnHoldsAndSaysSo)
{
    const QString told = QStringLiteral("У поле «Код / артикул» можна ввести не більше 50 символів, а з введеним у ньому "
                                        "було б %1. Введене не прийнято, у полі залишилось попереднє значення.");
    // "АРТ-" is 4 characters, and with 56 sevens the text is 60 long, ten past the limit.
    const QString sixty = QStringLiteral("АРТ-") + QString(56, u'7');
    // before is put in first, then typed goes in key by key or pasted in one piece; kept is what
    // must remain. Typing keeps the first 50 characters, while a paste that is too long adds
    // nothing: after "A-1" it would make 3 + 60 = 63, so only "A-1" stays.
    const struct {
        const char* title;
        QString before;
        QString typed;
        QString pasted;
        QString kept;
        int wouldBe;   // 0: nothing refused
    } cases[] = {
        {"sixty typed", {}, sixty, {}, sixty.left(50), 51},
        {"sixty pasted into the empty field", {}, {}, sixty, {}, 60},
        {"sixty pasted after a code", QStringLiteral("A-1"), {}, sixty, QStringLiteral("A-1"), 63},
        {"fifty pasted", {}, {}, sixty.left(50), sixty.left(50), 0},
        {"fifty typed", {}, sixty.left(50), {}, sixty.left(50), 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TTovarForm form;
        form.OpenTovar(nullptr, 0, settings);
        form.InitNewTovar();
        enter(form, "SNameDBEdit", QStringLiteral("Шафа %1").arg(++n));
        auto* code = form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
        ASSERT_NE(code, nullptr);
        // The limit is read from the control itself, so the cases below rest on the size the edit
        // really applies.
        EXPECT_EQ(code->MaxTextLength(), 50);
        if (!c.before.isEmpty()) typeText(code, c.before);
        // Clears whatever typing the earlier code may have said, so that only the step under test
        // is judged.
        messages->clear();
        if (!c.typed.isEmpty()) typeText(code, c.typed);
        if (!c.pasted.isEmpty()) {
            code->setFocus();
            // Moves the cursor to the end and drops any selection, so the paste adds to the
            // earlier code instead of replacing it. Otherwise "A-1" could be overwritten and the
            // expected 63 would become 60.
            code->end(false);
            QApplication::clipboard()->setText(c.pasted);
            testsupport::pressKey(code, Qt::Key_V, Qt::ControlModifier);
        }
        // Lets queued events run before the text and the messages are read.
        QApplication::processEvents();
        EXPECT_EQ(code->text(), c.kept);
        if (c.wouldBe == 0) {
            EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'|').toStdString();
        } else {
            ASSERT_FALSE(messages->texts().isEmpty());
            EXPECT_EQ(messages->texts().front(), told.arg(c.wouldBe));
            // Typing may bring one message for each refused key. The text stays at 50 throughout,
            // so every one of them must speak of 51 and not count on to 60.
            for (const QString& t : messages->texts()) EXPECT_EQ(t, told.arg(c.wouldBe));
        }
        messages->clear();
        ASSERT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
        // For the refused paste into an empty field the kept text is empty. A null and an empty
        // column both read as an empty string, so the check holds for either.
        EXPECT_EQ(goodsValue(form.Key(), QStringLiteral("TV_CODE")).toString(), c.kept);
    }
}

TEST_F(GoodsCardTest, AShortNameTakenInThePeriodIsRefusedAndTheInputStays)
{
    addGoods(QStringLiteral("Стіл"), 5);
    TTovarForm form;
    form.OpenTovar(nullptr, 0, settings);
    form.InitNewTovar();
    // Puts the new item in period 1 beside the stored one, because the name has to be unique
    // within a period only.
    form.Record()->setValue(QStringLiteral("TV_PERIOD_ID"), 1);
    enter(form, "SNameDBEdit", QStringLiteral("Стіл"));
    form.SaveBtnClick();
    // The button must not close the card as accepted; the count and the text below show that
    // neither the table nor the input was changed.
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вже існує запис із таким значенням \"Коротка назва "
                                                            "товару\"\r\nЗбереження неможливе!")});
    EXPECT_EQ(count(QStringLiteral("TOVAR")), 1);
    EXPECT_EQ(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"))->text(), QStringLiteral("Стіл"));
}

// The card does not write the stock back as it read it: an invoice saved while the card
// is open keeps its reservation after the card is saved.
TEST_F(GoodsCardTest, SavingTheCardKeepsTheStockItsDocumentsMadeMeanwhile)
{
    const int goods = addGoods(QStringLiteral("Стіл"), 5);
    // An active incoming document brings 20 into stock. It is written before the card opens, so
    // the card reads 20 in stock and nothing reserved.
    addLine(QStringLiteral("PRIHODIN"), addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"),
                                                   {QStringLiteral("PIN_ACTIVE")}, {-1}),
            goods, 20);
    TTovarForm form;
    form.OpenTovar(nullptr, goods, settings);
    form.show();
    // Saved while the card is open: 4 are reserved and 20 − 4 = 16 stay available. The card still
    // holds the older figures, and writing them back would return the reservation to 0 and the
    // available stock to 20. Moving this above OpenTovar would leave the test nothing to prove.
    addLine(QStringLiteral("SCHET"), addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"), {QStringLiteral("S_ACTIVE")}, {-1}),
            goods, 4);
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), 16);
    // A field that has nothing to do with stock is changed, so the save really writes the row.
    enter(form, "LNameDBEdit", QStringLiteral("Стіл дубовий"));
    form.SaveBtnClick();
    ASSERT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(goodsValue(goods, QStringLiteral("TV_LNAME")).toString(), QStringLiteral("Стіл дубовий"));
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 20);
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_RESERV")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(goodsValue(goods, QStringLiteral("TV_SKLAD_PRESENT")).toDouble(), 16);
}

TEST_F(GoodsCardTest, ACopyTakesItsGroupsAndTasksAsNewRows)
{
    const int group = addGroup(QStringLiteral("Кухня"));
    const int source = addGoods(QStringLiteral("Стіл"), 5);
    putInGroup(source, group);
    insert(QStringLiteral("TASK"), {QStringLiteral("TSK_SNAME"), QStringLiteral("TSK_MASTER_TABLE"), QStringLiteral("TSK_MASTER_ID")},
           {QStringLiteral("Каталог"), QStringLiteral("TOVAR"), source});
    TTovarForm form;
    // Opening a stored item and then calling InitNewTovar turns the card into a copy: the values
    // remain, but the save makes a new key. With key 0 the same call starts an empty item.
    form.OpenTovar(nullptr, source, settings);
    form.InitNewTovar();
    enter(form, "SNameDBEdit", QStringLiteral("Стіл 2"));
    ASSERT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
    const int copy = form.Key();
    EXPECT_NE(copy, source);
    // One membership for the source and one for the copy. A count of 1 would mean that the row was
    // moved or not copied at all.
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR' AND TG_GRP_ID=%1").arg(group)), 2);
    EXPECT_EQ(count(QStringLiteral("TASK"), QStringLiteral("TSK_MASTER_ID=%1").arg(copy)), 1);
    // The source must keep its own task, so the copy has to insert a new row and not point the old
    // one to itself.
    EXPECT_EQ(count(QStringLiteral("TASK"), QStringLiteral("TSK_MASTER_ID=%1").arg(source)), 1);
    // Groups added and removed on the card are written with it.
    TTovarForm again;
    again.OpenTovar(nullptr, copy, settings);
    // The copy has a single group, so removing the current one leaves none. The table is expected
    // to follow once the card is saved.
    again.DeleteGroup();
    ASSERT_TRUE(again.SaveTovar());
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR' AND TG_MASTER_ID=%1").arg(copy)), 0);
}

// The task page's "Створити" and "Редагувати" run the task editor over a row of the card:
// what it confirms is written with the item, what it gives up leaves nothing, and a task
// without a name is stopped in the editor.
TEST_F(GoodsCardTest, TheTaskPageMakesAndEditsTasksInTheTaskEditorAndTheCardWritesThem)
{
    const int item = addGoods(QStringLiteral("Стіл"), 5);
    // What the next task editor is to do. The runner below is installed once and calls whatever
    // work holds at that moment, so each step only assigns a new function before it starts the
    // action.
    std::function<int(directories::TTaskForm&)> work;
    QStringList titles;
    core::setModalRunner([&](QDialog& dialog) {
        auto* task = dynamic_cast<directories::TTaskForm*>(&dialog);
        // Any other dialog is rejected at once, so an unexpected window cannot hold up the test.
        if (!task) return int(QDialog::Rejected);
        titles << task->windowTitle();
        return work(*task);
    });
    // Makes a step that names the task and confirms it. The name is captured by value, since the
    // returned function outlives this call.
    const auto typeAndSave = [](const QString& name) {
        return [name](directories::TTaskForm& task) {
            retypeText(task.SnameDBE, name);
            task.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
            return task.result();
        };
    };
    const auto tasksOfItem = [&] {
        return count(QStringLiteral("TASK"), QStringLiteral("TSK_MASTER_TABLE='TOVAR' AND TSK_MASTER_ID=%1").arg(item));
    };

    TTovarForm form;
    form.OpenTovar(nullptr, item, settings);
    // The states of the task actions are read only after pending events have run.
    QApplication::processEvents();
    ASSERT_TRUE(form.NewTaskAction->isEnabled());
    EXPECT_FALSE(form.EditTaskAction->isEnabled()) << "no task to edit yet";

    // Confirmed: a row of the card with a new task's defaults, stored with the item. The
    // kinds of document are shown by their captions.
    work = [&](directories::TTaskForm& task) {
        EXPECT_EQ(task.DocTableCB->currentText(), QStringLiteral("Договори"));
        EXPECT_EQ(task.DocTableCB->itemText(0), QStringLiteral("Товари замовлення 1"));
        // The function made by typeAndSave is called on the spot, so the checks above see the
        // editor with its defaults before anything is typed.
        return typeAndSave(QStringLiteral("Каталог"))(task);
    };
    TD1::ExecuteAction(form.NewTaskAction);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Завдання на створення форми")});
    ASSERT_EQ(form.Tasks()->recordCount(), 1);
    EXPECT_EQ(form.Tasks()->asString(QStringLiteral("TSK_SNAME")), QStringLiteral("Каталог"));
    EXPECT_EQ(form.Tasks()->asString(QStringLiteral("TSK_DOCUMENT_TABLE")), QStringLiteral("DOG"));
    // A new task is due three days from today, and the document kind the editor shows as
    // "Договори" is held in the row as DOG.
    EXPECT_EQ(form.Tasks()->value(QStringLiteral("TSK_TERM_DDATE")).toDateTime().date(), QDate::currentDate().addDays(3));
    EXPECT_EQ(form.Tasks()->asInteger(QStringLiteral("TSK_FORMA_STATE")), -1201);
    EXPECT_EQ(tasksOfItem(), 0) << "written with the item, not before";

    // Given up, and a name left empty: nothing is added.
    work = [](directories::TTaskForm& task) {
        task.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return task.result();
    };
    TD1::ExecuteAction(form.NewTaskAction);
    work = [&](directories::TTaskForm& task) {
        task.findChild<QPushButton*>(QStringLiteral("SaveBtn"))->click();
        EXPECT_NE(task.result(), int(QDialog::Accepted)) << "a task without a name was taken";
        // The editor is still not accepted here; returning its result ends the modal run as if the
        // user had then left it.
        return task.result();
    };
    TD1::ExecuteAction(form.NewTaskAction);
    // A single text for both attempts, so giving up the editor says nothing and only the missing
    // name is told.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("\r\nНе вказана назва завдання!")});
    EXPECT_EQ(form.Tasks()->recordCount(), 1);
    ASSERT_TRUE(form.SaveTovar()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(tasksOfItem(), 1);
    EXPECT_EQ(count(QStringLiteral("TASK"), QStringLiteral("TSK_SNAME='Каталог' AND TSK_DOCUMENT_TABLE='DOG'")), 1);

    // Edited on a card opened again: the stored task changes, and a cancelled edit keeps it.
    TTovarForm again;
    again.OpenTovar(nullptr, item, settings);
    QApplication::processEvents();
    ASSERT_TRUE(again.EditTaskAction->isEnabled());
    work = typeAndSave(QStringLiteral("Каталог меблів"));
    TD1::ExecuteAction(again.EditTaskAction);
    // The row already holds the new name from the edit just confirmed, although the card is not
    // saved yet. Cancelling must bring back that name, not "Забуте" and not the one still in the
    // database.
    work = [](directories::TTaskForm& task) {
        retypeText(task.SnameDBE, QStringLiteral("Забуте"));
        task.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        return task.result();
    };
    TD1::ExecuteAction(again.EditTaskAction);
    EXPECT_EQ(again.Tasks()->asString(QStringLiteral("TSK_SNAME")), QStringLiteral("Каталог меблів"));
    ASSERT_TRUE(again.SaveTovar()) << messages->texts().join(u'\n').toStdString();
    // Still one task: the edited row was updated in place and not inserted a second time.
    EXPECT_EQ(tasksOfItem(), 1);
    EXPECT_EQ(count(QStringLiteral("TASK"), QStringLiteral("TSK_SNAME='Каталог меблів'")), 1);
}

TEST_F(GoodsCardTest, AStoredOrderStaysWithAnOrderItemAndGoesWithTheRole)
{
    const int item = addGoods(QStringLiteral("Комплект"), 5, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
    // The order belongs to the item through the pair of table name and key, the same way tasks and
    // groups are tied to it.
    insert(QStringLiteral("ZAKAZ"), {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")}, {QStringLiteral("TOVAR"), item});
    TTovarForm form;
    form.OpenTovar(nullptr, item, settings);
    // isVisibleTo tells whether a widget would be visible once the card is shown, so the card need
    // not be shown. An order item shows the order panel in place of the prices.
    EXPECT_TRUE(form.findChild<QWidget*>(QStringLiteral("OrderPanel"))->isVisibleTo(&form));
    EXPECT_FALSE(form.findChild<QWidget*>(QStringLiteral("PriceGB"))->isVisibleTo(&form));
    enter(form, "CodeDBEdit", QStringLiteral("К-1"));
    ASSERT_TRUE(form.SaveTovar());
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), 1);
    // Back to "Товар": the save takes the order away.
    TTovarForm again;
    again.OpenTovar(nullptr, item, settings);
    // findChildren is relied on to give the buttons in the order of the group, with "Товар" first.
    // The size check that follows guards the fixed index.
    auto buttons = again.findChild<QGroupBox*>(QStringLiteral("TovarZakazRG"))->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // click raises the same signals as a press by the user, which a bare change of the checked
    // state would not do in full.
    buttons.at(0)->click();
    EXPECT_TRUE(again.findChild<QWidget*>(QStringLiteral("PriceGB"))->isVisibleTo(&again));
    ASSERT_TRUE(again.SaveTovar());
    // Saving with the role changed both clears TV_IS_ZAKAZ and removes the stored order; in the
    // save above, with the role kept, the order stayed.
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), 0);
    EXPECT_EQ(goodsValue(item, QStringLiteral("TV_IS_ZAKAZ")).toInt(), 0);
}

TEST_F(GoodsCardTest, FormulaNamesDropAtTheCharacterUnderTheMouseAndADoubleClickEvaluates)
{
    TTovarForm form;
    form.OpenTovar(nullptr, 0, settings);
    form.InitNewTovar();
    form.resize(900, 700);
    // The memo has to be laid out and on the current page before cursorRect gives a usable
    // position, so the card is sized and shown, both tab levels are switched and events are run.
    form.show();
    auto* memo = form.FormulaMemo(2);
    auto* tabs = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    tabs->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("FormulaSheet")));
    form.findChild<QTabWidget*>(QStringLiteral("FormulaPages"))->setCurrentIndex(2);
    QApplication::processEvents();
    typeText(memo, QStringLiteral("2*"));
    QListWidget* names = form.FormulaList(2);
    EXPECT_EQ(names->item(10)->text(), QStringLiteral("[PRICE]"));
    EXPECT_EQ(names->item(names->count() - 1)->text(), QStringLiteral("IF<=0"));
    // "[P10]" dragged between the "2" and the "*".
    QMimeData* mime = names->model()->mimeData({names->model()->index(9, 0)});
    EXPECT_EQ(mime->text(), QStringLiteral("[P10]"));
    QTextCursor at = memo->textCursor();
    // Position 1 lies between the two characters of "2*". cursorRect works in the coordinates of
    // the viewport, which is why the events are sent to the viewport and not to the memo.
    at.setPosition(1);
    const QPoint pos = memo->cursorRect(at).center();
    // Enter, move and drop follow each other as in a real drag, so the memo can accept the data
    // and follow the mouse before it receives the drop.
    QDragEnterEvent enterEvent(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &enterEvent);
    QDragMoveEvent move(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &move);
    QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &drop);
    delete mime;
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("2[P10]*"));
    memo->selectAll();
    typeText(memo, QStringLiteral("IF>0([P1]-1, [P2]*3, 0)+[PRICE]"));
    // A double click: every name as 1.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(memo->viewport(), &twice);
    // With each name as 1 the condition is 1 − 1 = 0, which is not above 0, so the third argument
    // 0 is taken, and adding [PRICE] gives 0 + 1 = 1.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("1")});
    // The memo has not been left, yet the record already holds the formula after the double click.
    // Memo 2 belongs to TV_FORMULA_NUMBER, as memo 0 does to TV_FORMULA_PRICE.
    EXPECT_EQ(form.Record()->asString(QStringLiteral("TV_FORMULA_NUMBER")), QStringLiteral("IF>0([P1]-1, [P2]*3, 0)+[PRICE]"));
    messages->clear();
    memo->selectAll();
    typeText(memo, QStringLiteral("1,5*[NUM]"));
    QApplication::sendEvent(memo->viewport(), &twice);
    ASSERT_EQ(messages->messages().size(), 1);
    // A formula that cannot be evaluated must be reported as an error and not show a number.
    EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Error);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка у формулі")));
}

TEST_F(GoodsCardTest, TheListShowsTheActionsOfItsTable)
{
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // An empty shortcut means the action must have none. The comparison uses the portable text Qt
    // gives a key sequence, so modifiers have to be spelled as here.
    const Row rows[] = {
        {"SelectTovarAction", "ВИБРАТИ", ""},
        {"NewTovarAction", "Новий товар", "Ctrl+N"},
        {"CopyTovarAction", "Копія товару", "Ctrl+D"},
        {"EditTovarAction", "Редагувати товар", "Ctrl+O"},
        {"ZakazTovarAction", "Відкрити замовлення", "Ctrl+Shift+A"},
        {"DeleteTovarAction", "Стерти товар", "Ctrl+Del"},
        {"PrintTovarAction", "Друк товару", "Ctrl+P"},
        {"PrintShablonTovarAction", "Настройка шаблонів", "Ctrl+Shift+P"},
        {"FindTovarAction", "Пошук товару", "Ctrl+F"},
        {"RefreshTovarAction", "Обновити", "Ctrl+R"},
        {"ExportTovarAction", "Експорт списку", "Ctrl+E"},
        {"NewGrpTovarAction", "Додати", "Ctrl+Alt+N"},
        {"NewSlaveGrpTovarAction", "Додати підлеглу", "Ctrl+Alt+M"},
        {"EditGrpTovarAction", "Редагувати", "Ctrl+Alt+O"},
        {"DeleteGrpTovarAction", "Стерти", "Ctrl+Alt+Del"},
        {"RefreshGrpAction", "Обновити", "Ctrl+Alt+R"},
        {"ExportGrpTovarAction", "Експорт", "Ctrl+Alt+E"},
        {"RecalcTovarAction", "Перерахувати склад", ""},
        {"DocListTovarAction", "Показати перелік документів", "Ctrl+Shift+D"},
        {"DocListDeletedTovarAction", "Показати видалені документи", "Ctrl+Shift+U"},
        {"DocExportTovarAction", "Експорт документів до Excel", "Ctrl+Shift+E"},
        {"DocListReservTovarAction", "Показати документи на резерв", "Ctrl+Shift+R"},
        {"DocExportReservTovarAction", "Експорт документів резерву", ""},
    };
    addGoods(QStringLiteral("Стіл"), 5);
    auto list = openList();
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Товари"));
    for (const Row& r : rows) {
        QAction* a = findAction(list.get(), QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
    }
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("SelectTovarAction"))->isVisible());
    // The states depend on the current row and on rights, so they are refreshed by hand before
    // being read; the one item added above gives the list a row to edit.
    list->UpdateActions();
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("EditTovarAction"))->isEnabled());
    // Without an order or an order editor there is no order to open.
    EXPECT_FALSE(findAction(list.get(), QStringLiteral("ZakazTovarAction"))->isEnabled());
    // The two-level titles of the stock columns.
    const auto columns = list->Panel()->Columns();
    // The bar in the title separates the upper level, shared by neighbouring columns, from the
    // column's own caption.
    EXPECT_EQ(columns.at(4).title, QStringLiteral("СКЛАД [ПЕРІОД]|доступно"));
}

// The window's menu "Дії" nests its print and document actions as the popup menu does.
TEST_F(GoodsCardTest, TheWindowMenuNestsItsSubmenusAsThePopupDoes)
{
    addGoods(QStringLiteral("Стіл"), 5);
    auto list = openList();
    // Each item on a line of its own, a submenu's items indented under it; separators left out.
    const std::function<void(const QMenu*, const QString&, QStringList&)> describe =
        [&describe](const QMenu* menu, const QString& indent, QStringList& out) {
            for (const QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                out << indent + a->text();
                if (a->menu()) describe(a->menu(), indent + QStringLiteral("  "), out);
            }
        };
    QStringList window, popup;
    ASSERT_EQ(list->WindowMenu()->title(), QStringLiteral("Дії"));
    describe(list->WindowMenu(), QString(), window);
    describe(list->PopupMenu(), QString(), popup);
    const QStringList print{QStringLiteral("Друкувати"), QStringLiteral("  Друк товару"),
                            QStringLiteral("  Настройка шаблонів")};
    const QStringList documents{QStringLiteral("Документи з товаром"), QStringLiteral("  Показати перелік документів"),
                                QStringLiteral("  Показати видалені документи"),
                                QStringLiteral("  Експорт документів до Excel"),
                                QStringLiteral("  Показати документи на резерв"),
                                QStringLiteral("  Експорт документів резерву")};
    for (const QStringList* menu : {&window, &popup}) {
        const QString shown = menu->join(u'\n');
        // Joining the lines makes this a check of an unbroken run: the submenu's title must be
        // followed directly by its items in this order and with their indent.
        EXPECT_TRUE(shown.contains(print.join(u'\n'))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(documents.join(u'\n'))) << shown.toStdString();
        // A whole entry without indent would be an item on the top level, so the action must
        // appear only inside its submenu.
        EXPECT_FALSE(menu->contains(QStringLiteral("Друк товару")));
        EXPECT_FALSE(menu->contains(QStringLiteral("Показати перелік документів")));
    }
    EXPECT_EQ(window, popup);
    // The submenus open by the rights of the list: reading opens the documents' one.
    list->UpdateActions();
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("GDocListTovarAction"))->isEnabled());
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("Print0TovarAction"))->isEnabled());
}

// Narrows one list step by step. Each SetFilter both sets the values and says which of them are
// switched on, and the names are read from the query again after it.
TEST_F(GoodsCardTest, FiltersChooseTheGoodsOfAGroupWithItsSubgroupsAndNewGoodsJoinTheGroup)
{
    const int furniture = addGroup(QStringLiteral("Меблі"));
    const int tables = addGroup(QStringLiteral("Столи"), furniture);
    const int chair = addGoods(QStringLiteral("Стілець"), 1);
    const int table = addGoods(QStringLiteral("Стіл"), 2);
    addGoods(QStringLiteral("Лампа"), 3, {QStringLiteral("TV_KIND")}, {QStringLiteral("main")});
    // Another own firm's own item is not this list's.
    addGoods(QStringLiteral("Чуже"), 4, {QStringLiteral("TV_PERIOD_ID"), QStringLiteral("TV_MF_ID")}, {0, 102});
    addGoods(QStringLiteral("Стерте"), 4, {QStringLiteral("TV_IS_DELETED")}, {-1});
    putInGroup(chair, furniture);
    putInGroup(table, tables);
    auto list = openList();
    // The item of firm 102 and the deleted one are missing, and the rest come sorted by name.
    EXPECT_EQ(listedNames(*list), (QStringList{QStringLiteral("Лампа"), QStringLiteral("Стіл"), QStringLiteral("Стілець")}));

    // The first four arguments are values: role, group, category and kind. The switches after them
    // start with role, group and kind. A value given with its switch off is kept but does not
    // filter.
    list->SetFilter(0, furniture, 0, QString(), false, true, false, false);
    EXPECT_TRUE(list->GroupFilterAction()->isChecked());
    // The table is only in the subgroup, yet it is listed under the parent; the next filter, on
    // the subgroup itself, leaves the chair out.
    EXPECT_EQ(listedNames(*list), (QStringList{QStringLiteral("Стіл"), QStringLiteral("Стілець")}));
    list->SetFilter(0, tables, 0, QString(), false, true, false, false);
    EXPECT_EQ(listedNames(*list), QStringList{QStringLiteral("Стіл")});
    // A new item made here is already in the group.
    core::setModalRunner([](QDialog& dialog) {
        auto* card = dynamic_cast<TTovarForm*>(&dialog);
        if (!card) return int(QDialog::Rejected);
        retypeText(card->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Стіл круглий"));
        leave(card->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")));
        card->SaveBtnClick();
        return card->result();
    });
    list->NewTovar(false);
    EXPECT_EQ(listedNames(*list), (QStringList{QStringLiteral("Стіл"), QStringLiteral("Стіл круглий")}));
    // The earlier table and the new item. The membership is really stored, so the list is not
    // merely showing the row it has just received.
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"), QStringLiteral("TG_MASTER_TABLE='TOVAR' AND TG_GRP_ID=%1").arg(tables)), 2);

    // Kind, and the role the pickers ask for.
    list->SetFilter(0, 0, 0, QStringLiteral("main"), false, false, true, false);
    EXPECT_EQ(listedNames(*list), QStringList{QStringLiteral("Лампа")});
    exec(QStringLiteral("UPDATE TOVAR SET TV_IS_ZAKAZ=-1 WHERE TV_SNAME='Лампа'"));
    // Role 0 with its switch on leaves the order items out, and -1 in the next call leaves only
    // them. The role was changed by SQL behind the list's back, so both checks also need the
    // filter to read the rows again.
    list->SetFilter(0, 0, 0, QString(), true, false, false, false);
    EXPECT_FALSE(listedNames(*list).contains(QStringLiteral("Лампа")));
    list->SetFilter(-1, 0, 0, QString(), true, false, false, false);
    EXPECT_EQ(listedNames(*list), QStringList{QStringLiteral("Лампа")});
}

TEST_F(GoodsCardTest, AFilterSwitchHeldOffForWantOfAValueSaysWhy)
{
    const int furniture = addGroup(QStringLiteral("Меблі"));
    auto list = openList();
    const QString below = QStringLiteral("Спочатку виберіть значення фільтра нижче");
    const QString tree = QStringLiteral("Спочатку виберіть групу товарів у дереві нижче");
    // Pairs each switch with the hint it must show while it has no value. The group switch points
    // to the tree, the other three to the choices below.
    struct Case {
        const char* action;
        QString why;
    } cases[] = {{"TovarFilterGrpAction", tree},
                 {"TovarTypeFilterAction", below},
                 {"TovarCatFilterAction", below},
                 {"TovarAcFilterAction", below}};
    for (const Case& c : cases) {
        QAction* toggle = list->findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(toggle, nullptr) << c.action;
        EXPECT_FALSE(toggle->isEnabled()) << c.action;
        EXPECT_EQ(toggle->toolTip(), c.why) << c.action;
    }
    // Values chosen: the switches can be pressed and say what they filter by.
    list->SetFilter(0, furniture, 7, QStringLiteral("main"), false, false, false, false);
    for (const char* name : {"TovarFilterGrpAction", "TovarTypeFilterAction", "TovarCatFilterAction"}) {
        QAction* toggle = list->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_TRUE(toggle->isEnabled()) << name;
        EXPECT_EQ(toggle->toolTip(), toggle->text()) << name;
    }
    // Clearing the values must disarm the switches again and bring the hint back, not leave the
    // caption from before.
    list->SetFilter(0, 0, 0, QString(), false, false, false, false);
    EXPECT_EQ(list->findChild<QAction*>(QStringLiteral("TovarTypeFilterAction"))->toolTip(), below);
}

TEST_F(GoodsCardTest, GoodsInDocumentsAreDeletedOnlyAfterTheirLinesMoveToAnotherItem)
{
    const int old = addGoods(QStringLiteral("Старий"), 1);
    const int other = addGoods(QStringLiteral("Новий"), 1);
    const int act = addDocument(QStringLiteral("ACT"), QStringLiteral("A_"));
    addLine(QStringLiteral("ACT"), act, old, 1);
    // Two lines of the same document count as two references, as the message below tells.
    addLine(QStringLiteral("ACT"), act, old, 2);
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("TV_KEY_ID"), old));
    // OK: stop.
    messages->answer(core::mrOk);
    list->DeleteTovars();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На товар є 2 посилань в документах. Стерти неможливо!")});
    EXPECT_EQ(count(QStringLiteral("TOVAR"), QStringLiteral("TV_KEY_ID=%1").arg(old)), 1);

    // Retry, yes, OK, the other item chosen, yes, yes.
    messages->clear();
    const QList<int> answers{core::mrRetry, core::mrYes, core::mrOk, core::mrYes, core::mrYes};
    int asked = 0;
    // Gives the answers in turn and no to any question past the last, so an extra question cannot
    // confirm anything by accident. The count of 5 checked later also catches one question too
    // few.
    core::setMessageAnswerer([&](const core::MessageRequest&) { return answers.value(asked++, core::mrNo); });
    core::setModalRunner([&](QDialog& dialog) {
        // The replacement is chosen in another goods list run as a dialog. Executing its select
        // action closes it with the item it stands on.
        auto* chooser = dynamic_cast<TListTovarForm*>(&dialog);
        if (!chooser) return int(QDialog::Rejected);
        chooser->LocateRecord(QStringLiteral("TV_KEY_ID"), other);
        TD1::ExecuteAction(findAction(chooser, QStringLiteral("SelectTovarAction")));
        return chooser->result();
    });
    list->DeleteTovars();
    // The answerer refers to local variables of this test, so it is removed as soon as the
    // deletion is done.
    core::setMessageAnswerer({});
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(count(QStringLiteral("DOC_TOVAR"), QStringLiteral("TT_TOVAR_ID=%1").arg(other)), 2);
    // The old item may go only because no line refers to it any longer; both lines now carry the
    // other key.
    EXPECT_EQ(count(QStringLiteral("TOVAR"), QStringLiteral("TV_KEY_ID=%1").arg(old)), 0);
}

TEST_F(GoodsCardTest, StockIsRecalculatedForTheChosenGoodsAndAFailedWriteIsTold)
{
    const int a = addGoods(QStringLiteral("А"), 1);
    const int b = addGoods(QStringLiteral("Б"), 1);
    const int in = addDocument(QStringLiteral("PRIHODIN"), QStringLiteral("PIN_"));
    addLine(QStringLiteral("PRIHODIN"), in, a, 4);
    addLine(QStringLiteral("PRIHODIN"), in, b, 6);
    // Wipes the stock the documents built up, so a correct figure afterwards can only come from
    // the recalculation.
    exec(QStringLiteral("UPDATE TOVAR SET TV_SKLAD_NUMBER=0"));
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("TV_KEY_ID"), a));
    messages->answer(core::mrYes);
    list->RecalcStock();
    EXPECT_EQ(messages->texts().value(0),
              QStringLiteral("Перерахувати лише вибрані товари? Якщо виберете НІ, то буде перерахований склад всіх "
                             "товарів поточного періоду та нашої фірми"));
    EXPECT_DOUBLE_EQ(goodsValue(a, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 4);
    // The second item was not chosen and keeps its wiped 0 although its document says 6, which
    // proves the work was limited to the selection.
    EXPECT_DOUBLE_EQ(goodsValue(b, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 0);

    // A write the database refuses: rolled back, and the user is told.
    exec(QStringLiteral("UPDATE TOVAR SET TV_SKLAD_NUMBER=0"));
    exec(QStringLiteral("CREATE EXCEPTION GT_REFUSED 'склад зачинено'"));
    // Refuses only the write for the second item. The first is recalculated in the same call, so
    // its stock staying at 0 shows that the whole batch is undone and not just the failing row.
    // The exception has to exist before a trigger can name it.
    exec(QStringLiteral("CREATE TRIGGER GT_STOCK FOR TOVAR ACTIVE BEFORE UPDATE POSITION 99 AS BEGIN IF (NEW.TV_KEY_ID=") +
         QString::number(b) + QStringLiteral(") THEN EXCEPTION GT_REFUSED; END"));
    messages->clear();
    EXPECT_FALSE(goods::RecalcSelectedStock(QStringLiteral("%1,%2").arg(a).arg(b)));
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка запису до бази даних.")));
    EXPECT_TRUE(messages->texts().at(0).contains(QStringLiteral("склад зачинено")));
    EXPECT_DOUBLE_EQ(goodsValue(a, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 0);

    // No: every item of the period and own firm, after the second question.
    exec(QStringLiteral("DROP TRIGGER GT_STOCK"));
    messages->clear();
    const QList<int> answers{core::mrNo, core::mrYes};
    int asked = 0;
    core::setMessageAnswerer([&](const core::MessageRequest&) { return answers.value(asked++, core::mrNo); });
    list->RecalcStock();
    core::setMessageAnswerer({});
    EXPECT_DOUBLE_EQ(goodsValue(a, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 4);
    EXPECT_DOUBLE_EQ(goodsValue(b, QStringLiteral("TV_SKLAD_NUMBER")).toDouble(), 6);
}

TEST_F(GoodsCardTest, TheReservationRuleOverAllDocuments)
{
    const int item = addGoods(QStringLiteral("Стіл"), 1);
    const int invoice = addDocument(QStringLiteral("SCHET"), QStringLiteral("S_"));
    addLine(QStringLiteral("SCHET"), invoice, item, 10);
    const int waybill = addDocument(QStringLiteral("RASHOD"), QStringLiteral("R_"));
    link(QStringLiteral("SCHET"), invoice, QStringLiteral("RASHOD"), waybill);
    // Of the 10 invoiced, 9.9999 went out on the linked waybill. The remaining 0.0001 counts as
    // nothing, so the invoice reserves no stock; with 9 shipped one piece remains and it does.
    addLine(QStringLiteral("RASHOD"), waybill, item, 9.9999);
    // Number of live documents that still reserve the item, counted with the same condition the
    // program uses.
    const auto reserving = [&] {
        return value(QStringLiteral("SELECT COUNT(*) FROM ALLDOCS AD WHERE AD.QIS_DELETED=0 AND ") +
                     goods::ReserveCondition(item))
            .toInt();
    };
    EXPECT_EQ(reserving(), 0);
    exec(QStringLiteral("UPDATE DOC_TOVAR SET TT_NUMBER=9 WHERE TT_DOC_TABLE='RASHOD'"));
    EXPECT_EQ(reserving(), 1);
    auto q = td1->NewQuery();
    q->setSql(goods::ReserveExportSql(item));
    q->open();
    ASSERT_FALSE(q->isEmpty());
    EXPECT_EQ(q->field(QStringLiteral("FTABLENAME")).asString(), QStringLiteral("SCHET"));
    // F3F carries the quantity still reserved: 10 − 9 = 1. A small tolerance is allowed since it
    // is a floating-point difference.
    EXPECT_NEAR(q->field(QStringLiteral("F3F")).asFloat(), 1, 1e-9);
    q->close();
    // The documents of the goods: the invoice and the waybill.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ALLDOCS WHERE ") +
                    goods::GoodsDocumentsCondition(QString::number(item)))
                  .toInt(),
              2);

    // The list's views show those documents in the linked-documents viewer, live or in the
    // bin; the reservation view is for one item at a time.
    const int deletedAct = addDocument(QStringLiteral("ACT"), QStringLiteral("A_"), {QStringLiteral("A_IS_DELETED")}, {-1});
    addLine(QStringLiteral("ACT"), deletedAct, item, 1);
    // A second item is needed so that selecting all rows really selects more than one.
    addGoods(QStringLiteral("Шафа"), 1);
    QList<QStringList> shown;
    // Notes what the viewer lists as "table:key" and closes it. The table name is trimmed, as a
    // padded column would otherwise spoil the comparison.
    core::setModalRunner([&](QDialog& dialog) {
        auto* viewer = dynamic_cast<TDocShowForm*>(&dialog);
        if (!viewer) return int(QDialog::Rejected);
        QStringList rows;
        db::Query* q = viewer->ListQuery();
        q->fetchAll();
        for (int r = 0; r < q->fetchedCount(); ++r)
            rows << q->fieldAt(r, q->fieldIndex(QStringLiteral("FTABLENAME"))).asString().trimmed() + u':' +
                        q->fieldAt(r, q->fieldIndex(QStringLiteral("QKEY_ID"))).asString();
        shown << rows;
        return int(QDialog::Rejected);
    });
    auto list = openList();
    list->Panel()->SelectAllRows();
    list->ShowReserveDocuments();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Виберіть лише один товар")});
    EXPECT_TRUE(shown.isEmpty());
    list->LocateRecord(QStringLiteral("TV_KEY_ID"), item);
    list->UpdateActions();
    const QString schet = QStringLiteral("SCHET:%1").arg(invoice);
    const struct {
        const char* action;
        QStringList listed;
    } views[] = {
        {"DocListTovarAction", {QStringLiteral("RASHOD:%1").arg(waybill), schet}},
        {"DocListDeletedTovarAction", {QStringLiteral("ACT:%1").arg(deletedAct)}},
        {"DocListReservTovarAction", {schet}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.action);
        QAction* action = findAction(list.get(), QString::fromLatin1(view.action));
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isEnabled());
        // Emptied before each view, so equality with a single list also proves that the viewer
        // opened exactly once.
        shown.clear();
        TD1::ExecuteAction(action);
        EXPECT_EQ(shown, QList<QStringList>{view.listed});
    }
}

TEST_F(GoodsCardTest, OpeningAnOrderWritesItOrTellsWhyItCouldNot)
{
    const int item = addGoods(QStringLiteral("Комплект"), 5, {QStringLiteral("TV_IS_ZAKAZ")}, {-1});
    bool failSave = true;
    TListTovarForm::SetOrderEditor({[](int, const core::SettingsList&) { return true; },
                                    [&](const QString& table, int key) {
                                        if (failSave) throw db::DbError(QStringLiteral("замовлення не записано"));
                                        D1->InsertRecord(QStringLiteral("ZAKAZ"),
                                                         {QStringLiteral("Z_MASTER_TABLE"), QStringLiteral("Z_MASTER_ID")},
                                                         {table, key}, false);
                                    }});
    auto list = openList();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("TV_KEY_ID"), item));
    list->UpdateActions();
    EXPECT_TRUE(findAction(list.get(), QStringLiteral("ZakazTovarAction"))->isEnabled());
    list->OpenOrder();
    ASSERT_EQ(messages->texts().size(), 1);
    // The exception must not escape OpenOrder; its text reaches the user and no order row is left.
    EXPECT_TRUE(messages->texts().at(0).contains(QStringLiteral("замовлення не записано")));
    EXPECT_EQ(count(QStringLiteral("ZAKAZ")), 0);
    failSave = false;
    messages->clear();
    list->OpenOrder();
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("ZAKAZ"), QStringLiteral("Z_MASTER_ID=%1").arg(item)), 1);
    // The editor is held by the class and not by one list, and it refers to this test's variables,
    // so it is taken out before they go.
    TListTovarForm::SetOrderEditor({});
}

TEST_F(GoodsCardTest, CategoriesOfferTheirValuesAndCopyAColumnOrATypedText)
{
    const int a = addCategory(QStringLiteral("А"), QStringLiteral("Дерево"));
    const int b = addCategory(QStringLiteral("Б"), QStringLiteral("Метал"));
    addCategory(QStringLiteral("В"), QStringLiteral("Дерево"));
    TTovarCatForm form;
    form.OpenCategory(nullptr, a, settings);
    auto* grp1 = form.findChild<QComboBox*>(QStringLiteral("Grp1CB"));
    QStringList offered;
    for (int i = 0; i < grp1->count(); ++i) offered << grp1->itemText(i);
    // Sorted because only the set of values matters: "Дерево" is used by two categories but must
    // be offered once.
    offered.sort();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Дерево"), QStringLiteral("Метал")}));
    // No name: nothing written, the focus on the name.
    TTovarCatForm empty;
    empty.OpenCategory(nullptr, 0, settings);
    empty.NewCategory();
    EXPECT_FALSE(empty.SaveRecord());
    EXPECT_TRUE(messages->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("TOVAR_CAT")), 3);

    TTovarCatCopyColForm copy;
    copy.SetCategories(QString(), nullptr);
    // With no category chosen the copy is refused before any column is looked at, and the user is
    // told.
    EXPECT_FALSE(copy.Execute());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Виберіть хоча б одну категорію.")});
    copy.SetCategories(QStringLiteral("%1,%2").arg(a).arg(b), nullptr);
    auto* from = copy.findChild<QComboBox*>(QStringLiteral("FromCB"));
    auto* to = copy.findChild<QComboBox*>(QStringLiteral("ToCB"));
    // The columns as the category list titles them, never by their names.
    QStringList fromItems, toItems;
    for (int i = 0; i < from->count(); ++i) fromItems << from->itemText(i);
    for (int i = 0; i < to->count(); ++i) toItems << to->itemText(i);
    // The two choices differ in one entry: the category's name can be copied from but not written
    // to, and the notes can be written to but not copied from.
    EXPECT_EQ(fromItems, (QStringList{QStringLiteral("Категорія"), QStringLiteral("Рівень 1"), QStringLiteral("Рівень 2"),
                                      QStringLiteral("Рівень 3"), QStringLiteral("Рівень 4"), QStringLiteral("Рівень 5")}));
    EXPECT_EQ(toItems, (QStringList{QStringLiteral("Примітки"), QStringLiteral("Рівень 1"), QStringLiteral("Рівень 2"),
                                    QStringLiteral("Рівень 3"), QStringLiteral("Рівень 4"), QStringLiteral("Рівень 5")}));
    // A text that is no column title is copied as it stands. Its apostrophes must survive the
    // writing; in the query below they are doubled as SQL requires.
    from->setEditText(QStringLiteral("Стіл 'Ліра'"));
    to->setCurrentText(QStringLiteral("Рівень 3"));
    EXPECT_TRUE(copy.Execute());
    // Two rows: the categories "А" and "Б" that were chosen. The third one must stay as it was.
    EXPECT_EQ(count(QStringLiteral("TOVAR_CAT"), QStringLiteral("TC_GRP3='Стіл ''Ліра'''")), 2);
    TTovarCatCopyColForm byColumn;
    byColumn.SetCategories(QString::number(b), nullptr);
    // A column title picked from the list copies that column's value, so level 2 of "Б" receives
    // its name and not the word "Категорія".
    byColumn.findChild<QComboBox*>(QStringLiteral("FromCB"))->setCurrentText(QStringLiteral("Категорія"));
    byColumn.findChild<QComboBox*>(QStringLiteral("ToCB"))->setCurrentText(QStringLiteral("Рівень 2"));
    EXPECT_TRUE(byColumn.Execute());
    EXPECT_EQ(value(QStringLiteral("SELECT TC_GRP2 FROM TOVAR_CAT WHERE TC_KEY_ID=:P1"), {b}).toString(), QStringLiteral("Б"));
}

TEST_F(GoodsCardTest, GroupsOfTheTreeAreMadeAndDeletedFromTheList)
{
    const int used = addGroup(QStringLiteral("Меблі"));
    putInGroup(addGoods(QStringLiteral("Стіл"), 1), used);
    auto list = openList();
    core::setModalRunner([](QDialog& dialog) {
        auto* group = dynamic_cast<TGrpEditForm*>(&dialog);
        if (!group) return int(QDialog::Rejected);
        auto* edit = group->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"));
        retypeText(edit, QStringLiteral("Столи"));
        leave(edit);
        group->SaveBtnClick();
        return group->result();
    });
    // The tree's current node decides the parent of the subgroup made next, so it is set before
    // the action is triggered.
    list->GroupTree()->LocateNode(used, false);
    testsupport::findAction(list.get(), QStringLiteral("NewSlaveGrpTovarAction"))->trigger();
    const int tables = value(QStringLiteral("SELECT G_KEY_ID FROM GRP WHERE G_SNAME='Столи'")).toInt();
    ASSERT_NE(tables, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT G_MASTER_TABLE FROM GRP WHERE G_KEY_ID=:P1"), {tables}).toString(),
              QStringLiteral("TOVAR"));
    // Nesting is stored in the same table as goods in groups: here the master is the parent group
    // and TG_GRP_ID the subgroup, while for goods the master is the item.
    EXPECT_EQ(count(QStringLiteral("TBL_GRP"),
                    QStringLiteral("TG_MASTER_TABLE='GRP' AND TG_MASTER_ID=%1 AND TG_GRP_ID=%2").arg(used).arg(tables)),
              1);
    // A group goods still use stays; an empty one goes after the question.
    messages->answer(core::mrYes);
    list->GroupTree()->LocateNode(used, false);
    testsupport::findAction(list.get(), QStringLiteral("DeleteGrpTovarAction"))->trigger();
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("На вибрані групи є посилання серед товарів. Стерти неможливо")});
    messages->clear();
    list->GroupTree()->LocateNode(tables, false);
    testsupport::findAction(list.get(), QStringLiteral("DeleteGrpTovarAction"))->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти групу: Столи?")});
    EXPECT_EQ(count(QStringLiteral("GRP"), QStringLiteral("G_KEY_ID=%1").arg(tables)), 0);
}
