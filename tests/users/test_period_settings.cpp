// The period settings dialog over a real database: what a period without rows shows, what
// a page's "Записати" stores and refuses, and the settings list rebuilt afterwards.
#include "OptionsFixture.h"

#include "core/controls/PropertiesForm.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/IniIBQuery.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/WheelGuard.h"
#include "documents/purchase/vypiska/StatementImport.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"
#include "users/settings/OptionKeys.h"
#include "users/settings/OptionsForm.h"
#include "users/settings/OptionsLists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

using testsupport::OptionsTest;

namespace {

// Drives the dialog from outside: a test opens it with openOptions(), finds controls by object
// name, fills them in and clicks the page's save button. The outcome is then read back from the
// recorded messages, from the INI_TBL rows and from a settings list built anew. The helpers here
// hide which widget class stands behind a name, so tests can be written as tables of names and
// values. The message recorder and the database are shared by the steps of a test, so rows that
// the load must meet are stored before the dialog opens, and messages are cleared before the
// action being judged. Tests about closing put the dialog into an MDI window through
// SettingsWindow.
class PeriodSettingsTest : public OptionsTest {
protected:
    // Reads the shown text by trying the widget classes in turn. A name that finds nothing gives a
    // null pointer, which qobject_cast passes on as null, so it ends in the same reported failure
    // as a control of another class. ADD_FAILURE does not stop the test: the caller goes on with
    // an empty string.
    QString text(TOptionsForm& form, const QString& name)
    {
        QWidget* w = form.findChild<QWidget*>(name);
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
        ADD_FAILURE() << "no text control " << name.toStdString();
        return QString();
    }
    // Gives the position in a combo box, or the id of the checked radio button in a group box. A
    // control that is neither gives -2, because Qt itself uses -1 for "nothing chosen" and a test
    // may expect that value.
    int index(TOptionsForm& form, const QString& name)
    {
        QWidget* w = form.findChild<QWidget*>(name);
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
        // The group box must have a QButtonGroup among its children, as the result is used without
        // a check. The number compared is the id given to the button in that group.
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->findChild<QButtonGroup*>()->checkedId();
        ADD_FAILURE() << "no indexed control " << name.toStdString();
        return -2;
    }
    // A missing button is reported here and then read as unchecked. An EXPECT_FALSE around the
    // call would pass on that result, but the test fails all the same through the EXPECT_NE.
    bool checked(TOptionsForm& form, const QString& name)
    {
        auto* b = form.findChild<QAbstractButton*>(name);
        EXPECT_NE(b, nullptr) << name.toStdString();
        return b && b->isChecked();
    }
    // Sets the value from code, which for a QLineEdit emits textChanged but not textEdited. Tests
    // of what happens while a user types therefore go through testsupport::retypeText instead. On
    // a combo box that is not editable, setCurrentText has an effect only if the list holds that
    // text.
    void setText(TOptionsForm& form, const QString& name, const QString& value)
    {
        QWidget* w = form.findChild<QWidget*>(name);
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(value);
        else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(value);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) m->setPlainText(value);
        else ADD_FAILURE() << "no text control " << name.toStdString();
    }
};

TEST_F(PeriodSettingsTest, PeriodWithoutRowsShowsTheDefaults)
{
    auto form = openOptions();
    // The two payment dates have no fixed default: they follow from today and the default day
    // counts, 10 and 60. On 01.03.2026 the dialog would show 11.03.2026 and 30.04.2026.
    const QString today10 = core::ShortDateText(QDate::currentDate().addDays(10));
    const QString today60 = core::ShortDateText(QDate::currentDate().addDays(60));
    // Control names are plain ASCII, but the values hold Cyrillic, which is why the loop below
    // converts names with fromLatin1 and values with fromUtf8.
    const struct {
        const char* control;
        const char* value;
    } texts[] = {
        {"ProxyPortEdit", "8080"},        {"AutoPrice2TovarEdit", "95"},   {"AutoPrice3TovarEdit", "90"},
        {"AutoPrice4TovarEdit", "80"},    {"AutoPrice5TovarEdit", "70"},   {"AutoPrice2FirmEdit", "3000"},
        {"AutoPrice3FirmEdit", "10000"},  {"AutoPrice4FirmEdit", "20000"}, {"AutoPrice5FirmEdit", "50000"},
        {"EditDaysSum1", "10"},           {"EditDaysSum2", "60"},          {"KursDeltaSchetEdit", "1"},
        {"KursDeltaVypiskaEdit", "1"},    {"EditDogPrefix", "Дог_"},       {"EditSchetPrefix", "Рах_"},
        {"EditRashodPrefix", "Видат_"},   {"ActPrefixEdit", "Акт_"},       {"EditNalogPrefix", "Подат_"},
        {"EditOfferPrefix", "Проп_"},     {"EditAvansPrefix", "Аванс_"},   {"EditKasInPrefix", "Кас+_"},
        {"EditKasOutPrefix", "Кас-_"},    {"EditOstatInPrefix", "Залиш_"}, {"EditActSpisPrefix", "АктСпис_"},
        {"EditOplataPrefix", "Оплата_"},  {"MemoRashodTermsOfSale", "Попередня оплата"},
        {"MemoNalogFormOfPayment", "Оплата з р/р"}, {"EditPDraftVAT_Prefix", "ПДВ="},
        {"EditPDraftNoVAT_Prefix", "Без ПДВ"}, {"BudgetSymbolsEdit", "*-+"}, {"KursCurr1CB", "EUR"},
        {"KursCurr2CB", "UAH"},
    };
    // The control name is appended to the expectation, so a failure tells which row of the table
    // it came from; the loop carries on and reports the other rows too.
    for (const auto& t : texts)
        EXPECT_EQ(text(*form, QString::fromLatin1(t.control)), QString::fromUtf8(t.value)) << t.control;
    EXPECT_EQ(text(*form, QStringLiteral("EditDateSum1")), today10);
    EXPECT_EQ(text(*form, QStringLiteral("EditDateSum2")), today60);

    // Positions count from zero, so 2 means the third entry of a list. DigitsDocMethodCountCB is
    // checked both ways, as position 1 here and as the text "Всього +" below, which also catches a
    // list whose entries have been reordered.
    const struct {
        const char* control;
        int index;
    } indexes[] = {
        {"DigitsDocMethodCountCB", 1}, {"DigitsDocNR_SE", 2},        {"DigitsDocTOTAL_SE", 2},
        {"DigitsDocTOTAL_NET_SE", 2},  {"DigitsDocVAT_SE", 2},       {"DigitsTovarMethodCountCB", 1},
        {"DigitsTovarNR_SE", 2},       {"DigitsTovarTOTAL_SE", 2},   {"DigitsTovarTOTAL_NET_SE", 2},
        {"DigitsTovarVAT_SE", 2},      {"SpinEditSchetDays", 3},     {"KursMethod1VypiskaCB", 0},
        {"KursMethod2VypiskaCB", 1},   {"KursMethod3VypiskaCB", 2},  {"KursMethod4VypiskaCB", 3},
        {"NumberDogGB", 0},            {"KursMethodSchetRG", 0},     {"EmailMethodGB", 1},
        {"FirmRNameSourceRG", 0},      {"ThreadsEmailSE", 1},
    };
    for (const auto& i : indexes) EXPECT_EQ(index(*form, QString::fromLatin1(i.control)), i.index) << i.control;
    EXPECT_EQ(text(*form, QStringLiteral("DigitsDocMethodCountCB")), QStringLiteral("Всього +"));

    // The contract limits are held by pairs of radio buttons. With no rows the day-count button of
    // both pairs is on, and the matching date buttons appear in the list of unchecked ones further
    // down, although the date fields have defaults as well.
    for (const char* on : {"cbCodesTest", "cbAccountsTest", "cbCodesTestStrict", "cbAccountsTestStrict",
                           "cbFullCurrency", "DogSlaveMethodCB", "SchetSlaveMethodCB", "RashodSlaveMethodCB",
                           "rbDogDayesSum1", "rbDogDayesSum2", "cbGeneralTovar", "cbMakeWrap"})
        EXPECT_TRUE(checked(*form, QString::fromLatin1(on))) << on;
    // The strict boxes say what they do: a wrong code or account is refused, not warned about.
    for (const auto& [box, caption] : {std::pair{"cbCodesTestStrict", "Забороняти невірні коди"},
                                       std::pair{"cbAccountsTestStrict", "Забороняти невірні рахунки"}}) {
        // ASSERT rather than EXPECT, since the pointer is dereferenced on the next line.
        auto* b = form->findChild<QAbstractButton*>(QString::fromLatin1(box));
        ASSERT_NE(b, nullptr) << box;
        EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << box;
    }
    for (const char* off : {"rbDogDateSum1", "rbDogDateSum2", "AllowZeroSumCB", "cbNalogMonthNum", "KursAutoCB"})
        EXPECT_FALSE(checked(*form, QString::fromLatin1(off))) << off;
    EXPECT_EQ(text(*form, QStringLiteral("cbLangs")), QStringLiteral("Українська"));
}

// Every default the dialog shows for a missing key is the one the settings list gets for a
// period without rows, so the dialog and the rest of the program agree.
TEST_F(PeriodSettingsTest, TableDefaultsAreThoseOfTheSettingsList)
{
    // Nothing has been stored by this test, so the values in the list are its own defaults.
    const core::SettingsList list = freshSettings();
    // These keys are left out of the comparison. The two dates, for one, change with the day the
    // test runs and cannot equal a constant in a table.
    const QStringList dynamic{QStringLiteral("Договір: дата для суми 1"), QStringLiteral("Договір: дата для суми 2"),
                              QStringLiteral("E-mail: відправник - ім’я"), QStringLiteral("E-mail: назва хосту"),
                              QStringLiteral("Імпорт В: каталог")};
    // Walks the dialog's whole key table, so a key added there is compared without any change
    // here. Passed over are pair keys, keys without a default in the table, the dynamic ones above
    // and keys the settings list does not hold.
    for (const users::options::KeyDef& k : users::options::Keys()) {
        const QString key = QString::fromUtf8(k.key);
        if ((k.flags & users::options::PairKey) || !k.def || dynamic.contains(key) || !list.contains(key)) continue;
        QString value = list.value(key);
        // The list gives line breaks as CRLF while the table writes them as "///", the form that
        // is also stored. A value "a\r\nb" has to become "a///b" before the two can be equal.
        value.replace(QLatin1String("\r\n"), QLatin1String("///"));
        EXPECT_EQ(QString::fromUtf8(k.def), value) << k.key;
    }
}

// Follows one page from the typed values to the database columns, then back through both the
// dialog's own settings list and a newly built one.
TEST_F(PeriodSettingsTest, ContractPageStoresTypedColumnsAndNewContractsFollow)
{
    auto form = openOptions();
    setText(*form, QStringLiteral("EditDaysSum1"), QStringLiteral("15"));
    setText(*form, QStringLiteral("EditDogPrefix"), QStringLiteral("Контракт"));
    setText(*form, QStringLiteral("EditDateSum2"), QStringLiteral("05.03.2026"));
    // Choosing the date for sum 2 releases the day-count button of the same pair. That is why the
    // row "використовувати "днів до суми 2"" is expected to hold 0 while the untouched one for sum
    // 1 stays at -1.
    form->findChild<QRadioButton*>(QStringLiteral("rbDogDateSum2"))->setChecked(true);
    form->findChild<QCheckBox*>(QStringLiteral("cbDogSaveDocs"))->setChecked(true);
    click(*form, QStringLiteral("btnSaveDog"));
    // Saying that it saved, and nothing else.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Настройки «Договори» записано.")});

    // Written out as dd.MM.yyyy, the form in which iniRow gives the date column.
    const QString today10 = QDate::currentDate().addDays(10).toString(QStringLiteral("dd.MM.yyyy"));
    // Section, integer, numeric, date, string.
    const struct {
        const char* key;
        QStringList row;
    } rows[] = {
        {"Договір: метод нумерації", {"Договір", "0", "", "", ""}},
        {"Договір: префікс", {"Договір", "", "", "", "_Контракт_"}},
        {"Договір: днів до суми 1", {"Договір", "15", "", "", ""}},
        {"Договір: днів до суми 2", {"Договір", "60", "", "", ""}},
        {"Договір: дата для суми 1", {"Договір", "", "", today10, ""}},
        {"Договір: дата для суми 2", {"Договір", "", "", "05.03.2026", ""}},
        {"Договір: використовувати \"днів до суми 1\"", {"Договір", "-1", "", "", ""}},
        {"Договір: використовувати \"днів до суми 2\"", {"Договір", "0", "", "", ""}},
        {"Договір: зберігати до файлу", {"Договір", "-1", "", "", ""}},
        {"Договір: формат номеру підлеглого", {"Договір", "", "", "", "__номер1_-_номер__"}},
        {"Договір: початковий тип", {"Договір", "0", "", "", ""}},
    };
    // A value fills one column and leaves the others empty. A ticked box is stored as -1 and a
    // cleared one as 0. Text gets an underscore on both sides: "Контракт" becomes "_Контракт_",
    // and "_номер1_-_номер_", which has its own, becomes "__номер1_-_номер__". Controls the test
    // did not touch, such as the 60 days for sum 2, are written along with the changed ones.
    for (const auto& r : rows) EXPECT_EQ(iniRow(QString::fromUtf8(r.key)), r.row) << r.key;
    // The dialog's own settings list is rebuilt from the store.
    EXPECT_EQ(form->Settings().value(QStringLiteral("Договір: днів до суми 1")), QStringLiteral("15"));
    // The surrounding underscores belong to the stored form alone; reading the setting gives back
    // what was typed.
    EXPECT_EQ(freshSettings().value(QStringLiteral("Договір: префікс")), QStringLiteral("Контракт"));
}

// Conversion is checked for the section as a whole: one bad value means no row at all. This
// differs from a value that the database itself refuses, where the other values are still written.
TEST_F(PeriodSettingsTest, ValueThatDoesNotConvertWritesNothingOfTheSection)
{
    // The cases cover an integer with a letter in it, an empty integer, a date that the calendar
    // does not have, and a character outside the database's character set. The message names the
    // field by its caption on the page, not by its key.
    const struct {
        const char* control;
        const char* typed;
        const char* told;
    } cases[] = {
        {"EditDaysSum1", "1о", "«Сума 1: днів від дати договору»: '1о' не є вірним цілим числом."},
        {"EditDaysSum2", "", "«Сума 2: днів від дати договору»: '' не є вірним цілим числом."},
        {"EditDateSum1", "31.02.2026", "«Сума 1: дата оплати»: '31.02.2026' не є вірною датою."},
        {"EditDogPrefix", "Дог✓", "«Префікс файлу» містить символ «✓» (U+2713), якого не може зберегти база даних."},
    };
    for (const auto& c : cases) {
        // A new dialog for each case, so the bad value of one does not remain on the page in the
        // next.
        auto form = openOptions();
        // A valid change on the same page, so that finding no rows shows that good values are held
        // back together with the bad one. In the last case the next line overwrites this very
        // field.
        setText(*form, QStringLiteral("EditDogPrefix"), QStringLiteral("Новий_"));
        setText(*form, QString::fromLatin1(c.control), QString::fromUtf8(c.typed));
        messages->clear();
        click(*form, QStringLiteral("btnSaveDog"));
        EXPECT_EQ(messages->texts(), QStringList{QString::fromUtf8(c.told)}) << c.control;
        // Counting by section covers the untouched fields too, which a successful save would also
        // have written.
        EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Договір'")), 0) << c.control;
    }
}

// Checks the round trip of a text of several lines, which has to fit into a single string column.
TEST_F(PeriodSettingsTest, LinesOfSaleTermsAreOneTextAndComeBackAsLines)
{
    {
        // This dialog lives in an inner block and is destroyed at its end. The second dialog below
        // can therefore get the text from nowhere but the database.
        auto form = openOptions();
        setText(*form, QStringLiteral("MemoRashodTermsOfSale"), QStringLiteral("Попередня оплата\nПісляплата"));
        click(*form, QStringLiteral("btnSaveRashod"));
    }
    // The line break is stored as "///" inside the text, and the underscores go round the text as
    // a whole, not round its lines.
    EXPECT_EQ(iniRow(QStringLiteral("Видаткова: умови продажу")),
              (QStringList{QStringLiteral("Видаткова"), QString(), QString(), QString(),
                           QStringLiteral("_Попередня оплата///Післяплата_")}));
    auto again = openOptions();
    // Loading turns "///" back into a line break, and the edit gives it as "\n", the same as was
    // set.
    EXPECT_EQ(text(*again, QStringLiteral("MemoRashodTermsOfSale")), QStringLiteral("Попередня оплата\nПісляплата"));
}

// Shows that the column depends on the key and not on how the value looks: a number may end up in
// the numeric column or in the string one.
TEST_F(PeriodSettingsTest, StatementPageSavesUnderItsSection)
{
    auto form = openOptions();
    // Typed with a decimal comma; the row is expected to hold the number as 2.5.
    setText(*form, QStringLiteral("KursDeltaVypiskaEdit"), QStringLiteral("2,5"));
    form->findChild<QComboBox*>(QStringLiteral("KursMethod1VypiskaCB"))->setCurrentIndex(3);
    setText(*form, QStringLiteral("ImportLeft1Edit"), QStringLiteral("Сума:"));
    click(*form, QStringLiteral("btnSaveVypiska"));
    EXPECT_EQ(iniRow(QStringLiteral("Виписка: дог допустима дельта курсу")),
              (QStringList{QStringLiteral("Виписка"), QString(), QStringLiteral("2.5"), QString(), QString()}));
    // The chosen position 3 is kept as text, "_3_", and not in the integer column, so code reading
    // this key has to convert it.
    EXPECT_EQ(iniRow(QStringLiteral("Виписка: дог метод визначення курсу1")),
              (QStringList{QStringLiteral("Виписка"), QString(), QString(), QString(), QStringLiteral("_3_")}));
    // The key begins with "Імпорт В" but its row belongs to the section "Виписка", the same as the
    // other keys of the page. The last check makes sure that no second section appears for the
    // import keys.
    EXPECT_EQ(iniRow(QStringLiteral("Імпорт В: додаток зліва 1")),
              (QStringList{QStringLiteral("Виписка"), QString(), QString(), QString(), QStringLiteral("_Сума:_")}));
    EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Імпорт виписки'")), 0);
}

TEST_F(PeriodSettingsTest, PaymentExportPageWritesNothingButRebuildsTheList)
{
    auto form = openOptions();
    // Counted before the test adds its own row. After the click the count may differ by exactly
    // that row, which is how "writes nothing" is proved.
    const int before = iniRows(QStringLiteral("INI_PERIOD_ID=1"));
    // Written meanwhile by somebody else: the rebuilt list shows it.
    storeText(QStringLiteral("Фірми"), QStringLiteral("Фірми: назва додаткового поля 1"), QStringLiteral("Регіон"));
    // The dialog's list is a copy taken earlier, so the new row is not in it yet. Without this
    // check the later one could pass without any rebuilding.
    EXPECT_TRUE(form->Settings().value(QStringLiteral("Фірми: назва додаткового поля 1")).isEmpty());
    click(*form, QStringLiteral("btnSaveExport"));
    EXPECT_EQ(iniRows(QStringLiteral("INI_PERIOD_ID=1")), before + 1);
    EXPECT_EQ(form->Settings().value(QStringLiteral("Фірми: назва додаткового поля 1")), QStringLiteral("Регіон"));
}

// The master-number keys of the tax invoices stand on the cash-order pages too: one row of
// each, under "Податкова", the page saved last deciding.
TEST_F(PeriodSettingsTest, CashOrderAndTaxInvoicePagesShareOneRowOfTheMasterNumberKeys)
{
    auto form = openOptions();
    // The value carries underscores of its own, which must not be mixed up with those added for
    // storing: "_номер_/_номер1_" turns into "__номер_/_номер1__".
    setText(*form, QStringLiteral("DocNumFormatKasInCB"), QStringLiteral("_номер_/_номер1_"));
    click(*form, QStringLiteral("Button5"));
    EXPECT_EQ(iniRow(QStringLiteral("Податкова: формат номеру підлеглого")),
              (QStringList{QStringLiteral("Податкова"), QString(), QString(), QString(),
                           QStringLiteral("__номер_/_номер1__")}));
    // The tax-invoice page shows what the cash-receipt page saved.
    EXPECT_EQ(text(*form, QStringLiteral("DocNumFormatNalogCB")), QStringLiteral("_номер_/_номер1_"));
    setText(*form, QStringLiteral("DocNumFormatNalogCB"), QStringLiteral("_номер1_/_номер_"));
    click(*form, QStringLiteral("btnSaveNalog"));
    // The second save has to replace the row of the first one. With two rows for the key, the
    // value read would depend on which of them was found.
    EXPECT_EQ(iniRows(QStringLiteral("INI_NAME='Податкова: формат номеру підлеглого'")), 1);
    // Item 4 of the row is the string column: section, integer, numeric and date come before it.
    EXPECT_EQ(iniRow(QStringLiteral("Податкова: формат номеру підлеглого")).value(4),
              QStringLiteral("__номер1_/_номер__"));
    EXPECT_EQ(freshSettings().value(QStringLiteral("Податкова: формат номеру підлеглого")),
              QStringLiteral("_номер1_/_номер_"));
}

// Uses a real database error to show that the write is done key by key: the refused key is named,
// and the rest of the section is kept.
TEST_F(PeriodSettingsTest, ValueTheDatabaseRefusesIsNamed)
{
    exec(QStringLiteral("CREATE EXCEPTION SETTINGS_REFUSED 'refused'"));
    // The trigger stops a single key and lets the others through. It watches inserts, which is
    // enough here because the period has no row for that key yet.
    exec(QStringLiteral("CREATE TRIGGER INI_TBL_REFUSE FOR INI_TBL BEFORE INSERT AS BEGIN "
                        "IF (NEW.INI_NAME = 'Акт: префікс') THEN EXCEPTION SETTINGS_REFUSED; END"));
    auto form = openOptions();
    setText(*form, QStringLiteral("ActPrefixEdit"), QStringLiteral("А-"));
    // A second change on the page, used at the end as proof that a neighbouring setting was still
    // written.
    form->findChild<QCheckBox*>(QStringLiteral("ActSaveCB"))->setChecked(true);
    messages->clear();
    click(*form, QStringLiteral("Button1"));
    // Both messages are read by index below, so the test has to stop here if their number is
    // different.
    ASSERT_EQ(messages->texts().size(), 2) << messages->texts().join(u'|').toStdString();
    // Only the beginning is compared; what follows it in the message is left open.
    EXPECT_TRUE(messages->texts().at(0).startsWith(QStringLiteral("Помилка запису до бази даних.")));
    EXPECT_EQ(messages->texts().at(1),
              QStringLiteral("Не записані настройки: «Акт: префікс».\r\nІнші настройки розділу записані."));
    // An empty result means there is no row for the refused key, while the ticked box next to it
    // did get its -1.
    EXPECT_TRUE(iniRow(QStringLiteral("Акт: префікс")).isEmpty());
    EXPECT_EQ(iniRow(QStringLiteral("Акт: зберігати до файлу")).value(1), QStringLiteral("-1"));
}

TEST_F(PeriodSettingsTest, SaveWithoutStoreSaysNothingWasSaved)
{
    auto form = openOptions();
    // Freed after the dialog is open, so that loading succeeds and it is the save that finds no
    // store. Doing it earlier would test the opening instead.
    td1->FreeSettingsStores();
    messages->clear();
    click(*form, QStringLiteral("btnSaveDog"));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Настройки не записані: немає з’єднання з базою даних.")});
    EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Договір'")), 0);
}

// A key that should hold a list position is given a letter. The dialog still opens, but its
// loading stops with one general message.
TEST_F(PeriodSettingsTest, StoredValueOfNoIndexStopsTheLoad)
{
    storeText(QStringLiteral("Договір"), QStringLiteral("Договір: метод нумерації"), QStringLiteral("x"));
    // "При перевищенні дельти курсу" and the statement methods take their fallbacks instead.
    storeText(QStringLiteral("Рахунок"), QStringLiteral("Рахунок: дог метод визначення курсу"), QStringLiteral("y"));
    // Cleared before opening, because the message expected here comes up during openOptions()
    // itself.
    messages->clear();
    auto form = openOptions();
    // One message for two unusable rows: the "y" stored for the invoice method does not add one of
    // its own.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Помилка при відкритті даних !")});
    // The lists stay closed: the default edits were not replaced by their trees.
    EXPECT_EQ(form->ComboTree(QStringLiteral("DogTypeDBEdit")), nullptr);
}

// Compares the form with two tables kept beside it, so an entry added to a table without a
// matching control makes the test fail.
TEST_F(PeriodSettingsTest, DisabledControlsSayWhyAndEveryPeriodListIsKept)
{
    auto form = openOptions();
    // The tooltip must be word for word the hint in the table, since it is what tells the user why
    // the control is disabled.
    for (const users::options::DisabledDef& off : users::options::DisabledControls()) {
        QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(off.control));
        ASSERT_NE(w, nullptr) << off.control;
        EXPECT_FALSE(w->isEnabled()) << off.control;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(off.hint));
    }
    // In spite of the table's name, these boxes are expected to be enabled, to carry their caption
    // and to be filled.
    for (const users::options::PendingListDef& p : users::options::PendingLists()) {
        auto* box = form->findChild<QGroupBox*>(QString::fromLatin1(p.box));
        ASSERT_NE(box, nullptr) << p.box;
        EXPECT_TRUE(box->isEnabled()) << p.box;
        EXPECT_EQ(box->title(), QString::fromUtf8(p.caption));
        // Each box holds its list: a list panel or a group tree.
        EXPECT_TRUE(form->Lists()->Panel(QString::fromLatin1(p.box)) || form->Lists()->Tree(QString::fromLatin1(p.box)))
            << p.box;
    }
}

} // namespace

namespace {

// Esc closes each settings window whichever of its controls has the focus.
TEST_F(PeriodSettingsTest, EscapeClosesTheDialogFromAnyControl)
{
    auto form = openOptions();
    // The window has to be shown first: isVisible() is false for a dialog that was never shown,
    // and the final check would then pass without Esc doing anything.
    form->show();
    form->ShowPage(QStringLiteral("DogTS"));
    auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EditDaysSum1"));
    edit->setFocus();
    QApplication::setActiveWindow(form.get());
    // The key goes to the edit field and not to the dialog, so the test covers the path from a
    // focused control up to the window.
    testsupport::pressKey(edit, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
}

// The wheel rolled down the program page passes over its boxes: the page scrolls, every
// box keeps its value, and "Записати" stores the precision that was shown.
TEST_F(PeriodSettingsTest, TheWheelScrollsThePageAndChangesNoBox)
{
    // Has to be in place before the wheel is rolled. By default a combo box takes the wheel itself
    // and steps to another entry, which would change settings while the user scrolls the page.
    core::InstallWheelGuard(*qApp);
    auto form = openOptions();
    // Low enough for the page not to fit. With nothing to scroll the last position check could not
    // succeed, so the range of the scroll bar is asserted before the wheel is used.
    form->resize(900, 400);
    form->show();
    QApplication::setActiveWindow(form.get());
    form->ShowPage(QStringLiteral("ProgramTS"));
    QWidget* page = form->findChild<QWidget*>(QStringLiteral("ProgramTS"));
    ASSERT_NE(page, nullptr);
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page is taller than the window";
    // Gives the focus to a text field, so none of the boxes is the focused control when the wheel
    // passes over it.
    form->findChild<QLineEdit*>(QStringLiteral("ProxyServerEdit"))->setFocus();

    const QList<QComboBox*> boxes = page->findChildren<QComboBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    // Each entry joins the name and the value, as in "DigitsDocNR_SE=...", so a mismatch shows at
    // once which box has changed.
    QStringList before;
    for (QComboBox* box : boxes) before << box->objectName() + QLatin1Char('=') + box->currentText();
    // The wheel is rolled over each box in turn and not over the page, since the boxes are the
    // ones that could swallow it.
    for (QComboBox* box : boxes) testsupport::rollWheel(box, -3);
    QStringList after;
    for (QComboBox* box : boxes) after << box->objectName() + QLatin1Char('=') + box->currentText();
    EXPECT_EQ(after, before);
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    // Position 2 is the default for a period without rows; the save below must put the same 2 into
    // the integer column.
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("DigitsDocNR_SE"))->currentIndex(), 2);

    click(*form, QStringLiteral("btnSaveMain"));
    EXPECT_EQ(iniRow(QStringLiteral("Настройки: док - точність \"ПзР\"")).value(1), QStringLiteral("2"));
}

} // namespace

namespace {

// A new database imports a statement file once its slots are set on the statement page.
TEST_F(PeriodSettingsTest, StatementSlotsSetOnThePageReadAStatementFile)
{
    // Goes the whole way from the page to the parser: slots are typed, saved, read back as
    // settings and used on a small statement file.
    auto form = openOptions();
    // The slot targets are the import's own columns.
    auto* target = form->findChild<QComboBox*>(QStringLiteral("ImportField1CB"));
    // The list has one entry for each column of the import table, which lets the loop below use a
    // column constant directly as the list position. If the sizes differed, the slots would point
    // at the wrong columns, so the test stops here.
    ASSERT_EQ(target->count(), purchase::StatementImport::ColumnTableSize);
    EXPECT_EQ(target->itemText(purchase::StatementImport::ColDate), QStringLiteral("Платіжка: Дата"));
    form->findChild<QCheckBox*>(QStringLiteral("ImportEnterCB"))->setChecked(true);
    // A slot has a text to its left, a limit on the length and the column it fills. The right-hand
    // text is the same for all of them and is set in the loop.
    const struct {
        const char* left;
        const char* limit;
        int column;
    } slots[] = {{"Платник:", "100", purchase::StatementImport::ColName},
                 {"Код:", "20", purchase::StatementImport::ColCode},
                 {"Сума:", "20", purchase::StatementImport::ColAmount},
                 {"Дата:", "20", purchase::StatementImport::ColDate},
                 {"Призначення:", "200", purchase::StatementImport::ColPurpose}};
    // The slot number is part of the control names and starts at 1: the first pass fills
    // ImportLeft1Edit, ImportRight1Edit, ImportLength1Edit and ImportField1CB.
    int n = 1;
    for (const auto& s : slots) {
        setText(*form, QStringLiteral("ImportLeft%1Edit").arg(n), QString::fromUtf8(s.left));
        // "^p" marks the end of a line. From "Код: 14360570" followed by CRLF, the slot with
        // "Код:" on its left gives 14360570.
        setText(*form, QStringLiteral("ImportRight%1Edit").arg(n), QStringLiteral("^p"));
        setText(*form, QStringLiteral("ImportLength%1Edit").arg(n), QString::fromLatin1(s.limit));
        form->findChild<QComboBox*>(QStringLiteral("ImportField%1CB").arg(n))->setCurrentIndex(s.column);
        ++n;
    }
    click(*form, QStringLiteral("btnSaveVypiska"));
    ASSERT_EQ(messages->texts(), QStringList{QStringLiteral("Настройки «Виписки» записано.")});

    // Built from settings read anew and not from the dialog, so a slot that was shown but not
    // stored would be missed here.
    purchase::StatementImport import(freshSettings());
    const QString text = QStringLiteral("Платник: Бета\r\nКод: 14360570\r\nСума: 1200,00\r\nДата: 13.12.2024\r\n"
                                        "Призначення: Оплата згідно дог №2 від 13.12.2024\r\n\r\n");
    int rows = 0;
    ASSERT_TRUE(import.ReadBytes(text.toUtf8(), QStringLiteral("vyp.txt"), &rows));
    // The five lines make one payment, not five. The row is read below, so any other count ends
    // the test.
    ASSERT_EQ(rows, 1);
    data::MemDataSet& read = import.DataSet();
    read.first();
    EXPECT_EQ(read.asString(purchase::StatementImport::ColumnName(purchase::StatementImport::ColName)), QStringLiteral("Бета"));
    EXPECT_EQ(read.asString(purchase::StatementImport::ColumnName(purchase::StatementImport::ColCode)),
              QStringLiteral("14360570"));
    // "1200,00" in the file has a decimal comma and must still be read as the number 1200.
    EXPECT_DOUBLE_EQ(read.asFloat(purchase::StatementImport::ColumnName(purchase::StatementImport::ColAmount)), 1200.0);
    // No slot was set for this column. The 2 is the number in "дог №2", inside the text of the
    // payment purpose.
    EXPECT_EQ(read.asString(purchase::StatementImport::ColumnName(purchase::StatementImport::ColNumber)), QStringLiteral("2"));
}

} // namespace

namespace {

// Every page's "Записати" writes its own section's keys, and only them, from what the page
// shows for a period without rows.
TEST_F(PeriodSettingsTest, EveryPageWritesItsOwnSection)
{
    auto form = openOptions();
    for (const users::options::PageDef& page : users::options::Pages()) {
        // Pages without a section have nothing to store and are left out.
        if (!page.section) continue;
        // A key is chosen by the page it stands on, but the expected name is the section it is
        // stored under. The two can differ, as with the master-number keys that are kept under
        // "Податкова" although the cash-order pages show them too.
        QStringList expected;
        for (const users::options::KeyDef& k : users::options::Keys())
            if (QString::fromUtf8(k.section) == QString::fromUtf8(page.section))
                expected << users::options::StoreSectionOf(k);
        // Removes what the page before has written, so the query below finds the sections of a
        // single save.
        exec(QStringLiteral("DELETE FROM INI_TBL WHERE INI_PERIOD_ID=1"));
        messages->clear();
        click(*form, QString::fromLatin1(page.saveButton));
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Настройки «%1» записано.").arg(QString::fromUtf8(page.title))})
            << page.name;
        td1->ReadTransaction().commitRetaining();
        auto q = td1->NewQuery();
        q->setSql(QStringLiteral("SELECT DISTINCT INI_SECTION FROM INI_TBL WHERE INI_PERIOD_ID=1"));
        q->open();
        QStringList written;
        for (; !q->eof(); q->next()) written << q->field(0).asString();
        // Many keys share a section, while the query gives each name once. Both lists are also
        // sorted, because the query sets no order.
        expected.removeDuplicates();
        expected.sort();
        written.sort();
        EXPECT_EQ(written, expected) << page.name;
    }
}

// A stored language code the table does not know chooses no language; saving keeps it.
TEST_F(PeriodSettingsTest, UnknownLanguageCodeIsKept)
{
    // No dialog has been opened yet, so the test creates the stores itself. The code is written
    // for period 1 before opening, for the load to find it.
    td1->CreateSettingsStores();
    td1->PeriodIni()->PeriodIdValue = 1;
    td1->PeriodIni()->WriteInteger(QStringLiteral("Настройки"), QStringLiteral("Настройки: код мови"), 1079);
    auto form = openOptions();
    // -1 is Qt's position for "nothing chosen": the box shows no language rather than a wrong one.
    EXPECT_EQ(form->findChild<QComboBox*>(QStringLiteral("cbLangs"))->currentIndex(), -1);
    click(*form, QStringLiteral("btnSaveMain"));
    // With nothing chosen there is no code to take from the box, so saving must leave 1079 as it
    // was instead of writing a default over it.
    EXPECT_EQ(iniRow(QStringLiteral("Настройки: код мови")).value(1), QStringLiteral("1079"));
}

} // namespace

namespace {

// No row of buttons on a page shows two of one caption: each reads as a list or an action
// of its own.
TEST_F(PeriodSettingsTest, NoPageShowsTwoButtonsOfOneCaptionSideBySide)
{
    auto form = openOptions();
    // Collects the repeats of all the pages, so one run reports them together instead of stopping
    // at the first.
    QStringList twice;
    for (const users::options::PageDef& page : users::options::Pages()) {
        auto* widget = form->findChild<QWidget*>(QString::fromLatin1(page.name));
        if (!widget) continue;
        // Captions are compared among buttons with the same parent widget. The same caption in two
        // different boxes on a page is allowed.
        QHash<const QWidget*, QStringList> seen;   // the captions under each parent
        for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
            // Check boxes and radio buttons are QAbstractButtons as well, but they are options and
            // not actions, so they are passed over.
            if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) continue;
            // The "&" marks the shortcut letter and is not seen as part of the caption. Without
            // removing it, "&Друк" and "Друк" would count as different.
            const QString text = button->text().remove(QLatin1Char('&')).trimmed();
            // Buttons with no text, and "..." buttons that open a choice for the field beside
            // them, may repeat.
            if (text.isEmpty() || text == QLatin1String("...")) continue;
            QStringList& siblings = seen[button->parentWidget()];
            if (siblings.contains(text)) twice << QString::fromLatin1(page.name) + QStringLiteral(": ") + text;
            siblings << text;
        }
    }
    EXPECT_TRUE(twice.isEmpty()) << twice.join(u'\n').toStdString();
}

} // namespace

namespace {

// The dialog in an MDI area as the main window holds it; closed with Esc from a field or
// with the window's own close button.
struct SettingsWindow {
    // Owns the subwindow and, through it, the dialog; the two pointers below only refer to them
    // and must not be deleted here.
    QMdiArea area;
    QMdiSubWindow* sub = nullptr;
    TOptionsForm* form = nullptr;
    explicit SettingsWindow(std::unique_ptr<TOptionsForm> made)
    {
        // Ownership passes from the unique_ptr to the MDI area: addSubWindow wraps the dialog in a
        // subwindow that becomes its parent. Keeping the unique_ptr as well would delete the
        // dialog twice.
        form = made.release();
        sub = area.addSubWindow(form);
        area.resize(1100, 760);
        area.show();
        sub->show();
        QApplication::setActiveWindow(&area);
        // Lets the pending show and activation events arrive before a test sends keys or closes
        // the window.
        QCoreApplication::processEvents();
    }
    // The order matters. After closing, the subwindow may be deleted together with the dialog, so
    // the list of windows is asked first, and an empty one keeps the form pointer from being used.
    bool open() const { return !area.subWindowList().isEmpty() && form->isVisible(); }
    // The field name matters only for Esc, where that control gets the focus and the key; with the
    // close button it is ignored. ASSERT_NE leaves this function alone, so after a wrong name the
    // calling test still continues.
    void close(bool byEscape, const char* field)
    {
        if (byEscape) {
            QWidget* w = form->findChild<QWidget*>(QString::fromLatin1(field));
            ASSERT_NE(w, nullptr) << field;
            w->setFocus();
            testsupport::pressKey(w, Qt::Key_Escape);
        } else {
            sub->close();
        }
        // Lets whatever the close has left in the event queue happen before the caller looks at
        // the window.
        QCoreApplication::processEvents();
    }
};

// Compared character by character, line break included, and also used further down to tell this
// question from other messages.
const QString kUnsavedQuestion = QStringLiteral("Були внесені зміни !\n\rЗаписати?");

// A changed value is asked about however the window is closed: Yes writes and closes, No
// closes and writes nothing, Cancel keeps the window with what was typed; unchanged, the
// window closes without a word.
TEST_F(PeriodSettingsTest, ClosingWithChangesAsksWhetherToWriteThem)
{
    // In the unchanged cases the prepared answer is Yes on purpose: if the question did come up,
    // it would be recorded and the contract page written, and the checks below would notice both.
    const struct {
        const char* title;
        bool change;
        bool byEscape;
        int answer;
        bool asked;
        bool staysOpen;
        bool written;
    } cases[] = {
        {"unchanged, Esc", false, true, core::mrYes, false, false, false},
        {"unchanged, close button", false, false, core::mrYes, false, false, false},
        {"Esc, Cancel", true, true, core::mrCancel, true, true, false},
        {"close button, No", true, false, core::mrNo, true, false, false},
        {"Esc, Yes", true, true, core::mrYes, true, false, true},
        {"close button, Yes", true, false, core::mrYes, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The cases share one database and some of them write, so each begins with the rows of the
        // period removed.
        td1->RunWrite([this] { td1->ExecSqlParams(QStringLiteral("DELETE FROM INI_TBL WHERE INI_PERIOD_ID=1"), {}, {}, false); });
        SettingsWindow window(openOptions());
        window.form->ShowPage(QStringLiteral("DogTS"));
        if (c.change) setText(*window.form, QStringLiteral("EditDogPrefix"), QStringLiteral("Угода_"));
        messages->clear();
        // The answer has to be prepared before closing, because the question is asked and answered
        // inside the close call.
        messages->answer(c.answer);
        window.close(c.byEscape, "EditDaysSum1");
        EXPECT_EQ(messages->texts(), c.asked ? QStringList{kUnsavedQuestion} : QStringList());
        if (c.asked) {
            EXPECT_EQ(messages->messages().at(0).kind, core::MsgKind::Confirmation);
            EXPECT_EQ(messages->messages().at(0).buttons, core::mbYesNoCancel);
        }
        EXPECT_EQ(window.open(), c.staysOpen);
        if (c.staysOpen) EXPECT_EQ(text(*window.form, QStringLiteral("EditDogPrefix")), QStringLiteral("Угода_"));
        // The typed "Угода_" ends with an underscore of its own, so the stored form has two at the
        // end: "_Угода__". Where nothing was written there is no row, and iniRow gives an empty
        // list.
        EXPECT_EQ(iniRow(QStringLiteral("Договір: префікс")),
                  c.written ? (QStringList{QStringLiteral("Договір"), QString(), QString(), QString(),
                                           QStringLiteral("_Угода__")})
                            : QStringList());
        if (c.staysOpen) {
            // Cancelled once, the next close asks again; No lets it go.
            messages->clear();
            messages->answer(core::mrNo);
            // A second attempt on the same window: Cancel must not have marked the changes as
            // settled.
            window.close(true, "EditDaysSum1");
            EXPECT_EQ(messages->texts(), QStringList{kUnsavedQuestion});
            EXPECT_FALSE(window.open());
        }
    }
}

// A statement-import set-up typed on its page and a value on another page: Yes writes
// both pages. A value that does not convert keeps the window open on it and writes
// nothing of its page.
TEST_F(PeriodSettingsTest, YesWritesEveryChangedPageAndARefusedValueKeepsTheWindow)
{
    {
        // The inner block ends the first window before the second one opens on the rows it has
        // written.
        SettingsWindow window(openOptions());
        window.form->ShowPage(QStringLiteral("VypiskaTS"));
        window.form->findChild<QCheckBox*>(QStringLiteral("ImportEnterCB"))->setChecked(true);
        setText(*window.form, QStringLiteral("ImportLeft1Edit"), QStringLiteral("Платник:"));
        setText(*window.form, QStringLiteral("ImportRight1Edit"), QStringLiteral("^p"));
        setText(*window.form, QStringLiteral("ImportLength1Edit"), QStringLiteral("100"));
        window.form->findChild<QComboBox*>(QStringLiteral("ImportField1CB"))
            ->setCurrentIndex(purchase::StatementImport::ColName);
        // Changed while another page is in front, so the question and the save have to cover pages
        // the user is not looking at.
        setText(*window.form, QStringLiteral("EditDogPrefix"), QStringLiteral("Угода_"));
        messages->clear();
        messages->answer(core::mrYes);
        window.close(true, "ImportLeft1Edit");
        EXPECT_EQ(messages->texts(), QStringList{kUnsavedQuestion});
        EXPECT_FALSE(window.open());
    }
    EXPECT_EQ(iniRow(QStringLiteral("Імпорт В: додаток зліва 1")).value(4), QStringLiteral("_Платник:_"));
    // The ticked box is stored as -1 in the integer column, item 1 of the row.
    EXPECT_EQ(iniRow(QStringLiteral("Імпорт В: замінювати Enter")).value(1), QStringLiteral("-1"));
    EXPECT_EQ(iniRow(QStringLiteral("Договір: префікс")).value(4), QStringLiteral("_Угода__"));
    // A day count that is no number: told, the window stays with it, and written nothing of it.
    SettingsWindow window(openOptions());
    window.form->ShowPage(QStringLiteral("DogTS"));
    setText(*window.form, QStringLiteral("EditDaysSum1"), QStringLiteral("1о"));
    messages->clear();
    messages->answer(core::mrYes);
    window.close(false, "EditDaysSum1");
    // The order counts: first the question, then, after Yes, the reason why the page could not be
    // written.
    EXPECT_EQ(messages->texts(), (QStringList{kUnsavedQuestion, QStringLiteral("«Сума 1: днів від дати договору»: '1о' не "
                                                                                "є вірним цілим числом.")}));
    EXPECT_TRUE(window.open());
    EXPECT_EQ(text(*window.form, QStringLiteral("EditDaysSum1")), QStringLiteral("1о"));
    // The 10 comes from the first half of the test, where saving the contract page also wrote its
    // untouched day count. The refused save has left that row alone.
    EXPECT_EQ(iniRow(QStringLiteral("Договір: днів до суми 1")).value(1), QStringLiteral("10"));
    // Mended and saved with its button, the window closes without a question.
    setText(*window.form, QStringLiteral("EditDaysSum1"), QStringLiteral("12"));
    click(*window.form, QStringLiteral("btnSaveDog"));
    // Drops the note that the page was saved, so the empty list after closing means that no
    // question was asked.
    messages->clear();
    EXPECT_EQ(iniRow(QStringLiteral("Договір: днів до суми 1")).value(1), QStringLiteral("12"));
    window.close(true, "EditDaysSum1");
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_FALSE(window.open());
}

// A goods percentage is checked as it is typed, by name: letters and numbers above 100 do
// not go in, and the field goes back to the value it had before the entry (not the digits
// accepted on the way, "15" of "150"). Left empty and closed with Esc, the one question "Записати?" comes alone, even
// when the question takes the focus from the field; "Так" names the field once and keeps
// the window, "Ні" closes it and writes nothing.
TEST_F(PeriodSettingsTest, APercentIsRefusedByNameAsTypedAndTheCloseQuestionComesAlone)
{
    // Covers both moments at which a percentage is checked: while it is typed, and again when the
    // page is written.
    SettingsWindow window(openOptions());
    window.form->ShowPage(QStringLiteral("TovarTS"));
    auto* percent = window.form->findChild<QLineEdit*>(QStringLiteral("AutoPrice2TovarEdit"));
    ASSERT_NE(percent, nullptr);
    const QString field = QStringLiteral("Ціна 2, % від ціни 1");
    const QString tail = QStringLiteral("Введене не прийнято, у полі залишилось попереднє значення.");
    // For "150", the steps "1" and "15" are within 0-100 and go in; the third digit makes 150,
    // which is refused, and the field returns to 95. For "-5" the sign alone is refused, so the
    // message quotes "-" and not "-5". The bound 100 itself is accepted, and so is a decimal
    // comma.
    const struct {
        const char* typed;
        const char* kept;
        QString told;
    } cases[] = {
        {"сто", "95", QStringLiteral("У поле «%1» можна ввести лише число. ").arg(field) + tail},
        {"150", "95", QStringLiteral("У полі «%1» введене невірне значення «150». Значення повинно бути у межах 0-100. ")
                              .arg(field) + tail},
        // The sign is refused, and the entry with it.
        {"-5", "95", QStringLiteral("У полі «%1» введене невірне значення «-». Значення повинно бути у межах 0-100. ")
                             .arg(field) + tail},
        {"100", "100", {}},
        {"12,5", "12,5", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Puts the starting value back before every case, so that a refused entry has a known 95
        // to return to.
        percent->setText(QStringLiteral("95"));
        messages->clear();
        testsupport::retypeText(percent, QString::fromUtf8(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(percent->text(), QString::fromUtf8(c.kept));
        EXPECT_EQ(messages->texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told});
    }

    // Emptied, then Esc. The question takes the focus, as its window does on a desktop.
    testsupport::retypeText(percent, QString());
    testsupport::pressKey(percent, Qt::Key_Backspace);
    // The field must really be empty here; with a number left in it, the page would be written
    // without any refusal.
    ASSERT_EQ(percent->text(), QString());
    QStringList asked;
    // Used up in order: the first close is answered with Yes, the second with No.
    QList<int> answers{core::mrYes, core::mrNo};
    // Takes the place of the recorder, since this test must do something while the question is
    // open and not just answer it.
    core::setMessageAnswerer([&](const core::MessageRequest& r) {
        asked << r.text;
        if (r.text == kUnsavedQuestion) {
            // Sent directly, so it is handled before the question is answered. A field that
            // checked itself on losing the focus would add its own message here, and the exact
            // list compared below would show it.
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(percent, &out);
        }
        // Answers are spent on the save question alone; other messages get OK, so they cannot use
        // up the No meant for the second close.
        return r.text == kUnsavedQuestion && !answers.isEmpty() ? answers.takeFirst() : core::mrOk;
    });
    window.close(true, "AutoPrice2TovarEdit");
    EXPECT_EQ(asked, (QStringList{kUnsavedQuestion, QStringLiteral("«%1»: введене невірне значення. Значення повинно "
                                                                  "бути у межах 0-100").arg(field)}));
    EXPECT_TRUE(window.open());
    // The refused percentage has kept the whole goods section from being written, not just its own
    // key.
    EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Товари'")), 0);
    asked.clear();
    window.close(true, "AutoPrice2TovarEdit");
    EXPECT_EQ(asked, QStringList{kUnsavedQuestion});
    EXPECT_FALSE(window.open());
    EXPECT_EQ(iniRows(QStringLiteral("INI_SECTION='Товари'")), 0);
    // The answerer above refers to local variables of this test, which end with it, so the
    // recorder is set up anew before that.
    messages = std::make_unique<testsupport::MessageRecorder>();
}

// A percentage refused as it is typed leaves the value the field had when the user came
// into it, whatever was accepted on the way; closed with Esc and "Так", that value is what
// is written. An entry the user finished (the field left) is the value the next one goes
// back to.
TEST_F(PeriodSettingsTest, APercentRefusedAsTypedKeepsTheValueBeforeTheEntryAndThatIsWritten)
{
    SettingsWindow window(openOptions());
    window.form->ShowPage(QStringLiteral("TovarTS"));
    auto* percent = window.form->findChild<QLineEdit*>(QStringLiteral("AutoPrice2TovarEdit"));
    auto* other = window.form->findChild<QLineEdit*>(QStringLiteral("AutoPrice3TovarEdit"));
    ASSERT_NE(percent, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(percent->text(), QStringLiteral("95"));
    // Unlike in the test above, the field is not reset between cases, so the order is part of the
    // check. After "80" is accepted, "200" goes back to 80 and no longer to 95. "1000" passes
    // through "1", "10" and "100", all within the bounds, and still returns to 95.
    const struct {
        const char* typed;
        const char* kept;
        bool refused;
    } cases[] = {
        {"150", "95", true}, {"1000", "95", true}, {"99x", "95", true},
        {"80", "80", false}, {"200", "80", true},  {"8,5", "8,5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        messages->clear();
        testsupport::retypeText(percent, QString::fromUtf8(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(percent->text(), QString::fromUtf8(c.kept));
        // A refusal is told once per entry, although several keys were pressed.
        EXPECT_EQ(messages->texts().size(), c.refused ? 1 : 0) << messages->texts().join(u'|').toStdString();
        // The entry is done with: the user goes on to the next field.
        testsupport::retypeText(other, QStringLiteral("85"));
        QApplication::processEvents();
    }
    // Last typed over with a number past the bounds, then Esc and "Так".
    testsupport::retypeText(percent, QStringLiteral("150"));
    QApplication::processEvents();
    EXPECT_EQ(percent->text(), QStringLiteral("8,5"));
    // Drops the message about 150, leaving the question as the one text expected from closing.
    messages->clear();
    messages->answer(core::mrYes);
    window.close(true, "AutoPrice2TovarEdit");
    EXPECT_EQ(messages->texts(), QStringList{kUnsavedQuestion});
    EXPECT_FALSE(window.open());
    EXPECT_DOUBLE_EQ(iniRow(QStringLiteral("Товари: автоціна2")).value(2).replace(u',', u'.').toDouble(), 8.5);
    // The 85 was typed into the neighbouring field between the cases, and the same Yes writes it
    // as well.
    EXPECT_DOUBLE_EQ(iniRow(QStringLiteral("Товари: автоціна3")).value(2).replace(u',', u'.').toDouble(), 85.0);
}

} // namespace
