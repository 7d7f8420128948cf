// Legal entities shared by own firms of two periods, the legal-entity editor, the tax
// inspections chooser, and the variables panel of an own firm: names unique by the
// dataset's own index, deletes of names with commas and blanks, copies and imports.
#include "OwnFirmFixture.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "directories/dpi/Dpi.h"
#include "directories/jurfirms/JurFirms.h"
#include "directories/ownfirms/ListMyFirm.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/varval/VarVal.h"
#include "framework/dm2/ChoosableList.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/SearchAdvancedForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QTableView>

using testsupport::findAction;
using testsupport::typeText;

namespace {

// A bare dialog that can take the place of the period list. It holds no rows: the modal runner
// recognises it by dynamic_cast, puts the chosen key into D1 and accepts. It therefore has to be
// both a QDialog, which the runner receives, and a ChoosableListWindow.
class PeriodPicker : public QDialog, public framework::ChoosableListWindow {
public:
    void OpenList(const QString&, const QString&, const QStringList&, const QStringList&, const QStringList&,
                  const QStringList&, const core::SettingsList&)
    {
    }
    void ShowSelectAction() override {}
    bool LocateRecord(const QString&, int) override { return false; }
};

// Adds to the own-firm fixture the readers and dialog answers these tests share. The tests count
// on its firms 101 and 202, which lie in periods 2025 and 2026.
class JurFirmTest : public testsupport::OwnFirmTest {
protected:
    void TearDown() override
    {
        // The registration is made by name outside the fixture object, so without this the picker
        // of one test would still be there for the next one. It runs after every test of the
        // class, registered or not.
        framework::UnregisterListWindow(QStringLiteral("TListPeriodForm"));
        OwnFirmTest::TearDown();
    }
    // Gives "short name/period" for each row, in the order of the list. The walk moves the list's
    // own query, so that query stands past its last row afterwards.
    QStringList firmsOf(TListMyFirmForm& list)
    {
        QStringList names;
        db::Query* q = list.ListQuery();
        for (q->first(); !q->eof(); q->next())
            names << q->field(QStringLiteral("M_SNAME")).asString() + QLatin1Char('/') +
                         q->field(QStringLiteral("PD_SNAME")).asString();
        return names;
    }
    // Rows are read by number instead of by stepping through the dataset. The result keeps the
    // dataset's order, so comparing it with a list checks the sorting as well as the content.
    QStringList names(data::MemDataSet& ds)
    {
        QStringList list;
        for (int r = 0; r < ds.recordCount(); ++r) list << ds.value(r, ds.fieldIndex(QStringLiteral("VV_SNAME"))).toString();
        return list;
    }
    // What the save requires, then the save.
    void completeAndSave(TMyFirmForm& form)
    {
        // Each of the three datasets is posted before the save, so no row is still being edited
        // when SaveMyFirm runs. The firm record already exists and is edited, while the account
        // and the employee are appended.
        data::MemDataSet* r = form.Record();
        r->edit();
        r->setValue(QStringLiteral("M_LNAME"), QStringLiteral("ТОВ «Альфа»"));
        r->setValue(QStringLiteral("M_CODE"), QStringLiteral("32855961"));
        r->post();
        form.Accounts()->append();
        form.Accounts()->setValue(QStringLiteral("MFB_ACCOUNT"), QStringLiteral("26001"));
        form.Accounts()->post();
        form.Employees()->append();
        form.Employees()->setValue(QStringLiteral("MFC_CONTACT"), QStringLiteral("Коваль"));
        form.Employees()->post();
        // A failed ASSERT leaves only this helper; the calling test goes on to its next line. The
        // collected messages are printed because a refused save gives its reason there.
        ASSERT_TRUE(form.SaveMyFirm()) << messages->texts().join(u'\n').toStdString();
    }
    // The dialog of one variable answered with these values.
    void answerVariable(const QString& name, const QString& text)
    {
        // Must be called before the action that opens the dialog, since the dialog runs inside
        // trigger(). Name and text are captured by value because the runner is called after this
        // helper has returned. It replaces whatever runner was set before.
        core::setModalRunner([name, text](QDialog& dialog) {
            auto* form = dynamic_cast<TVarValForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            // A null string means "leave the field as it is", which differs from an empty one. So
            // a rename passes only a name, and a copy passes neither.
            if (!name.isNull()) testsupport::retypeText(form->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), name);
            if (!text.isNull()) typeText(form->findChild<TDBMemo*>(QStringLiteral("ValueDBMemo")), text);
            form->SaveBtnClick();
            return dialog.result();
        });
    }
};

TEST_F(JurFirmTest, ALegalEntityGroupsOwnFirmsOfTwoPeriods)
{
    // A new legal entity through its editor.
    core::setModalRunner([&](QDialog& dialog) {
        // The runner stays set after this first use, so any later modal TJurFirmForm in this test
        // gets the same answers. Other dialogs are rejected, which keeps an unexpected one from
        // blocking the run.
        auto* form = dynamic_cast<TJurFirmForm*>(&dialog);
        if (!form) return int(QDialog::Rejected);
        typeText(form->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Альфа"));
        typeText(form->findChild<TDBEdit*>(QStringLiteral("LNameDBEdit")), QStringLiteral("ТОВ «Альфа»"));
        typeText(form->findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("32855961"));
        form->SaveBtnClick();
        return dialog.result();
    });
    auto entities = std::make_unique<TListJurFirmForm>();
    entities->OpenList(QStringLiteral("Юр. фірми"), QStringLiteral("Юридичні фірми"), {}, {}, {}, {}, settings);
    entities->NewJurFirmAction->trigger();
    // The key is given during the save, so it is read back by name. A missing row would give 0,
    // and the assertion stops the test before that 0 is used as a reference below.
    const int entity = value(QStringLiteral("SELECT JF_KEY_ID FROM JUR_FIRM WHERE JF_SNAME='Альфа'")).toInt();
    ASSERT_GT(entity, 0);
    EXPECT_EQ(entities->CurrentKey(), entity);
    // TD1's choice of legal entities knows it at once.
    EXPECT_FALSE(td1->LookupDataSet(QStringLiteral("JurFirmDS"))
                     ->lookup({QStringLiteral("JF_KEY_ID")}, {entity}, QStringLiteral("JF_SNAME"))
                     .isNull());

    // Firms of periods 1 and 2 join it; its list shows both, whatever the period.
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("UPDATE MY_FIRM SET M_JUR_ID=:J WHERE M_KEY_ID IN (101, 202)"),
                           {QStringLiteral("J")}, {entity}, false);
    });
    TListMyFirmForm firms;
    // Filter names and values are two lists matched by position: here JF_KEY_ID goes with the key
    // of the entity.
    firms.OpenList(QStringLiteral("Наші фірми юр. фірми"), QStringLiteral("Наші фірми"), {QStringLiteral("JF_KEY_ID")},
                   {QString::number(entity)}, {}, {}, settings);
    EXPECT_EQ(firmsOf(firms), (QStringList{QStringLiteral("Альфа-25/2025"), QStringLiteral("Альфа-26/2026")}));

    // A copy keeps every value under a key of its own, once the user says he means a second
    // entity of the code and the name: asked first, No keeps it from being written.
    messages->answer(core::mrNo);
    entities->CopyJurFirmAction->trigger();
    // value(0) yields an empty string when nothing was asked, so a missing question fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(messages->texts().value(0),
              QStringLiteral("В базі є юридична фірма з таким значенням \"Код ЄДРПОУ\":\r\n«Альфа»\r\n\r\nЗаписати все "
                             "одно?"));
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_CODE='32855961'")), 1);
    messages->answer(core::mrYes);
    // Clearing drops the collected texts but keeps the answer, so Yes still holds for the copy
    // below and the count covers that copy alone.
    messages->clear();
    entities->CopyJurFirmAction->trigger();
    // With Yes both questions come up, one for the code and one for the name. Under No above, the
    // first refusal already kept the row from being written.
    EXPECT_EQ(messages->texts().size(), 2) << messages->texts().join(u'|').toStdString();
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_CODE='32855961'")), 2);

    // Deleting the entity leaves its firms, without the reference: the question names them.
    entities->LocateRecord(QStringLiteral("JF_KEY_ID"), entity);
    messages->answer(core::mrYes);
    messages->clear();
    entities->DeleteJurFirmAction->trigger();
    EXPECT_EQ(messages->texts().value(0),
              QStringLiteral("Стерти вибрані юридичні фірми: Альфа?\r\n\r\nЮридичним фірмам належать наші фірми: "
                             "«Альфа-25» (період «2025»), «Альфа-26» (період «2026»). Після стирання ці наші фірми "
                             "залишаться без юридичної фірми."));
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_KEY_ID=") + QString::number(entity)), 0);
    EXPECT_EQ(count(QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID IN (101, 202) AND M_JUR_ID IS NULL")), 2);
}

TEST_F(JurFirmTest, EditorRequiresNamesAndCode)
{
    TJurFirmForm form;
    form.OpenJurFirm(nullptr, 0, settings);
    form.PrepareNew();
    form.show();
    typeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Бета"));
    EXPECT_FALSE(form.SaveJurFirm());
    // Missing values are reported by focus alone, without a message. A wrong code, in the next
    // test, does bring one.
    EXPECT_TRUE(messages->texts().isEmpty());
    // Every empty one was focused; the last keeps the focus.
    EXPECT_EQ(form.focusWidget(), form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")));
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM")), 0);
}

TEST_F(JurFirmTest, ACodeThatIsNotEightOrTenDigitsIsRefused)
{
    TJurFirmForm form;
    form.OpenJurFirm(nullptr, 0, settings);
    form.PrepareNew();
    form.show();
    typeText(form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), QStringLiteral("Бета"));
    typeText(form.findChild<TDBEdit*>(QStringLiteral("LNameDBEdit")), QStringLiteral("ТОВ «Бета»"));
    auto* code = form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit"));
    // Twelve digits exceed both permitted lengths, and the field is not empty, so it is the check
    // of the code that refuses here.
    typeText(code, QStringLiteral("123456789012"));
    EXPECT_FALSE(form.SaveJurFirm());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Невірний код ЄДРПОУ!")});
    EXPECT_EQ(form.focusWidget(), code);
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM")), 0);
    // The refused form stays usable. The old digits have to be replaced, not added to, and the new
    // code has eight of them.
    testsupport::retypeText(code, QStringLiteral("32855961"));
    EXPECT_TRUE(form.SaveJurFirm());
    EXPECT_EQ(count(QStringLiteral("JUR_FIRM"), QStringLiteral("JF_CODE='32855961'")), 1);
}

TEST_F(JurFirmTest, TaxInspectionsAreChosenFromTheirList)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO D_DPI (DD_KEY_ID, DD_NAME_REG, DD_NAME_RAJ, DD_NAME_STI, DD_C_REG, "
                                          "DD_C_RAJ, DD_C_STI) VALUES (5, 'Київ', 'Печерський', 'ДПІ у Печерському районі', "
                                          "'26', '10', '2610')"),
                           {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO D_DPI (DD_KEY_ID, DD_NAME_REG, DD_NAME_RAJ, DD_NAME_STI) VALUES (6, "
                                          "'Київ', 'Подільський', 'ДПІ у Подільському районі')"),
                           {}, {}, false);
    });
    // The inspections were inserted by plain SQL, so the lookups are opened after that; the combo
    // box of the firm form takes its text from them.
    td1->OpenLookupQueries();
    QString caption;
    // The row the list is expected to open on. The runner captures it by reference, so the same
    // runner serves both choices: first 6, then 5.
    int current = 6;
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<TListDpiForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        caption = dialog.windowTitle();
        EXPECT_EQ(list->CurrentKey(), current);
        EXPECT_EQ(list->Panel()->Grid()->selectionMode(), QAbstractItemView::SingleSelection);
        list->LocateRecord(QStringLiteral("DD_KEY_ID"), 5);
        list->SelectDpiAction->trigger();
        return dialog.result();
    });
    // Opened on 6, the chooser returns 5, so the result comes from the choice made inside and not
    // from the key passed in.
    EXPECT_EQ(d2->SelectDpi(6, settings), 5);
    EXPECT_TRUE(caption.endsWith(QStringLiteral(">Вибір ДПІ")));

    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    current = 5;   // the firm has none yet: the list stands on its first row
    form.SelectDpiAction->trigger();
    EXPECT_EQ(form.Record()->asInteger(QStringLiteral("M_DPI_ID")), 5);
    EXPECT_EQ(form.findChild<TDBLookupComboBox*>(QStringLiteral("DpiCB"))->currentText(),
              QStringLiteral("ДПІ у Печерському районі"));
}

// "Розширений пошук" of the inspections finds by any text column and moves the list onto
// the inspection chosen among the hits.
TEST_F(JurFirmTest, TheTaxInspectionsAdvancedSearchFindsAnInspectionAndTheListStandsOnIt)
{
    td1->RunWrite([&] {
        td1->ExecSqlParams(QStringLiteral("INSERT INTO D_DPI (DD_KEY_ID, DD_NAME_REG, DD_NAME_RAJ, DD_NAME_STI) VALUES (5, "
                                          "'Київ', 'Печерський', 'ДПІ у Печерському районі')"),
                           {}, {}, false);
        td1->ExecSqlParams(QStringLiteral("INSERT INTO D_DPI (DD_KEY_ID, DD_NAME_REG, DD_NAME_RAJ, DD_NAME_STI) VALUES (6, "
                                          "'Київ', 'Подільський', 'ДПІ у Подільському районі')"),
                           {}, {}, false);
    });
    td1->OpenLookupQueries();
    // Starts at -1 so that a search dialog that never opened differs from a search that found
    // nothing.
    int hits = -1;
    QString searchCaption;
    core::setModalRunner([&](QDialog& dialog) {
        // One runner answers two nested dialogs: the find action opens the search while the list
        // is still being answered, so the runner is entered a second time and has to tell them
        // apart by type.
        if (auto* search = dynamic_cast<TSearchAdvancedForm*>(&dialog)) {
            searchCaption = search->windowTitle();
            // A lower-case part of a word. Inspection 6 has it in both its district and its name
            // yet counts as one hit; inspection 5 has it nowhere.
            search->findChild<QComboBox*>(QStringLiteral("SearchCB"))->setEditText(QStringLiteral("подільськ"));
            EXPECT_TRUE(search->Search());
            // fetchedCount covers only rows already fetched, so all are fetched before counting.
            search->ResultQuery()->fetchAll();
            hits = search->ResultQuery()->fetchedCount();
            search->ChooseHit();
            return search->result();
        }
        auto* list = dynamic_cast<TListDpiForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        // Key 0 names no inspection and the list opens on 5. Standing on 6 after the search
        // therefore proves that the search moved it.
        EXPECT_EQ(list->CurrentKey(), 5);
        list->UpdateActions();
        EXPECT_TRUE(list->FindDpiAction->isEnabled());
        TD1::ExecuteAction(list->FindDpiAction);
        EXPECT_EQ(list->CurrentKey(), 6);
        list->SelectDpiAction->trigger();
        return dialog.result();
    });
    EXPECT_EQ(d2->SelectDpi(0, settings), 6);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(searchCaption, QStringLiteral("Розширений пошук (ДПІ)"));
}

TEST_F(JurFirmTest, VariableNamesAreUniqueAndWholeNamesAreDeleted)
{
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    TDocVarValForm* panel = form.VarValPanel();
    // The same dataset the panel works on, so changes made through the panel's actions show here
    // at once, and locate() picks the row those actions take.
    data::MemDataSet& vars = *form.Variables();

    answerVariable(QStringLiteral("Склад, адреса"), QStringLiteral("Київ"));
    panel->NewVarValAction->trigger();
    answerVariable(QStringLiteral("Директор"), QStringLiteral("Коваль"));
    panel->NewVarValAction->trigger();
    answerVariable(QStringLiteral("Банк"), QStringLiteral("Приват"));
    panel->NewVarValAction->trigger();
    // "Склад, адреса" was entered first and comes last: the order is by name, not by entry.
    EXPECT_EQ(names(vars), (QStringList{QStringLiteral("Банк"), QStringLiteral("Директор"), QStringLiteral("Склад, адреса")}));

    // A second variable of a name already there is refused, its row dropped.
    messages->clear();
    answerVariable(QStringLiteral("Директор"), QStringLiteral("Інший"));
    panel->NewVarValAction->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Така змінна вже існує!")});
    EXPECT_EQ(vars.recordCount(), 3);
    // A renamed one too.
    vars.locate(QStringLiteral("VV_SNAME"), QStringLiteral("Банк"));
    messages->clear();
    answerVariable(QStringLiteral("Директор"), QString());
    panel->EditVarValAction->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Така змінна вже існує!")});
    EXPECT_EQ(names(vars), (QStringList{QStringLiteral("Банк"), QStringLiteral("Директор"), QStringLiteral("Склад, адреса")}));

    // A copy is named with "_" and keeps the value.
    vars.locate(QStringLiteral("VV_SNAME"), QStringLiteral("Банк"));
    // Nothing is typed, so the "_" in the name comes from the copying itself.
    answerVariable(QString(), QString());
    panel->CopyVarValAction->trigger();
    ASSERT_TRUE(vars.locate(QStringLiteral("VV_SNAME"), QStringLiteral("Банк_")));
    EXPECT_EQ(vars.asString(QStringLiteral("VV_VALUE")), QStringLiteral("Приват"));

    // Two selected, one of them a name with a comma and a blank: both go, nothing else.
    // The current row is one of them, as a click leaves it.
    vars.locate(QStringLiteral("VV_SNAME"), QStringLiteral("Банк"));
    QTableView* grid = panel->Panel()->Grid();
    // A selection left by the earlier steps would add its rows to the delete.
    grid->selectionModel()->clearSelection();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QString name = grid->model()->index(row, 0).data().toString();
        if (name == QStringLiteral("Склад, адреса") || name == QStringLiteral("Банк"))
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    panel->DeleteVarValAction->trigger();
    // Four variables less the two selected. Had the names been joined and split at commas, "Склад,
    // адреса" would have become "Склад" and "адреса" and matched no row.
    EXPECT_EQ(names(vars), (QStringList{QStringLiteral("Банк_"), QStringLiteral("Директор")}));

    // Written with the firm, as its own.
    completeAndSave(form);
    // Variables of different owners share one table, so the owner is the pair of table name and
    // key; the key alone could also be that of a period.
    EXPECT_EQ(count(QStringLiteral("VARVAL"), QStringLiteral("VV_MASTER_TABLE='MY_FIRM' AND VV_MASTER_ID=101")), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT VarValMyFirmCountF FROM (SELECT (select count(VV_KEY_ID) from VARVAL where "
                                   "VV_MASTER_ID=M_KEY_ID and VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM "
                                   "WHERE M_KEY_ID=101)"))
                  .toInt(),
              2);
}

TEST_F(JurFirmTest, VariablesAreImportedFromAPeriod)
{
    // The directories register the period list; this test starts without one.
    framework::UnregisterListWindow(QStringLiteral("TListPeriodForm"));
    td1->RunWrite([&] {
        // The same table holds a period's variables, told apart by 'PERIOD' as the master table.
        // Period 1 gets none here.
        td1->ExecSqlParams(QStringLiteral("INSERT INTO VARVAL (VV_MASTER_TABLE, VV_MASTER_ID, VV_SNAME, VV_VALUE) VALUES "
                                          "('PERIOD', 2, 'Рік', '2026')"),
                           {}, {}, false);
    });
    TMyFirmForm form;
    form.OpenMyFirm(nullptr, 101, settings);
    form.InitMyFirm(false, 1);
    TDocVarValForm* panel = form.VarValPanel();
    panel->UpdateActions();
    // No period list: nothing to pick from.
    EXPECT_FALSE(panel->CopyFromPeriodVarValAction->isEnabled());
    EXPECT_FALSE(panel->ImportVarValAction->isEnabled());

    // Captured by reference by the runners below, so changing it later redirects the next import
    // without setting a new runner.
    int period = 2;
    // The opener does nothing: the picker needs no rows, as its key comes from the runner.
    framework::RegisterListWindow(QStringLiteral("TListPeriodForm"),
                                  {[]() -> QWidget* { return new PeriodPicker; }, [](QWidget&, const TListOpenArgs&) {}});
    core::setModalRunner([&](QDialog& dialog) {
        if (!dynamic_cast<PeriodPicker*>(&dialog)) return int(QDialog::Rejected);
        D1->SetSelectedKey(period);
        return int(QDialog::Accepted);
    });
    // The actions were disabled while no list was registered, so their state has to be worked out
    // again before the check.
    panel->UpdateActions();
    ASSERT_TRUE(panel->CopyFromPeriodVarValAction->isEnabled());
    // Gives the import something to clear. This call replaces the picker's runner, which is why
    // that one is set again below.
    answerVariable(QStringLiteral("Старий"), QStringLiteral("x"));
    panel->NewVarValAction->trigger();
    core::setModalRunner([&](QDialog& dialog) {
        if (!dynamic_cast<PeriodPicker*>(&dialog)) return int(QDialog::Rejected);
        D1->SetSelectedKey(period);
        return int(QDialog::Accepted);
    });
    messages->clear();
    messages->answer(core::mrYes);
    panel->CopyFromPeriodVarValAction->trigger();
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Перед імпортом список змінних буде очищений. Продовжити?")});
    EXPECT_EQ(names(*form.Variables()), QStringList{QStringLiteral("Рік")});
    // The imported row does not carry the key of the period's row: it is a new variable of the
    // firm, not the period's own.
    EXPECT_TRUE(form.Variables()->isNull(QStringLiteral("VV_KEY_ID")));

    // A period without variables leaves the list after "Список пустий".
    period = 1;
    messages->clear();
    panel->CopyFromPeriodVarValAction->trigger();
    EXPECT_EQ(messages->texts().last(), QStringLiteral("Список пустий"));
    // The Yes answer is still in force, yet the row from the first import stays: an empty source
    // must not cost the firm its variables.
    EXPECT_EQ(names(*form.Variables()), QStringList{QStringLiteral("Рік")});
}

} // namespace
