// "Звіти та реєстр" over a real database with the program's clock held: the period presets,
// the family menu, tabs and filter panels, the saved report settings (restored, saved,
// copied, refused, damaged) and the families this version does not build yet.
#include "ReportsWindowFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/controls/PropertiesForm.h"
#include "core/data/StringsIni.h"
#include "core/data/TableDict.h"
#include "framework/dm2/ClientDS.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "reports/window/ReportControls.h"
#include "reports/window/ReportPeriods.h"
#include "reports/window/ReportsForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testsupport::ReportsWindowTest;

namespace {

// The literals hold Ukrainian text in UTF-8, so they are decoded as UTF-8. Read as Latin-1, a
// Cyrillic letter would become two wrong characters and no caption would match.
QString rw(const char* text) { return QString::fromUtf8(text); }

// Gives the object names of the tabs that are switched on, in tab order. Comparing the result with
// a one-name list proves two things at once: the expected tab shows and no other does.
QStringList visibleTabs(QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) out << tabs->widget(i)->objectName();
    return out;
}

// Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is sent by
// hand after the index is set. Without it a handler that listens to activated would not run and
// the dates would stay as they were.
void choosePreset(TReportsForm& form, int index)
{
    form.DateCB()->setCurrentIndex(index);
    Q_EMIT form.DateCB()->activated(index);
}

// Reads the keys of the own firms selected in the grid. The selection model promises no order, so
// the keys are sorted as text: firms saved as "102,101" come back as 101, 102.
QStringList markedOwnFirms(TReportsForm& form)
{
    QStringList keys;
    QTableView* grid = form.MyFirmGrid()->Grid();
    db::Query* q = form.MyFirmQuery();
    // A selected row's number is used directly as the record number in the query, which holds
    // while the grid shows the query's records in the query's own order.
    for (const QModelIndex& row : grid->selectionModel()->selectedRows())
        keys << q->fieldAt(row.row(), q->fieldIndex(QStringLiteral("M_KEY_ID"))).asString();
    keys.sort();
    return keys;
}

} // namespace

// --- the presets without a window ---------------------------------------------------------

TEST(ReportPeriods, PresetsFollowTheDayTheyRunOn)
{
    // A month or quarter means the latest one that has begun by the given day, taken whole. On 15
    // March 2024 "квітень" is April 2023, while "березень" is the current month and runs on to 31
    // March. The "З початку" presets end on the day itself.
    const struct {
        QDate today;
        const char* item;
        // Both ends are inclusive. The week begins on Monday: 11 March 2024 is a Monday and gives
        // a period of one day, and Sunday the 17th still belongs to the same week.
        QDate start, end;
    } cases[] = {
        {QDate(2024, 3, 15), "квітень", QDate(2023, 4, 1), QDate(2023, 4, 30)},
        {QDate(2024, 3, 15), "лютий", QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2024, 3, 15), "квартал 1", QDate(2024, 1, 1), QDate(2024, 3, 31)},
        {QDate(2024, 3, 15), "квартал 2", QDate(2023, 4, 1), QDate(2023, 6, 30)},
        {QDate(2024, 3, 15), "З початку тижня", QDate(2024, 3, 11), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "-", QDate(2000, 1, 1), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "Всі", QDate(1990, 1, 1), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "Сьогодні", QDate(2024, 3, 15), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "Вчора і сьогодні", QDate(2024, 3, 14), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "З початку місяця", QDate(2024, 3, 1), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "З початку року", QDate(2024, 1, 1), QDate(2024, 3, 15)},
        {QDate(2024, 3, 15), "березень", QDate(2024, 3, 1), QDate(2024, 3, 31)},
        {QDate(2024, 3, 15), "грудень", QDate(2023, 12, 1), QDate(2023, 12, 31)},
        {QDate(2024, 3, 15), "квартал 4", QDate(2023, 10, 1), QDate(2023, 12, 31)},
        {QDate(2025, 1, 10), "лютий", QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {QDate(2024, 3, 11), "З початку тижня", QDate(2024, 3, 11), QDate(2024, 3, 11)},
        {QDate(2024, 3, 17), "З початку тижня", QDate(2024, 3, 11), QDate(2024, 3, 17)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on " + c.today.toString(Qt::ISODate).toStdString());
        // The preset is looked up by its caption, so the table does not depend on positions in the
        // list. The window tests below do use positions, such as 7 for "лютий" and 19 for "квартал
        // 1", and must follow if items move.
        const int index = int(reports::PeriodPresetItems().indexOf(rw(c.item)));
        // indexOf gives -1 for a caption that is not in the list. The assertion ends the test
        // there, before the two date functions are asked about a wrong index.
        ASSERT_GE(index, 0);
        EXPECT_EQ(reports::PeriodPresetStart(index, c.today), c.start);
        EXPECT_EQ(reports::PeriodPresetEnd(index, c.today), c.end);
    }
    // With 25 items the valid indexes are 0 to 24. The next two checks take the values just
    // outside, 25 and -1, and expect an invalid date instead of some other preset's period.
    EXPECT_EQ(reports::PeriodPresetItems().size(), 25);
    EXPECT_FALSE(reports::PeriodPresetStart(25, QDate(2024, 3, 15)).isValid());
    EXPECT_FALSE(reports::PeriodPresetEnd(-1, QDate(2024, 3, 15)).isValid());
}

// --- the window -------------------------------------------------------------------------------

class ReportsWindow : public ReportsWindowTest {};

TEST_F(ReportsWindow, APresetFillsBothDatesAndATypedDateClearsIt)
{
    auto form = openWindow();
    choosePreset(*form, 7);   // "лютий"
    EXPECT_EQ(form->Date1Edit()->text(), rw("01.02.2024"));
    EXPECT_EQ(form->Date2Edit()->text(), rw("29.02.2024"));
    // setText does not emit editingFinished, so the signal is sent by hand, as if the user had
    // typed the date and left the field.
    form->Date1Edit()->setText(rw("05.02.2024"));
    Q_EMIT form->Date1Edit()->editingFinished();
    // An index of -1 is how a combo box says that nothing is chosen. The typed date is checked
    // next, because clearing the preset must not calculate the dates again and overwrite it.
    EXPECT_EQ(form->DateCB()->currentIndex(), -1);
    EXPECT_EQ(form->Date1Edit()->text(), rw("05.02.2024"));
    // Leaving a date as the preset put it keeps the preset.
    choosePreset(*form, 19);   // "квартал 1"
    // The signal also comes when the user merely passes through the field. The handler therefore
    // has to compare the date with the preset's before dropping the preset.
    Q_EMIT form->Date2Edit()->editingFinished();
    EXPECT_EQ(form->DateCB()->currentIndex(), 19);
    EXPECT_EQ(form->Date1Edit()->text(), rw("01.01.2024"));
    EXPECT_EQ(form->Date2Edit()->text(), rw("31.03.2024"));
}

// A report whose settings are empty opens on the preset buttons.
TEST_F(ReportsWindow, AnEmptySavedReportOpensOnThePresetPanelWithThisMonthAndTheCurrentPeriod)
{
    const int key = addReport(rw("Порожній"), reportType(rw("Інші")), QString());
    auto form = openWindow(key);
    EXPECT_EQ(visibleTabs(form->PCMain()), QStringList{"TS0"});
    EXPECT_EQ(form->ActiveFamily(), QStringLiteral("TS0"));
    EXPECT_EQ(form->Menu()->GetSelectedKey(), QStringLiteral("TS0"));
    // The default period runs from the first of the month to the day the clock is held at, 15
    // March 2024, and the period box names that same preset, so the box and the dates agree.
    EXPECT_EQ(form->Date1Edit()->text(), rw("01.03.2024"));
    EXPECT_EQ(form->Date2Edit()->text(), rw("15.03.2024"));
    EXPECT_EQ(form->DateCB()->currentText(), rw("З початку місяця"));
    EXPECT_EQ(form->RI().asInteger(QStringLiteral("PeriodId")), 1);
    EXPECT_FALSE(form->UseShablonCB()->isChecked());
    EXPECT_EQ(form->PresetPanel()->Categories(),
              (QStringList{rw("Реєстри для менеджерів"), rw("Склад"), rw("Податки"), rw("Платежі"), rw("Компанії")}));
    EXPECT_TRUE(form->PresetPanel()->IsCollapsed(rw("Компанії")));
    EXPECT_FALSE(form->PresetPanel()->IsCollapsed(rw("Склад")));
    EXPECT_EQ(form->SNameReportDBEdit()->text(), rw("Порожній"));
    EXPECT_EQ(form->TypeReportCombo()->text(), rw("Інші"));
    // No message was recorded: empty settings are an ordinary case and take their defaults
    // silently.
    EXPECT_EQ(messages->texts(), QStringList());
}

// The family menu holds the five groups in their order, each item showing its tab alone.
TEST_F(ReportsWindow, TheMenuShowsEachFamilyAloneWithTheFilterPanelsItUses)
{
    auto form = openWindow();
    // The tree has two levels: groups on top, families below. Column 1 of a family item holds the
    // object name of its tab, the same key that ShowReportFamily takes and GetSelectedKey returns.
    QTreeWidget* tree = form->Menu()->VST();
    QStringList groups, keys;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        groups << tree->topLevelItem(g)->text(0);
        for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i) keys << tree->topLevelItem(g)->child(i)->text(1);
    }
    EXPECT_EQ(groups, (QStringList{rw("СТАНДАРТНІ ЗВІТИ"), rw("БАЛАНС"), rw("РЕЄСТРИ"), rw("СКЛАД"), rw("ІНШЕ")}));
    EXPECT_EQ(keys, (QStringList{"TS0", "TSDogSlave", "TSSchetSlave", "TSRashodSlave", "TSOplata", "TSNalog",
                                 "TSPDraft", "TSRoll", "TSFirm", "TSTovar", "TSDoc", "TSForma", "TSStand", "TSVip"}));
    // isHidden reads the panel's own state, so the answer does not depend on whether the window
    // itself is on the screen, as isVisible would.
    const auto shown = [&form](const char* name) { return !form->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(); };
    // One window goes through the rows in turn, so each row also shows that panels left over from
    // the family before it are put away. TSFirm has three rows because its panels depend on the
    // chosen report: item 0 has no dates, item 2 has dates and the firm search, item 3 has dates
    // alone.
    const struct {
        const char* key;
        // -1 stands for a family where no company report is chosen first.
        int firmItem;
        bool myFirms, dates, mainDoc, slaveDocs, typeFilter, firmSearch;
        // The expected items of the main document box, joined with "|". An empty text means the
        // box is not checked for that row.
        const char* mainDocs;
    } cases[] = {
        {"TS0", -1, false, false, false, false, false, false, ""},
        {"TSFirm", 0, true, false, false, false, false, false, ""},
        {"TSFirm", 2, true, true, false, false, false, true, ""},
        {"TSFirm", 3, true, true, false, false, false, false, ""},
        {"TSForma", -1, false, false, true, false, true, false, "Форми"},
        {"TSDogSlave", -1, true, true, true, true, true, false, "Договори"},
        {"TSRashodSlave", -1, true, true, true, true, false, false, "Видаткові"},
        {"TSVip", -1, true, true, true, false, true, false, "Договори|Рахунки"},
        {"TSPDraft", -1, true, true, false, false, false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.firmItem));
        form->ShowReportFamily(QString::fromLatin1(c.key));
        if (c.firmItem >= 0) {
            form->CompanyReportGB()->SetItemIndex(c.firmItem);
            // The click handler is called after the index is set, in place of the user's click, so
            // that the panels follow the new item before they are checked.
            form->CompanyReportGBClick();
        }
        EXPECT_EQ(visibleTabs(form->PCMain()), QStringList{QString::fromLatin1(c.key)});
        EXPECT_EQ(form->Menu()->GetSelectedKey(), QString::fromLatin1(c.key));
        EXPECT_EQ(shown("MyFirmGB"), c.myFirms);
        EXPECT_EQ(shown("DateGB"), c.dates);
        EXPECT_EQ(shown("DocMainGB"), c.mainDoc);
        EXPECT_EQ(shown("DocSlaveGB"), c.slaveDocs);
        EXPECT_EQ(shown("DocTypeFilterGB"), c.typeFilter);
        EXPECT_EQ(shown("FirmSearchGB"), c.firmSearch);
        if (*c.mainDocs) {
            QStringList items;
            for (int i = 0; i < form->MainDocCB()->count(); ++i) items << form->MainDocCB()->itemText(i);
            EXPECT_EQ(items.join(u'|'), rw(c.mainDocs));
        }
    }
    // The subordinate documents of the waybills, the bank statements first chosen.
    form->ShowReportFamily(QStringLiteral("TSRashodSlave"));
    EXPECT_EQ(form->SlaveDocCB()->currentText(), core::TableCaption(QStringLiteral("VYPISKA")));
    // The goods family's sort field list comes from the roll field dictionary.
    EXPECT_EQ(form->RollFieldOrderCB()->currentText(), rw("Документ: Дата"));
    // The list is complete although neither TSTovar nor TSRoll has been opened in this test, so
    // filling it must not wait for its tab to be shown. A change in the number of sort fields has
    // to be repeated here.
    EXPECT_EQ(form->RollFieldOrderCB()->count(), 17);
}

// Every family shows its tab and its "Звіт" runs; every preset is connected, none carries
// the hint of a report missing from this version.
TEST_F(ReportsWindow, EveryFamilyShowsItsTabAndRunsAndEveryPresetIsConnected)
{
    auto form = openWindow();
    // These are the menu's keys without TS0, the tab of the preset buttons.
    for (const char* sheet : {"TSFirm", "TSPDraft", "TSTovar", "TSNalog", "TSDogSlave", "TSSchetSlave", "TSOplata",
                              "TSForma", "TSDoc", "TSStand", "TSRashodSlave", "TSVip", "TSRoll"}) {
        form->ShowReportFamily(QString::fromLatin1(sheet));
        EXPECT_EQ(visibleTabs(form->PCMain()), QStringList{QString::fromLatin1(sheet)});
        // Being connected is judged by the action's state after each switch of family: it is
        // enabled and its tooltip differs from NotConnectedHint(). No report is started here.
        EXPECT_TRUE(form->ShowReportAction()->isEnabled()) << sheet;
        EXPECT_NE(form->ShowReportAction()->toolTip(), TReportsForm::NotConnectedHint()) << sheet;
    }
    // The presets are found by the start of their object names. The count guards the loop: if the
    // names changed, it would check nothing and still pass, so at least one preset must be found.
    int presets = 0;
    for (QAction* a : form->findChildren<QAction*>())
        if (a->objectName().startsWith(QStringLiteral("Preset"))) {
            ++presets;
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            EXPECT_NE(a->toolTip(), TReportsForm::NotConnectedHint()) << a->text().toStdString();
        }
    EXPECT_GT(presets, 0);
}

// The texts the user reads at the families' controls: every "Звіт" button's hint, the hints
// of the presets that have one, and the expense tab's level box.
TEST_F(ReportsWindow, TheReportButtonsPresetsAndLevelBoxCarryTheirTexts)
{
    auto form = openWindow();
    for (const char* sheet : {"TSFirm", "TSPDraft", "TSTovar", "TSNalog", "TSDogSlave", "TSSchetSlave", "TSOplata",
                              "TSForma", "TSDoc", "TSStand", "TSRashodSlave", "TSVip", "TSRoll"}) {
        form->ShowReportFamily(QString::fromLatin1(sheet));
        QAction* family = form->FamilyAction(QString::fromLatin1(sheet));
        ASSERT_NE(family, nullptr) << sheet;
        // The button is found through its action: "Action" in the action's object name is replaced
        // by "Btn". objectName() returns a copy, so the action keeps its own name.
        auto* button = form->findChild<QToolButton*>(family->objectName().replace(QStringLiteral("Action"),
                                                                                  QStringLiteral("Btn")));
        ASSERT_NE(button, nullptr) << sheet;
        // isVisibleTo asks whether the button would be seen if the form were shown, which works
        // without the window being on the screen.
        EXPECT_TRUE(button->isVisibleTo(form.get())) << sheet;
        EXPECT_EQ(button->text(), rw("Звіт")) << sheet;
        EXPECT_EQ(button->toolTip(), rw("Сформувати звіт")) << sheet;
    }
    const std::pair<const char*, const char*> presets[] = {
        {"Рух по складу Fifo", "Звіт руху по складу методом Fifo"},
        {"Реалізація товару Fifo", "Реалізація товару, облік методом Fifo"},
        {"Реєстри податкових для БЕСТ-ЗВІТ", "Експорт реєстру у файли для імпорту у програму \"БЕСТ-ЗВІТ\""},
    };
    for (const auto& [caption, hint] : presets) {
        QAction* preset = form->PresetAction(rw(caption));
        ASSERT_NE(preset, nullptr) << caption;
        EXPECT_EQ(preset->toolTip(), rw(hint)) << caption;
    }
    form->ShowReportFamily(QStringLiteral("TSOplata"));
    auto* level = form->findChild<QComboBox*>(QStringLiteral("OplataReportLevelCB"));
    ASSERT_NE(level, nullptr);
    QStringList captions;
    // A label belongs to the level box when the box is its buddy. Hidden labels are passed over,
    // and the comparison with a one-item list would also catch a second visible caption.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->buddy() == level && label->isVisibleTo(form.get())) captions << label->text();
    EXPECT_EQ(captions, QStringList{rw("Рівень деталізації звіту")});
}

TEST_F(ReportsWindow, APresetShowsItsFamilyWithItsReportAndTheTemplate)
{
    // One trigger has to set four things together: the family, the report within it, the template
    // check box and the template itself. The checks below take them in that order.
    auto form = openWindow();
    form->PresetAction(rw("Каталог фірм за групами"))->trigger();
    EXPECT_EQ(visibleTabs(form->PCMain()), QStringList{"TSFirm"});
    EXPECT_EQ(form->Menu()->GetSelectedKey(), QStringLiteral("TSFirm"));
    EXPECT_EQ(form->CompanyReportGB()->ItemIndex(), 1);
    EXPECT_TRUE(form->UseShablonCB()->isChecked());
    EXPECT_EQ(form->ShablonCB()->currentText(), rw("Каталог фірм по групах"));
    // The template key is the family's name followed by the chosen item's index, so item 1 of
    // TSFirm gives "TSFirm1".
    EXPECT_EQ(form->ReportTemplateKey(), QStringLiteral("TSFirm1"));
    // A kind without templates leaves "З шаблону" off and disabled.
    form->CompanyReportGB()->SetItemIndex(3);
    form->CompanyReportGBClick();
    // The box was checked by the preset above, so this shows that changing the report clears it as
    // well as disabling it. A disabled box left checked would still claim a template.
    EXPECT_FALSE(form->UseShablonCB()->isChecked());
    EXPECT_FALSE(form->UseShablonCB()->isEnabled());
}

// --- saved settings ---------------------------------------------------------------------------

// A report saved with "З початку року" covers the year of the day it runs; one saved with
// dates typed by hand keeps them.
TEST_F(ReportsWindow, ASavedRelativePeriodReproducesTheReportOnTheDayItRuns)
{
    const int type = reportType(rw("Інші"));
    auto form = openWindow();
    form->InitNewReport();
    form->ShowReportFamily(QStringLiteral("TSFirm"));
    form->CompanyReportGB()->SetItemIndex(3);
    form->CompanyReportGBClick();
    choosePreset(*form, 4);
    const QString relative = form->SaveReportSettings();
    // The settings text has one name=value line per setting. The line end is part of the search,
    // so that "DateCB=4" cannot match a longer number. What is saved is the preset's index, which
    // is what lets the dates move with the clock.
    EXPECT_TRUE(relative.contains(QStringLiteral("DateCB=4\r\n")));
    // Both dates are set before the signal is sent once. The first date differs from the preset's,
    // which is enough to drop the preset, and the second is saved as it stands in its field.
    form->Date1Edit()->setText(rw("03.02.2024"));
    form->Date2Edit()->setText(rw("07.02.2024"));
    Q_EMIT form->Date1Edit()->editingFinished();
    const QString typed = form->SaveReportSettings();
    EXPECT_TRUE(typed.contains(QStringLiteral("DateCB=-1\r\n")));
    const int relativeKey = addReport(rw("З початку року"), type, relative);
    const int typedKey = addReport(rw("Набрані дати"), type, typed);
    form.reset();

    // The same saved text now meets another day. Preset 4 gave 1 January to 15 March 2024 when it
    // was saved and must give 1 to 10 January 2025 here.
    setClock(QDate(2025, 1, 10));
    auto run = openWindow(relativeKey);
    EXPECT_EQ(run->ActiveFamily(), QStringLiteral("TSFirm"));
    EXPECT_EQ(run->CompanyReportGB()->ItemIndex(), 3);
    EXPECT_EQ(run->Date1Edit()->text(), rw("01.01.2025"));
    EXPECT_EQ(run->Date2Edit()->text(), rw("10.01.2025"));
    auto kept = openWindow(typedKey);
    EXPECT_EQ(kept->DateCB()->currentIndex(), -1);
    EXPECT_EQ(kept->Date1Edit()->text(), rw("03.02.2024"));
    EXPECT_EQ(kept->Date2Edit()->text(), rw("07.02.2024"));
    // What is read is what is written again.
    EXPECT_EQ(kept->SaveReportSettings(), typed);
}

TEST_F(ReportsWindow, ACopyGetsANewKeyFromTheSettingsGeneratorAndLeavesItsSourceAlone)
{
    const int type = reportType(rw("Прибутки"));
    auto source = openWindow();
    source->ShowReportFamily(QStringLiteral("TSFirm"));
    const QString text = source->SaveReportSettings();
    source.reset();
    const int key = addReport(rw("Каталог"), type, text);
    // Joins the name and the settings of one stored report into a single text, so one comparison
    // before and after the save covers both.
    const auto row = [this](int k) {
        return value(QStringLiteral("SELECT RP_SNAME FROM REPORT WHERE RP_KEY_ID=:P1"), {k}).toString() + u'|' +
               value(QStringLiteral("SELECT RP_SETTINGS FROM REPORT WHERE RP_KEY_ID=:P1"), {k}).toString();
    };
    const QString before = row(key);

    auto copy = openWindow(key);
    // The window was opened on the source report, and InitNewReport turns its record into a new
    // one while the loaded settings stay in the controls. Only the name is set afterwards: the
    // type and the settings checked below come from the source.
    copy->InitNewReport();
    copy->Record()->setValue(QStringLiteral("RP_SNAME"), rw("Каталог (копія)"));
    // The value is taken just before the save, because the new record must get the very next one:
    // at 40 the copy gets key 41. Nothing else may draw from this generator in between.
    const int next = td1->GetGeneratorValue(QStringLiteral("INI_TBL_KEY_GEN"), false) + 1;
    ASSERT_TRUE(copy->SaveReport());
    EXPECT_EQ(messages->texts(), QStringList());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT WHERE RP_KEY_ID=:P1 AND RP_SNAME=:P2 AND RP_TYPE_ID=:P3"),
                    {next, rw("Каталог (копія)"), type})
                  .toInt(),
              1);
    EXPECT_EQ(row(key), before);
    // The settings were saved with TSFirm showing, which is written as PCMain=1. Finding the line
    // under the new key shows that the copy has its own settings text.
    EXPECT_TRUE(value(QStringLiteral("SELECT RP_SETTINGS FROM REPORT WHERE RP_KEY_ID=:P1"), {next})
                    .toString()
                    .contains(QStringLiteral("PCMain=1\r\n")));
}

TEST_F(ReportsWindow, SavingWithoutANameOrATypeFocusesTheFieldWithItsHintAndWritesNothing)
{
    const int type = reportType(rw("Інші"));
    // Each row leaves out one required field. A type of 0 means that none is set, and the hint is
    // recorded as the control's name followed by its text.
    const struct {
        const char* name;
        int type;
        const char* hint;
    } cases[] = {
        {"", type, "SNameReportDBEdit: Потрібно заповнити це поле"},
        {"Без типу", 0, "TypeReportDBEdit: Потрібно заповнити це поле"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        // The list gathers hints from one window to the next, so it is emptied for each row.
        // Otherwise the second row would also see the first one's hint.
        hints.clear();
        auto form = openWindow();
        form->InitNewReport();
        form->Record()->setValue(QStringLiteral("RP_SNAME"), rw(c.name));
        // Without a type the field is left as InitNewReport made it, instead of being set to 0.
        if (c.type) form->Record()->setValue(QStringLiteral("RP_TYPE_ID"), c.type);
        EXPECT_FALSE(form->SaveReport());
        EXPECT_EQ(hints, QStringList{rw(c.hint)});
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT")).toInt(), 0);
    }
}

TEST_F(ReportsWindow, AUserWithoutTheWriteRightIsToldAndNothingIsWritten)
{
    // The second string differs from the others in its REPORT entry, 0 in place of -1. With these
    // rights the window still opens and the save is refused.
    loginWithRights({QStringLiteral("'REPORT-1''MY_FIRM-1''FIRM-1''SHABLON-1'"), QStringLiteral("'REPORT0'"),
                     QStringLiteral("'REPORT-1'"), QStringLiteral("'REPORT-1'")});
    auto form = openWindow();
    form->InitNewReport();
    form->Record()->setValue(QStringLiteral("RP_SNAME"), rw("Мій звіт"));
    // The name and the type are both filled in, so the refusal can come only from the missing
    // right and not from the check for required fields.
    form->Record()->setValue(QStringLiteral("RP_TYPE_ID"), reportType(rw("Інші")));
    form->SaveReportAction()->trigger();
    EXPECT_EQ(messages->texts(), QStringList{rw("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM REPORT")).toInt(), 0);
    // An accepted dialog has the result 1, so 0 says that the refused save did not close the
    // window as accepted.
    EXPECT_EQ(form->result(), 0) << "the window stays open";
}

TEST_F(ReportsWindow, SavedOwnFirmsAreChosenAgainAndOnesThatAreGoneChooseNothing)
{
    const int type = reportType(rw("Інші"));
    // The order of the saved keys does not matter. Keys that no longer exist, and an empty list,
    // must leave the grid without a selection and not fall back to some other firm.
    const struct {
        const char* saved;
        QStringList marked;
    } cases[] = {
        {"102", {"102"}},
        {"102,101", {"101", "102"}},
        {"9991,9992", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        // PCMain=1 opens TSFirm, a family that shows the own firms, and RIPeriodId names the
        // period whose firms are listed. The last line has no line end and must be read all the
        // same.
        const int key = addReport(rw("Фірми"), type,
                                  QStringLiteral("PCMain=1\r\nRIPeriodId=1\r\nDocListGridForm=") + QString::fromLatin1(c.saved));
        auto form = openWindow(key);
        EXPECT_EQ(markedOwnFirms(*form), c.marked);
    }
}

// Damaged settings texts open the window: a value that does not read takes its default,
// and nothing fails.
TEST_F(ReportsWindow, UnreadableSettingsTakeTheirDefaults)
{
    const int type = reportType(rw("Інші"));
    // Each row pairs a damaged text with the value it must lead to. An index that is not a number
    // or lies outside its list takes the default: preset 3, "З початку місяця", for the period and
    // TS0 for the tab. For the template box "-1" reads as checked, while an unknown word reads as
    // unchecked.
    const struct {
        const char* text;
        std::function<void(TReportsForm&)> check;
    } cases[] = {
        {"PCMain=1\r\nDateCB=abc", [](TReportsForm& f) { EXPECT_EQ(f.DateCB()->currentIndex(), 3); }},
        {"PCMain=1\r\nDateCB=999", [](TReportsForm& f) { EXPECT_EQ(f.DateCB()->currentIndex(), 3); }},
        {"PCMain=-5", [](TReportsForm& f) { EXPECT_EQ(f.ActiveFamily(), QStringLiteral("TS0")); }},
        {"PCMain=77", [](TReportsForm& f) { EXPECT_EQ(f.ActiveFamily(), QStringLiteral("TS0")); }},
        {"PCMain=x1", [](TReportsForm& f) { EXPECT_EQ(f.ActiveFamily(), QStringLiteral("TS0")); }},
        {"PCMain=1\r\nCompanyReportGB=9", [](TReportsForm& f) { EXPECT_EQ(f.CompanyReportGB()->ItemIndex(), 0); }},
        {"PCMain=1\r\nCompanyReportGB=", [](TReportsForm& f) { EXPECT_EQ(f.CompanyReportGB()->ItemIndex(), 0); }},
        {"PCMain=1\r\nUseShablonCB=Maybe", [](TReportsForm& f) { EXPECT_FALSE(f.UseShablonCB()->isChecked()); }},
        {"PCMain=1\r\nUseShablonCB=-1", [](TReportsForm& f) { EXPECT_TRUE(f.UseShablonCB()->isChecked()); }},
        {"DateCB=-1\r\nDate1Edit=zz\r\nDate2Edit=99999999",
         [](TReportsForm& f) {
             // DateCB=-1 keeps a preset from filling the fields, so the dates' own default shows:
             // both become the current day, not the start of the month.
             EXPECT_EQ(f.Date1Edit()->text(), QStringLiteral("15.03.2024"));
             EXPECT_EQ(f.Date2Edit()->text(), QStringLiteral("15.03.2024"));
         }},
        {"RIPeriodId=два", [](TReportsForm& f) { EXPECT_EQ(f.RI().asInteger(QStringLiteral("PeriodId")), 1); }},
        {"RIFirmId=1e9x\r\nRITovarKind=" "0123456789012345678901234567890123456789012345678901234567890",
         [](TReportsForm& f) {
             // Text after the digits makes the whole number unreadable, so "1e9x" gives 0 and not
             // a part of it. The long run of digits is beyond a 64-bit integer and also ends as 0,
             // although TovarKind is read back as text.
             EXPECT_EQ(f.RI().asInteger(QStringLiteral("FirmId")), 0);
             EXPECT_EQ(f.RI().asString(QStringLiteral("TovarKind")), QStringLiteral("0"));
         }},
        {"=\r\n==\r\nno separator\r\nPCMain\r\n\x01\x02=\x03", [](TReportsForm& f) { EXPECT_EQ(f.ActiveFamily(), QStringLiteral("TS0")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The text goes through the REPORT table and is loaded as the window opens, the way a
        // stored report is.
        auto form = openWindow(addReport(rw("Пошкоджений"), type, rw(c.text)));
        c.check(*form);
        // Writing must work from the defaults too, or a report with damaged settings could be
        // opened but not saved again.
        EXPECT_NO_THROW(form->SaveReportSettings());
    }
    EXPECT_EQ(messages->texts(), QStringList());
}

TEST_F(ReportsWindow, TenThousandDamagedSettingsTextsOpenTheWindowWithoutACrash)
{
    const QStringList names{"PCMain", "DateCB", "Date1Edit", "Date2Edit", "CompanyReportGB", "UseShablonCB",
                            "RIPeriodId", "RIShablonId", "RIFirmId", "RITovarKind", "RIDocType", "RIRollType",
                            "MainDocCB", "SlaveDocCB", "DocListGridForm", "PropertiesForm", "pRollTypeTree",
                            "DocTypeFilterSB", "DogSlaveTypeRG", "OplataFieldsPC", "RollFieldOrderCB", "FormaSortCB",
                            "DocTovarSourceRG", "SlaveDocAllCB", "OplataTovarTotalCB"};
    // The seed is fixed, so each run makes the same texts in the same order, and the number
    // printed with a failure leads back to the text that caused it.
    QRandomGenerator random(20240315);
    // Characters run from 1 to 0x4FF, since the upper bound is excluded. That takes in control
    // characters, "=", line breaks and Cyrillic letters, so junk can itself split a line or add a
    // separator.
    const auto junk = [&random](int length) {
        QString s;
        for (int i = 0; i < length; ++i) s += QChar(char16_t(random.bounded(1, 0x500)));
        return s;
    };
    // Mixes values that are nearly right with ones that are not: small numbers on both sides of a
    // list's range, 64-bit numbers, words, key lists, and junk from empty up to almost 3000
    // characters.
    const auto valueText = [&]() -> QString {
        switch (random.bounded(9)) {
        case 0: return QString::number(random.bounded(-3, 30));
        case 1: return QString::number(qint64(random.generate64()));
        case 2: return QStringLiteral("True");
        case 3: return QStringLiteral("-1");
        case 4: return junk(random.bounded(0, 12));
        case 5: return junk(random.bounded(200, 3000));
        case 6: return QStringLiteral("1,2,101,") + QString::number(random.bounded(1000));
        case 7: return QString::number(random.bounded(30000, 60000));
        default: return QString::number(random.bounded(-200, 200));
        }
    };
    // A positive number in the environment variable replaces the count, for a shorter or longer
    // run. Unset, unreadable, zero or negative values leave 10000.
    const int kDamagedTexts = qEnvironmentVariableIntValue("VEDARII_DAMAGED_TEXTS") > 0
                                  ? qEnvironmentVariableIntValue("VEDARII_DAMAGED_TEXTS")
                                  : 10000;
    // One window takes the texts one after another, so each is loaded over whatever the previous
    // one left in the controls, and a bad leftover state would show as well.
    auto form = openWindow();
    // The other period numbers the texts name have no own firms: the trees of a few periods.
    for (int n = 0; n < kDamagedTexts; ++n) {
        QStringList lines;
        // From 0 to 24 lines, so an empty text is among the cases.
        const int count = random.bounded(0, 25);
        for (int i = 0; i < count; ++i) {
            const int kind = random.bounded(10);
            // Kinds 0 to 6 take a real setting name, 7 to 9 a junk one that may be empty. Kind 9
            // is then written without "=" and a value.
            QString name = kind < 7 ? names.at(random.bounded(int(names.size()))) : junk(random.bounded(0, 20));
            if (name == QLatin1String("RIPeriodId")) {
                // Mostly the periods and legal entities there are; now and then any number.
                const int period = random.bounded(40) == 0 ? int(random.generate()) : random.bounded(-12, 4);
                lines << name + u'=' + QString::number(period);
                continue;
            }
            lines << (kind == 9 ? name : name + u'=' + valueText());
        }
        QString text = lines.join(random.bounded(2) ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        // About one text in 20 is replaced by a single long line of digits: one random number
        // repeated 50 times, with no name and no separator.
        if (random.bounded(20) == 0) text = QString::fromLatin1(QByteArray::number(random.generate64()).repeated(50));
        ASSERT_NO_THROW(form->LoadReportSettings(text)) << n;
        QString again;
        ASSERT_NO_THROW(again = form->SaveReportSettings()) << n;
        // Whatever was loaded, the window must still be able to name its active tab. A text saved
        // without this line would mean that the window had lost its family.
        ASSERT_TRUE(again.contains(QStringLiteral("PCMain="))) << n;
    }
    EXPECT_EQ(messages->texts(), QStringList());
}

// The window's handlers go with it: the engine answers its variables itself again and RQ1
// drives nothing of the window.
TEST_F(ReportsWindow, AClosedWindowIsNeverCalledByTheEngineOrTheReportQuery)
{
    addFirm(501 + 1, rw("Альфа-Трейд"));
    QString title;
    // The answer is set up before the report starts, because the preview is modal and the trigger
    // below does not return until it closes. The code inside runs while the report is live, the
    // one moment when the window's handlers should answer.
    answerModal(QStringLiteral("TfrPreviewForm"), [&](QDialog&) {
        QVariant v;
        td1->Report().OnGetValue(QStringLiteral("НАЗВАНИЕ ОТЧЕТА"), v);
        title = v.toString();
        EXPECT_TRUE(td1->AfterScroll(td1->RQ1())) << "RQ2 follows RQ1 while the report runs";
        return int(QDialog::Rejected);
    });
    auto form = openWindow();
    form->PresetAction(rw("Каталог фірм за алфавітом"))->trigger();
    form->ShowReportAction()->trigger();
    // The title is filled only inside the preview's answer, so this also proves that the preview
    // was opened.
    EXPECT_EQ(title, rw("Каталог фірм"));
    // The window is still open here: the scroll handler ends with the report's run, not with the
    // window.
    EXPECT_FALSE(td1->AfterScroll(td1->RQ1())) << "the handler lives only while its report runs";
    // Destroys the window. A handler still registered in the engine would now call into a deleted
    // object, which the calls below would bring out.
    form.reset();
    // The session answers alone: the report is named by what it loaded, not by the window.
    QVariant after;
    td1->Report().OnGetValue(QStringLiteral("НАЗВАНИЕ ОТЧЕТА"), after);
    EXPECT_NE(after.toString(), rw("Каталог фірм"));
    // With the window gone the same variable is answered with the name of the report that the
    // engine has loaded.
    EXPECT_EQ(after.toString(), td1->Report().Name());
    EXPECT_FALSE(td1->AfterScroll(td1->RQ1()));
    EXPECT_EQ(messages->texts(), QStringList());
}

// At the default size every column of the window holds something: a family without filters
// (the presets, the forms' list without own firms) leaves no empty column in the middle.
TEST_F(ReportsWindow, NoEmptyColumnStandsInTheMiddleOfTheWindow)
{
    const int key = addReport(rw("Порожній"), reportType(rw("Інші")), QString());
    auto form = openWindow(key);
    // Columns get their real positions only after the window is shown and its layout events have
    // run, so events are processed here and again after each switch of family.
    form->show();
    QApplication::processEvents();
    const auto shown = [&form](const char* name) { return !form->findChild<QWidget*>(QString::fromLatin1(name))->isHidden(); };
    // TS0 comes again after TSFirm, so the layout is also measured when the filters have just been
    // put away.
    for (const char* family : {"TS0", "TSFirm", "TS0", "TSForma", "TSDogSlave", "TSStand"}) {
        SCOPED_TRACE(family);
        form->ShowReportFamily(QString::fromLatin1(family));
        QApplication::processEvents();
        bool anyFilter = false;
        for (const char* panel : {"MyFirmGB", "DocMainGB", "DocSlaveGB", "DocTypeFilterGB", "DocTovarSourceRG", "DateGB"})
            anyFilter |= shown(panel);
        // The column that holds the filters must hide when its panels are all hidden. Left
        // visible, it would be the empty column this test looks for.
        EXPECT_EQ(shown("FilterPanel"), anyFilter);
        // The columns shown meet, handle to handle, across the whole width.
        auto* splitter = form->findChild<QSplitter*>(QStringLiteral("MainSplitter"));
        // The right edge of the last column measured. Starting from 0 makes the first visible
        // column begin at the window's left side too.
        int right = 0;
        for (int i = 0; i < splitter->count(); ++i) {
            const QWidget* column = splitter->widget(i);
            // A splitter still counts its hidden columns, and their old positions say nothing
            // about the present layout.
            if (column->isHidden()) continue;
            // The gap may be as wide as the handle plus one pixel for rounding. With a handle of 5
            // and a column ending at 300, the next may start at 306 at the latest.
            EXPECT_LE(column->x() - right, splitter->handleWidth() + 1) << column->objectName().toStdString();
            right = column->x() + column->width();
        }
        // The last visible column must reach the right side, within one pixel. The gap check alone
        // would miss an empty strip at the end.
        EXPECT_GE(right, splitter->width() - 1);
    }
}
