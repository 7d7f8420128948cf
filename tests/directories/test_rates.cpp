// Currency rates over a real database: the list, a new rate with the own firm's
// currencies, the pair and date kept unique, a missing rate entered from a document, the
// reverse pair used inverted, and today's rate loaded from a page served on 127.0.0.1.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/RequiredFieldLine.h"
#include "core/session/TD1.h"
#include "directories/rates/Rates.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/LoopbackHttp.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLabel>
#include <QComboBox>
#include <QDate>
#include <QTableView>
#include <QToolButton>

using testsupport::findAction;
using testsupport::retypeText;
using testsupport::typeText;

namespace {

class RateTest : public testsupport::DirectoryTest {
protected:
    void addRate(int key, const char* pair, const QDate& date, double rate)
    {
        insert(QStringLiteral("KURS"),
               {QStringLiteral("K_KEY_ID"), QStringLiteral("K_CURRENCY"), QStringLiteral("K_DDATE"), QStringLiteral("K_KURS")},
               {key, QString::fromLatin1(pair), date, rate});
    }
    QComboBox* combo(QWidget& form, const char* name) { return form.findChild<QComboBox*>(QString::fromLatin1(name)); }
    TDBEdit* edit(QWidget& form, const char* name) { return form.findChild<TDBEdit*>(QString::fromLatin1(name)); }
};

TEST_F(RateTest, ListShowsItsActions)
{
    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
    } rows[] = {{"NewKursAction", "Новий", "Ctrl+N"},
                {"EditKursAction", "Редагувати", "Ctrl+O"},
                {"DeleteKursAction", "Стерти", "Ctrl+Del"},
                {"ExportKursAction", "Експорт списку", "Ctrl+E"}};
    addRate(9001, "USD/UAH", QDate(2025, 3, 1), 41.2);
    addRate(9002, "USD/UAH", QDate(2025, 3, 2), 41.3);
    addRate(9003, "EUR/UAH", QDate(2025, 3, 1), 44.9);
    TListKursForm list;
    list.OpenList(QStringLiteral("Курси: 1"), QStringLiteral("Курси валют"), {}, {}, {}, {}, settings);
    EXPECT_EQ(list.windowTitle(), QStringLiteral("Курси валют"));
    for (const auto& r : rows) {
        QAction* a = findAction(&list, QString::fromLatin1(r.name));
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption)) << r.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut)) << r.name;
    }
    // By pair, the newest first.
    EXPECT_EQ(list.CurrentKey(), 9003);

    // The question names the dates; No keeps them, Yes deletes the selected rates.
    list.LocateRecord(QStringLiteral("K_KEY_ID"), 9002);
    messages->answer(core::mrNo);
    list.DeleteRates();
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Стерти курс(и): 02.03.2025"))) << messages->texts().first().toStdString();
    EXPECT_EQ(count(QStringLiteral("KURS")), 3);
    messages->answer(core::mrYes);
    list.DeleteRates();
    EXPECT_EQ(count(QStringLiteral("KURS")), 2);
    EXPECT_EQ(count(QStringLiteral("KURS"), QStringLiteral("K_KEY_ID=9002")), 0);
}

TEST_F(RateTest, NewRateTakesTheOwnFirmsCurrenciesAndKeepsPairAndDateUnique)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_TOVAR_CURRENCY='EUR' WHERE M_KEY_ID=101"), {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO MY_FIRM_BANK (MFB_KEY_ID, MFB_MF_ID, MFB_CURRENCY, MFB_MAIN_BANK) "
                                          "VALUES (9101, 101, 'USD', -1)"),
                           {}, {}, false);
    });
    TListKursForm list;
    list.OpenList(QStringLiteral("Курси: 1"), QStringLiteral("Курси валют"), {}, {}, {}, {}, settings);
    int shown = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<TKursForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(combo(*form, "Currency1CB")->currentText(), QStringLiteral("EUR"));
        EXPECT_EQ(combo(*form, "Currency2CB")->currentText(), QStringLiteral("USD"));
        EXPECT_EQ(edit(*form, "DateDBEdit")->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(combo(*form, "Currency1CB")->count(), 4);
        combo(*form, "Currency2CB")->setCurrentText(QStringLiteral("UAH"));
        typeText(edit(*form, "KursDBEdit"), QStringLiteral("44,5"));
        form->SaveBtnClick();
        return form->result();
    });
    findAction(&list, QStringLiteral("NewKursAction"))->trigger();
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT K_CURRENCY FROM KURS")).toString(), QStringLiteral("EUR/UAH"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT K_KURS FROM KURS")).toDouble(), 44.5);
    EXPECT_EQ(value(QStringLiteral("SELECT K_USERNAME FROM KURS")).toString(), QStringLiteral("Оксана"));
    EXPECT_EQ(list.CurrentKey(), value(QStringLiteral("SELECT K_KEY_ID FROM KURS")).toInt());

    // The same pair on the same date a second time: refused, the input kept.
    TKursForm second;
    second.OpenKurs(nullptr, 0, settings);
    second.InitNewKurs();
    combo(second, "Currency2CB")->setCurrentText(QStringLiteral("UAH"));
    typeText(edit(second, "KursDBEdit"), QStringLiteral("45"));
    messages->clear();
    EXPECT_FALSE(second.SaveKurs());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Вже існує запис із таким значенням \"Валюта і Дата\"")));
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Збереження неможливе!")));
    EXPECT_EQ(count(QStringLiteral("KURS")), 1);
    EXPECT_DOUBLE_EQ(second.Record()->value(QStringLiteral("K_KURS")).toDouble(), 45.0);

    // A rate left empty is not saved.
    TKursForm third;
    third.OpenKurs(nullptr, 0, settings);
    third.InitNewKurs();
    combo(third, "Currency1CB")->setCurrentText(QStringLiteral("RUR"));
    messages->clear();
    EXPECT_FALSE(third.SaveKurs());
    EXPECT_EQ(count(QStringLiteral("KURS")), 1);
}

TEST_F(RateTest, ReversePairIsUsedInverted)
{
    const QDate day(2025, 5, 14);
    addRate(9001, "UAH/USD", day, 0.125);
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("USD"), QStringLiteral("UAH"), day, settings), 8.0);
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("UAH"), QStringLiteral("USD"), day, settings), 0.125);
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("EUR"), day, settings), 1.0);
}

TEST_F(RateTest, MissingRateIsEnteredInTheEditorOrIsZero)
{
    const QDate day(2025, 5, 15);
    int shown = 0;
    bool save = true;
    core::setModalRunner([&](QDialog& dialog) {
        auto* form = dynamic_cast<TKursForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        ++shown;
        // The pair and the date are the document's; the rate is what is asked for.
        EXPECT_EQ(combo(*form, "Currency1CB")->currentText(), QStringLiteral("EUR"));
        EXPECT_EQ(combo(*form, "Currency2CB")->currentText(), QStringLiteral("UAH"));
        EXPECT_FALSE(combo(*form, "Currency2CB")->isEnabled());
        EXPECT_FALSE(edit(*form, "DateDBEdit")->isEnabled());
        EXPECT_EQ(edit(*form, "DateDBEdit")->text(), QStringLiteral("15.05.2025"));
        EXPECT_EQ(edit(*form, "KursDBEdit")->nextInFocusChain(), combo(*form, "Currency1CB"));
        // Not today: nothing to load.
        EXPECT_FALSE(form->GetKursAction->isEnabled());
        if (!save) return int(QDialog::Rejected);
        typeText(edit(*form, "KursDBEdit"), QStringLiteral("45,25"));
        form->SaveBtnClick();
        return form->result();
    });
    save = false;
    EXPECT_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), day, settings), 0.0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(count(QStringLiteral("KURS")), 0);
    save = true;
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), day, settings), 45.25);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(value(QStringLiteral("SELECT K_CURRENCY FROM KURS")).toString(), QStringLiteral("EUR/UAH"));
    // Stored now: asked no more.
    EXPECT_DOUBLE_EQ(TD2::GetCurrencyRate(QStringLiteral("EUR"), QStringLiteral("UAH"), day, settings), 45.25);
    EXPECT_EQ(shown, 2);
}

TEST_F(RateTest, ADateThatDoesNotExistNeverKeepsTheEditorFromClosing)
{
    // Closed by "Відмінити" and by Esc; the question is asked, Yes tries to save and stays,
    // No closes without writing.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Відмінити");
        TKursForm form;
        form.OpenKurs(nullptr, 0, settings);
        form.InitNewKurs();
        form.show();
        messages->clear();
        const auto leave = [](QWidget* control) {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(control, &out);
        };
        typeText(edit(form, "KursDBEdit"), QStringLiteral("41,5"));
        leave(edit(form, "KursDBEdit"));
        // A date left half typed goes in as typed (a day the month has not is refused as
        // it is typed, see below), and is no date.
        retypeText(edit(form, "DateDBEdit"), QStringLiteral("31.12"));
        // Leaving the date tells that it is none; the text stays for the user to mend.
        leave(edit(form, "DateDBEdit"));
        ASSERT_EQ(messages->texts().size(), 1);
        EXPECT_TRUE(messages->texts().first().startsWith(QStringLiteral("Значення «31.12»")))
            << messages->texts().first().toStdString();
        EXPECT_EQ(edit(form, "DateDBEdit")->text(), QStringLiteral("31.12"));
        const auto close = [&] {
            if (escape) testsupport::pressKey(edit(form, "KursDBEdit"), Qt::Key_Escape);
            else form.CancelBtnClick();
        };

        // Yes: the save tells again what is wrong and the editor stays with the text.
        messages->clear();
        messages->answer(core::mrYes);
        close();
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(messages->texts().size(), 2);
        EXPECT_EQ(messages->texts().at(0), QStringLiteral("Були внесені зміни !\n\rЗаписати?"));
        EXPECT_TRUE(messages->texts().at(1).startsWith(QStringLiteral("Значення «31.12»")));
        EXPECT_EQ(edit(form, "DateDBEdit")->text(), QStringLiteral("31.12"));

        // No: closed, nothing written.
        messages->clear();
        messages->answer(core::mrNo);
        close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Були внесені зміни !\n\rЗаписати?")});
        EXPECT_EQ(count(QStringLiteral("KURS")), 0);
    }
}

// A pair without its first currency is named in a line of the window that stays until a
// currency is chosen.
TEST_F(RateTest, ThePairWithoutACurrencyIsNamedInALineThatStaysUntilOneIsChosen)
{
    TKursForm form;
    form.OpenKurs(nullptr, 0, settings);
    form.InitNewKurs();
    form.show();
    combo(form, "Currency1CB")->setCurrentIndex(-1);
    QApplication::processEvents();
    EXPECT_FALSE(form.SaveKurs());
    QLabel* line = core::RequiredFieldLine(&form);
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Потрібно заповнити"))) << line->text().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(core::RequiredFieldLine(&form), line) << "still there";
    combo(form, "Currency1CB")->setCurrentText(QStringLiteral("USD"));
    QApplication::processEvents();
    EXPECT_EQ(core::RequiredFieldLine(&form), nullptr);
    EXPECT_EQ(count(QStringLiteral("KURS")), 0);
}

TEST_F(RateTest, TheRateFieldTakesANumberOnly)
{
    TKursForm form;
    form.OpenKurs(nullptr, 0, settings);
    form.InitNewKurs();
    form.show();
    const QString told = QStringLiteral("У поле «Курс» можна ввести лише число. Введене не прийнято, у полі залишилось "
                                        "попереднє значення.");
    const QString aboveZero = QStringLiteral("У поле «Курс» можна ввести лише число, більше за нуль. Введене не прийнято, "
                                             "у полі залишилось попереднє значення.");
    struct Case {
        const char* typed;
        double kept;   // the rate after the field is left
        QString told;
    };
    // Letters and a second decimal sign refuse the entry whole, with a message naming the
    // field, which keeps its value: nothing of a refused entry goes in. A rate is above zero:
    // a minus sign is refused as it is typed, a zero as the field is left.
    const Case cases[] = {
        {"41,5", 41.5, QString()},
        {"4l1,5o", 41.5, told},
        {"41,5,0", 41.5, told},
        {"0,25", 0.25, QString()},
        {"abc", 0.25, told},
        {"-5", 0.25, aboveZero},
        {"0", 0.25,
         QStringLiteral("У поле «Курс» введено «0»: тут потрібне число, більше за нуль. Введене не прийнято, у полі "
                        "залишилось попереднє значення.")},
        {"0,25", 0.25, QString()},
    };
    for (const Case& c : cases) {
        messages->clear();
        retypeText(edit(form, "KursDBEdit"), QString::fromUtf8(c.typed));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit(form, "KursDBEdit"), &out);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(form.Record()->asFloat(QStringLiteral("K_KURS")), c.kept) << c.typed;
        EXPECT_EQ(messages->texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told}) << c.typed;
    }
    // A pasted text that is no number does not go in at all, and takes back what was typed
    // before it.
    retypeText(edit(form, "KursDBEdit"), QStringLiteral("41,5"));
    QApplication::clipboard()->setText(QStringLiteral("сорок"));
    edit(form, "KursDBEdit")->selectAll();
    messages->clear();
    edit(form, "KursDBEdit")->paste();
    EXPECT_EQ(edit(form, "KursDBEdit")->text(), QStringLiteral("41,5"));
    QApplication::processEvents();
    EXPECT_EQ(messages->texts(), QStringList{told});
    EXPECT_DOUBLE_EQ(edit(form, "KursDBEdit")->text().replace(u',', u'.').toDouble(), 0.25);

    // What stays is a number, and it is saved.
    retypeText(edit(form, "KursDBEdit"), QStringLiteral("41,5"));
    combo(form, "Currency1CB")->setCurrentText(QStringLiteral("USD"));
    combo(form, "Currency2CB")->setCurrentText(QStringLiteral("UAH"));
    form.SaveBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT K_KURS FROM KURS")).toDouble(), 41.5);
}

TEST_F(RateTest, TheDateFieldRefusesADayTheMonthHasNotAsItIsTyped)
{
    TKursForm form;
    form.OpenKurs(nullptr, 0, settings);
    form.InitNewKurs();
    form.show();
    TDBEdit* date = edit(form, "DateDBEdit");
    // The message names the field and what was typed up to the refused key; the field keeps
    // the date it had.
    const QString tail = QStringLiteral("Введене не прийнято, у полі залишилось попереднє значення.");
    const auto noSuchDate = [&](const char* text) {
        return QStringLiteral("У полі «Дата» введено «%1»: такої дати не існує. ").arg(QString::fromUtf8(text)) + tail;
    };
    struct Case {
        const char* typed;
        const char* kept;   // the field's date after it is left
        QString told;       // the message at the first refused character, if any
    };
    const Case cases[] = {
        {"28.02.2026", "28.02.2026", {}},
        {"31.02", "28.02.2026", noSuchDate("31.02")},
        {"31.04.", "28.02.2026", noSuchDate("31.04")},
        {"29.02.2025", "28.02.2026", noSuchDate("29.02.2025")},
        {"29.02.2024", "29.02.2024", {}},
        {"32", "29.02.2024", noSuchDate("32")},
        {"12.13", "29.02.2024", noSuchDate("12.13")},
        {"1.3.2026", "01.03.2026", {}},
        {"2026-03-31", "31.03.2026", {}},
        {"15.03.2026 25:00", "31.03.2026",
         QStringLiteral("У полі «Дата» введено «15.03.2026 25»: такого часу не існує. ") + tail},
        {"01.05.2026", "01.05.2026", {}},
        // Nothing of it goes in.
        {"завтра", "01.05.2026",
         QStringLiteral("У поле «Дата» можна ввести лише дату у вигляді дд.мм.рррр, а «з» — не дата. ") + tail},
    };
    for (const Case& c : cases) {
        messages->clear();
        retypeText(date, QString::fromUtf8(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(messages->texts(), c.told.isEmpty() ? QStringList() : QStringList{c.told}) << c.typed;
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(date, &out);
        QApplication::processEvents();
        EXPECT_EQ(form.Record()->value(QStringLiteral("K_DDATE")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                  QString::fromUtf8(c.kept))
            << c.typed;
        EXPECT_EQ(messages->texts().size(), c.told.isEmpty() ? 0 : 1) << "nothing more on leaving: " << c.typed;
    }
    // A day the month has not does not go in pasted either: what was there stays.
    messages->clear();
    QApplication::clipboard()->setText(QStringLiteral("31.02.2026"));
    date->setFocus();
    date->selectAll();
    date->paste();
    QApplication::processEvents();
    EXPECT_EQ(date->text(), QStringLiteral("01.05.2026"));
    EXPECT_EQ(messages->texts(), QStringList{noSuchDate("31.02.2026")});

    // What stays is a date, and it is saved.
    typeText(edit(form, "KursDBEdit"), QStringLiteral("41,5"));
    combo(form, "Currency1CB")->setCurrentText(QStringLiteral("USD"));
    combo(form, "Currency2CB")->setCurrentText(QStringLiteral("UAH"));
    form.SaveBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT K_DDATE FROM KURS")).toDateTime().date(), QDate(2026, 5, 1));
}

TEST_F(RateTest, TodaysRateLoadsFromTheBankPage)
{
    const testsupport::LoopbackHttp bank(
        QStringLiteral("<tr>\n<td class=\"cell\">Долар США</td>\n\n          <td class=\"cell_c\">4137,5500</td>\n</tr>\n").toUtf8());
    settings.setValue(QStringLiteral("Курс: лінк"), bank.url());
    settings.setValue(QStringLiteral("Курс: автоматична загрузка USD/UAH"), QStringLiteral("-1"));
    settings.setValue(QStringLiteral("Курс: точність USD/UAH"), QStringLiteral("2"));
    settings.setValue(QStringLiteral("Курс: ділити на значення USD/UAH"), QStringLiteral("100"));
    settings.setValue(QStringLiteral("Курс: добавка зліва USD/UAH"),
                      QStringLiteral("<td class=\"cell\">Долар США</td>^p^p          <td class=\"cell_c\">"));
    settings.setValue(QStringLiteral("Курс: добавка справа USD/UAH"), QStringLiteral("</td>"));
    TKursForm form;
    form.OpenKurs(nullptr, 0, settings);
    form.InitNewKurs();
    // The own firm has no account yet: the editor says so and leaves the second currency.
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Введіть дані про банк для 'Альфа-25'")});
    messages->clear();
    combo(form, "Currency1CB")->setCurrentText(QStringLiteral("USD"));
    combo(form, "Currency2CB")->setCurrentText(QStringLiteral("UAH"));
    ASSERT_TRUE(form.GetKursAction->isEnabled());
    EXPECT_EQ(form.findChild<QToolButton*>(QStringLiteral("GetKursBtn"))->text(), QStringLiteral("..."));
    form.GetKursAction->trigger();
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(form.Record()->value(QStringLiteral("K_KURS")).toDouble(), 41.38);
    EXPECT_EQ(bank.requests().size(), 1);

    // Any other date: the button is off and nothing is asked.
    retypeText(edit(form, "DateDBEdit"), QStringLiteral("01.01.2024"));
    edit(form, "DateDBEdit")->UpdateRecord();
    form.UpdateActions();
    EXPECT_FALSE(form.GetKursAction->isEnabled());
    form.GetKurs();
    EXPECT_EQ(bank.requests().size(), 1);
}

} // namespace
