// What the directories keep of codes, rates and names: a code of digits takes no letter that
// looks like a digit, a rate is above zero, each refused at its field and at the save with the
// field named and nothing written; names that differ only by letters of the other alphabet are
// the same name, a word mixing the alphabets is told, a second row of one name or code is asked
// about; a legal entity that own firms belong to is not deleted without a question naming
// them.
#include "OwnFirmFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/banks/Banks.h"
#include "directories/common/DirectoryEditForm.h"
#include "directories/dpi/Dpi.h"
#include "directories/firms/FirmForm.h"
#include "directories/goods/TovarCatForm.h"
#include "directories/jurfirms/JurFirms.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/rates/Rates.h"
#include "directories/types/DocKinds.h"
#include "directories/types/Types.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>

#include <functional>
#include <memory>

using testsupport::typeText;

namespace {

class CodesAndNamesTest : public testsupport::OwnFirmTest {
protected:
    // The value into the record as the program, not the field, would put it there.
    static void put(directories::TDirectoryEditForm& form, const QString& column, const QVariant& v)
    {
        data::MemDataSet* r = form.Record();
        if (r->isEmpty()) r->append();
        else if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(column, v);
        r->post();
    }
    static void leave(QWidget* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        QApplication::processEvents();
    }
};

using Opener = std::function<std::unique_ptr<directories::TDirectoryEditForm>(const core::SettingsList&)>;

// An editor of its kind, opened as its list opens it.
template <class Form>
Opener editor(std::function<void(Form&, const core::SettingsList&)> open)
{
    return [open](const core::SettingsList& s) {
        auto form = std::make_unique<Form>();
        open(*form, s);
        return std::unique_ptr<directories::TDirectoryEditForm>(std::move(form));
    };
}

const Opener bank = editor<TBankForm>([](TBankForm& f, const core::SettingsList& s) { f.OpenBank(nullptr, 0, s); });
const Opener firm = editor<TFirmForm>([](TFirmForm& f, const core::SettingsList& s) {
    f.OpenFirm(nullptr, 0, s);
    f.InitNewFirm();
});
const Opener legalEntity = editor<TJurFirmForm>([](TJurFirmForm& f, const core::SettingsList& s) {
    f.OpenJurFirm(nullptr, 0, s);
    f.PrepareNew();
});
const Opener ownFirm = editor<TMyFirmForm>([](TMyFirmForm& f, const core::SettingsList& s) {
    f.OpenMyFirm(nullptr, 0, s);
    f.InitMyFirm(true, 1);
});
const Opener taxOffice = editor<TDpiForm>([](TDpiForm& f, const core::SettingsList& s) { f.OpenDpi(nullptr, 0, s); });
const Opener rate = editor<TKursForm>([](TKursForm& f, const core::SettingsList& s) {
    f.OpenKurs(nullptr, 0, s);
    f.InitNewKurs();
});

const QString kKept = QStringLiteral(" Введене не прийнято, у полі залишилось попереднє значення.");

} // namespace

// Typed into its field, a letter that looks like a digit (Cyrillic «О», «З», «І» for 0, 3, 1),
// a blank or a minus sign of a rate is refused as it is typed, named with the field; the
// digits before it stay. Put into the record another way, the save refuses the value with the
// field and writes nothing.
TEST_F(CodesAndNamesTest, TypedCodesAndRatesAreRefusedNamingTheFieldAndNothingIsSaved)
{
    const QString digitsOnly = QStringLiteral("можна ввести лише цифри: ");
    const QString taxNumber =
        QStringLiteral("можна ввести лише цифри (або дві великі літери серії й шість цифр паспорта): ");
    const QString codeRule = QStringLiteral("такий код записують лише цифрами");
    struct Case {
        const char* what;
        Opener open;
        const char* edit;
        const char* column;
        const char* table;
        QString typed;
        QString refusal;   // what the typing is told
        QString stored;    // what the save tells of the value put into the record
    };
    const QList<Case> cases = {
        {"a bank's MFO", bank, "MFODBEdit", "B_MFO", "BANKS", QStringLiteral("3ОО001"),
         QStringLiteral("У поле «МФО» ") + digitsOnly + QStringLiteral("«О» — кирилична літера, схожа на цифру 0, а не цифра.") +
             kKept,
         QStringLiteral("У полі «МФО» стоїть «3ОО001»: «О» — кирилична літера, схожа на цифру 0, а не цифра: ") + codeRule +
             QStringLiteral(". Збереження неможливе!")},
        {"a firm's EDRPOU code", firm, "CodeDBEdit", "F_B_CODE", "FIRM", QStringLiteral("3285596І"),
         QStringLiteral("У поле «ЄДРПОУ» ") + digitsOnly + QStringLiteral("«І» — кирилична літера, схожа на цифру 1, а не цифра.") +
             kKept,
         QStringLiteral("У полі «ЄДРПОУ» стоїть «3285596І»: «І» — кирилична літера, схожа на цифру 1, а не цифра: ") +
             codeRule + QStringLiteral(". Збереження неможливе!")},
        {"a firm's individual tax number", firm, "NalogDBEdit", "F_B_NALOG", "FIRM", QStringLiteral("12З4567890"),
         QStringLiteral("У поле «Інд.номер» ") + taxNumber +
             QStringLiteral("«З» — кирилична літера, схожа на цифру 3, а не цифра.") + kKept,
         QStringLiteral("У полі «Інд.номер» стоїть «12З4567890»: «З» — кирилична літера, схожа на цифру 3, а не цифра: "
                        "номер записують лише цифрами, а номер паспорта — двома великими літерами серії й шістьма "
                        "цифрами. Збереження неможливе!")},
        {"a legal entity's code", legalEntity, "CodeDBEdit", "JF_CODE", "JUR_FIRM", QStringLiteral("З2855961"),
         QStringLiteral("У поле «Код ЄДРПОУ» ") + digitsOnly +
             QStringLiteral("«З» — кирилична літера, схожа на цифру 3, а не цифра.") + kKept,
         QStringLiteral("У полі «Код ЄДРПОУ» стоїть «З2855961»: «З» — кирилична літера, схожа на цифру 3, а не цифра: ") +
             codeRule + QStringLiteral(". Збереження неможливе!")},
        {"an own firm's code", ownFirm, "CodeDBEdit", "M_CODE", "MY_FIRM", QStringLiteral("32 855961"),
         QStringLiteral("У поле «Код ЄДРПОУ» ") + digitsOnly + QStringLiteral("« » — пропуск, а не цифра.") + kKept,
         QStringLiteral("У полі «Код ЄДРПОУ» стоїть «32 855961»: « » — пропуск, а не цифра: ") + codeRule +
             QStringLiteral(". Збереження неможливе!")},
        {"a tax inspection's region", taxOffice, "CRegDBEdit", "DD_C_REG", "D_DPI", QStringLiteral("2б"),
         QStringLiteral("У поле «Код області (C_REG)» ") + digitsOnly +
             QStringLiteral("«б» — кирилична літера, схожа на цифру 6, а не цифра.") + kKept,
         QStringLiteral("У полі «Код області (C_REG)» стоїть «2б»: «б» — кирилична літера, схожа на цифру 6, а не цифра: ") +
             codeRule + QStringLiteral(". Збереження неможливе!")},
        {"a tax inspection's type", taxOffice, "TStiDBEdit", "DD_T_STI", "D_DPI", QStringLiteral("О"),
         QStringLiteral("У поле «Тип інспекції (T_STI)» ") + digitsOnly +
             QStringLiteral("«О» — кирилична літера, схожа на цифру 0, а не цифра.") + kKept,
         QStringLiteral("У полі «Тип інспекції (T_STI)» стоїть «О»: «О» — кирилична літера, схожа на цифру 0, а не цифра: ") +
             codeRule + QStringLiteral(". Збереження неможливе!")},
        {"a negative rate", rate, "KursDBEdit", "K_KURS", "KURS", QStringLiteral("-5"),
         QStringLiteral("У поле «Курс» можна ввести лише число, більше за нуль.") + kKept,
         QStringLiteral("У полі «Курс» стоїть «-5»: тут потрібне число, більше за нуль. Збереження неможливе!")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = count(QString::fromLatin1(c.table));
        std::unique_ptr<directories::TDirectoryEditForm> form = c.open(settings);
        form->show();
        auto* edit = form->findChild<TDBEdit*>(QString::fromLatin1(c.edit));
        ASSERT_NE(edit, nullptr);
        messages->clear();
        typeText(edit, c.typed);
        QApplication::processEvents();
        // The entry is refused whole: the field keeps what it had.
        EXPECT_EQ(edit->text(), QString());
        ASSERT_FALSE(messages->texts().isEmpty());
        EXPECT_EQ(messages->texts().first(), c.refusal);

        // Then the value as another path than the field would put it there.
        const QString column = QString::fromLatin1(c.column);
        put(*form, column, column == QLatin1String("K_KURS") ? QVariant(c.typed.toDouble()) : QVariant(c.typed));
        messages->clear();
        EXPECT_FALSE(form->SaveRecord());
        EXPECT_EQ(messages->texts(), QStringList{c.stored});
        EXPECT_EQ(count(QString::fromLatin1(c.table)), before);
        form->close();
    }
}

// A rate of 0 is refused as its field is left, the field keeps what it had; the save of a zero
// put there otherwise writes nothing.
TEST_F(CodesAndNamesTest, AZeroRateIsRefusedOnLeavingItsFieldAndAtTheSave)
{
    TKursForm form;
    form.OpenKurs(nullptr, 0, settings);
    form.InitNewKurs();
    form.show();
    auto* edit = form.findChild<TDBEdit*>(QStringLiteral("KursDBEdit"));
    typeText(edit, QStringLiteral("0"));
    messages->clear();
    leave(edit);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У поле «Курс» введено «0»: тут потрібне число, більше за нуль.") +
                                             kKept});
    EXPECT_TRUE(form.Record()->isNull(QStringLiteral("K_KURS")));
    put(form, QStringLiteral("K_KURS"), 0.0);
    messages->clear();
    EXPECT_FALSE(form.SaveRecord());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("У полі «Курс» стоїть «0»: тут потрібне число, більше за нуль. Збереження неможливе!")});
    EXPECT_EQ(count(QStringLiteral("KURS")), 0);
}

// An account of a counterparty keeps its MFO of digits too: a card whose account row holds an
// MFO with letters is not written, its MFO named.
TEST_F(CodesAndNamesTest, AnAccountsMfoWithALetterKeepsTheCardFromBeingWritten)
{
    TFirmForm card;
    card.OpenFirm(nullptr, 0, settings);
    card.InitNewFirm();
    typeText(card.findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Мрія"));
    data::MemDataSet* accounts = card.Session()->ClientDataSet(2);
    accounts->append();
    accounts->setValue(QStringLiteral("FB_MFO"), QStringLiteral("3ОО001"));
    accounts->setValue(QStringLiteral("FB_ACCOUNT"), QStringLiteral("26001234567"));
    accounts->post();
    messages->clear();
    EXPECT_FALSE(card.SaveFirm());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().endsWith(
        QStringLiteral("стоїть «3ОО001»: «О» — кирилична літера, схожа на цифру 0, а не цифра: такий код записують лише "
                       "цифрами. Збереження неможливе!")))
        << messages->texts().first().toStdString();
    EXPECT_FALSE(messages->texts().first().contains(QStringLiteral("FB_MFO")));
    EXPECT_EQ(count(QStringLiteral("FIRM")), 0);
    EXPECT_EQ(count(QStringLiteral("FIRM_BANK")), 0);
}

// Names that read alike are one name: where the name is unique (document kinds of a group) a
// look-alike is refused naming the letters; where it is not (types of a category, goods
// categories of a period, legal entities) a second row of the name or the code is asked
// about, and No writes nothing. A Latin letter among Cyrillic ones is told before either.
TEST_F(CodesAndNamesTest, LookAlikeAndDuplicateNamesAreAskedOrRefused)
{
    for (int group = 1; group <= 5; ++group) ASSERT_TRUE(td1->FillDefaultDocKinds(group));
    td1->CheckDirectoryTables(1);
    insert(QStringLiteral("TOVAR_CAT"), {QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_SNAME"), QStringLiteral("TC_PERIOD_ID")},
           {9001, QStringLiteral("Інструмент"), 1});
    insert(QStringLiteral("JUR_FIRM"),
           {QStringLiteral("JF_KEY_ID"), QStringLiteral("JF_SNAME"), QStringLiteral("JF_LNAME"), QStringLiteral("JF_CODE")},
           {9001, QStringLiteral("Альфа"), QStringLiteral("ТОВ «Альфа»"), QStringLiteral("32855961")});
    // Each field of the mixed word in the order of the form.
    // A new entry of the firm types, a vocabulary of no period.
    const Opener firmType = editor<TTypeEditForm>([](TTypeEditForm& f, const core::SettingsList& s) {
        f.OpenType(nullptr, 0, s);
        f.InitNewType(0);
        put(f, QStringLiteral("TP_CATEGORY"), QStringLiteral("FirmType"));
        put(f, QStringLiteral("TP_PERIOD_ID"), 0);
    });
    const QString mixed = QStringLiteral("Поле «Назва»: у слові «купiвлi» літера «i» латинська, а решта — кириличні.\r\n"
                                         "Поле «Значення виду»: у слові «купiвлi» літера «i» латинська, а решта — "
                                         "кириличні.\r\nЗаписати так?");
    struct Case {
        const char* what;
        Opener open;
        const char* nameEdit;
        QString name;
        QStringList questions;   // asked, in turn; each answered Yes but the last, answered as below
        bool lastAnswerYes;
        QString table, where;    // the rows of the name
        int rows;                // after the save
    };
    const QList<Case> cases = {
        {"a contract kind with a Latin «i», asked about and refused as the same name",
         editor<TDocKindEditForm>([](TDocKindEditForm& f, const core::SettingsList& s) {
             f.OpenDocKind(nullptr, 0, s);
             f.InitNewDocKind(1);
         }),
         "SNameDBEdit", QStringLiteral("купiвлi-продажу"),
         {mixed, QStringLiteral("Вже існує запис із таким значенням \"Такий вид вже присутній!\"\r\nВведене "
                                "«купiвлi-продажу» відрізняється від записаного «купівлі-продажу» лише літерами «i», "
                                "схожими на літери іншого письма.\r\nЗбереження неможливе!")},
         true, QStringLiteral("DOC_KIND"), QStringLiteral("DK_GRP=1 AND DK_CODE='1'"), 1},
        {"a second «Клієнт» of the firm types, answered No",
         firmType,
         "SNameDBEdit", QStringLiteral("Клієнт"),
         {QStringLiteral("В базі є запис цього переліку з таким значенням \"Назва\":\r\n«Клієнт»\r\n\r\nЗаписати все одно?")},
         false, QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='FirmType' AND TP_SNAME='Клієнт'"), 1},
        {"a second «Клієнт» of the firm types, answered Yes",
         firmType,
         "SNameDBEdit", QStringLiteral("Клієнт"),
         {QStringLiteral("В базі є запис цього переліку з таким значенням \"Назва\":\r\n«Клієнт»\r\n\r\nЗаписати все одно?")},
         true, QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='FirmType' AND TP_SNAME='Клієнт'"), 2},
        {"a second goods category of the name",
         editor<TTovarCatForm>([](TTovarCatForm& f, const core::SettingsList& s) {
             f.OpenCategory(nullptr, 0, s);
             f.NewCategory();
         }),
         "SNameDBEdit", QStringLiteral("Інструмент"),
         {QStringLiteral("В базі є категорія товарів з таким значенням \"Коротка назва\":\r\n«Інструмент»\r\n\r\nЗаписати "
                         "все одно?")},
         false, QStringLiteral("TOVAR_CAT"), QStringLiteral("TC_SNAME='Інструмент'"), 1},
        {"a legal entity identical to another",
         editor<TJurFirmForm>([](TJurFirmForm& f, const core::SettingsList& s) {
             f.OpenJurFirm(nullptr, 9001, s);
             f.PrepareNew();
         }),
         "SNameDBEdit", QStringLiteral("Альфа"),
         {QStringLiteral("В базі є юридична фірма з таким значенням \"Код ЄДРПОУ\":\r\n«Альфа»\r\n\r\nЗаписати все одно?")},
         false, QStringLiteral("JUR_FIRM"), QStringLiteral("JF_CODE='32855961'"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<directories::TDirectoryEditForm> form = c.open(settings);
        form->show();
        testsupport::retypeText(form->findChild<TDBEdit*>(QString::fromLatin1(c.nameEdit)), c.name);
        if (auto* text = form->findChild<TDBMemo*>(QStringLiteral("LNameDBMemo")); text && text->toPlainText().isEmpty())
            typeText(text, c.name);
        QList<int> answers;
        for (int i = 1; i < c.questions.size(); ++i) answers << core::mrYes;
        answers << (c.lastAnswerYes ? core::mrYes : core::mrNo);
        messages->clear();
        messages->answerInTurn(answers);
        form->SaveRecord();
        EXPECT_EQ(messages->texts(), c.questions);
        EXPECT_EQ(count(c.table, c.where), c.rows);
        form->close();
    }
}

// Deleting a legal entity names the own firms that belong to it and asks first: No keeps it
// and their link, Yes deletes it and leaves them without one.
TEST_F(CodesAndNamesTest, ALegalEntityOfOwnFirmsIsDeletedOnlyAfterAQuestionNamingThem)
{
    insert(QStringLiteral("JUR_FIRM"),
           {QStringLiteral("JF_KEY_ID"), QStringLiteral("JF_SNAME"), QStringLiteral("JF_LNAME"), QStringLiteral("JF_CODE")},
           {10, QStringLiteral("Бета"), QStringLiteral("ТОВ «Бета»"), QStringLiteral("32855961")});
    TListJurFirmForm list;
    list.OpenList(QStringLiteral("Юр. фірми"), QStringLiteral("Юридичні фірми"), {}, {}, {}, {}, settings);
    ASSERT_TRUE(list.LocateRecord(QStringLiteral("JF_KEY_ID"), 10));
    const QString question = QStringLiteral("Стерти вибрані юридичні фірми: %1?\r\n\r\nЮридичним фірмам належать наші "
                                            "фірми: %2. Після стирання ці наші фірми залишаться без юридичної фірми.")
                                 .arg(value(QStringLiteral("SELECT JF_SNAME FROM JUR_FIRM WHERE JF_KEY_ID=10")).toString(),
                                      QStringLiteral("«%1» (період «2025»), «%2» (період «2026»)")
                                          .arg(value(QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_KEY_ID=101")).toString(),
                                               value(QStringLiteral("SELECT M_SNAME FROM MY_FIRM WHERE M_KEY_ID=202")).toString()));
    messages->answer(core::mrNo);
    TD1::ExecuteAction(list.DeleteJurFirmAction);
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(messages->messages().first().defaultButton, core::mbNo);
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID=10")), 1);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_JUR_ID=10")), 2);
    messages->clear();
    messages->answer(core::mrYes);
    TD1::ExecuteAction(list.DeleteJurFirmAction);
    EXPECT_EQ(messages->texts(), QStringList{question});
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID=10")), 0);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID IN (101, 202) AND M_JUR_ID IS NULL")), 2);
}
