// The types directory and the document kinds over a real database: the supplied entries
// the lists show, new, subordinate and copied entries, deletes checked against what
// refers to the entries, and the kinds' uniqueness within a group.
#include "DirectoryFixture.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "directories/types/DocKinds.h"
#include "directories/types/Types.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "framework/lists/ListDataSet.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QTreeWidget>

using testsupport::findAction;
using testsupport::retypeText;
using testsupport::typeText;

namespace {

// Holds the helpers for tests of the TYPES table. The 1 that SetUp passes, the TP_PERIOD_ID that
// openTypes filters by and the period in the typeKey query go together: a test for another period
// has to change all three.
class TypesTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        td1->CheckDirectoryTables(1);
    }
    // The names and values go in twice: the first pair selects the rows to show, the second
    // presets the fields of a new entry, so an added entry lands in the category on view. The
    // table and column name what refers to the entries; left empty, they leave the delete action
    // disabled.
    std::unique_ptr<TListTypeForm> openTypes(const QString& category, const QString& table = QString(),
                                             const QString& column = QString())
    {
        auto list = std::make_unique<TListTypeForm>();
        const QStringList names{QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")};
        const QStringList values{category, QStringLiteral("1")};
        list->OpenList(QStringLiteral("TYPES") + category, QStringLiteral("Стани договорів"), names, values, names, values,
                       table, column, settings);
        return list;
    }
    // Walks the items depth first, a parent before its children, collapsed branches included, so a
    // comparison covers the order in the tree as well as the texts.
    QStringList treeTexts(TListTypeForm& list)
    {
        QStringList texts;
        QTreeWidget* tree = list.Tree()->TreeView();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) texts << (*it)->text(0);
        return texts;
    }
    // Gives 0 when no row matches. Supplied entries can have negative keys, such as -1201, so
    // callers test for a difference from 0 and not for a positive key.
    int typeKey(const QString& category, const QString& name)
    {
        return value(QStringLiteral("SELECT TP_KEY_ID FROM TYPES WHERE TP_CATEGORY=:P1 AND TP_SNAME=:P2 AND TP_PERIOD_ID=1"),
                     {category, name})
            .toInt();
    }
    // Every editor the list opens is typed into and saved.
    void answerEditorsWith(const QString& name)
    {
        // The name is captured by value because the runner is called later, when the list opens
        // its editor. The runner stays in place until another is set, so a test calls this again
        // before an action that needs a different name.
        core::setModalRunner([name](QDialog& dialog) {
            auto* form = dynamic_cast<TTypeEditForm*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            retypeText(form->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), name);
            form->SaveBtnClick();
            return form->result();
        });
    }
};

// Tests the DOC_KIND table, where a kind belongs to a group through DK_GRP. The supplied kinds
// looked up here have negative keys, such as -154, while a kind saved by a test is looked for
// among the positive ones.
class DocKindsTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        for (int group = 1; group <= 5; ++group) ASSERT_TRUE(td1->FillDefaultDocKinds(group));
    }
    // The group is both the filter of the list and the preset for new kinds; without the preset
    // the list refuses to make one. D_DOG_KIND_ID in DOG is where a delete looks for contracts
    // that use a kind.
    std::unique_ptr<TListDocKindForm> openKinds(int group, bool withReference = true)
    {
        auto list = std::make_unique<TListDocKindForm>();
        const QString g = QString::number(group);
        list->OpenList(QStringLiteral("DOC_KIND") + g, QStringLiteral("Види договорів"), {QStringLiteral("DK_GRP")}, {g},
                       {QStringLiteral("DK_GRP")}, {g}, withReference ? QStringLiteral("DOG") : QString(),
                       withReference ? QStringLiteral("D_DOG_KIND_ID") : QString(), settings);
        return list;
    }
    // Works the editor directly, not through the list's action, and returns whether the record was
    // saved. The list supplies the query and the number goes to InitNewDocKind, so both have to
    // mean the same group.
    bool saveNewKind(TListDocKindForm& list, int group, const QString& name)
    {
        TDocKindEditForm form;
        form.OpenDocKind(list.ListQuery(), 0, settings);
        form.InitNewDocKind(group);
        auto* nameEdit = form.findChild<TDBEdit*>(QStringLiteral("SNameDBEdit"));
        retypeText(nameEdit, name);
        // The user leaves the name for the next field.
        QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
        // The form is not shown, so no real focus change takes place. sendEvent delivers before it
        // returns, so what leaving the name sets off is done before the code is typed and the
        // record saved.
        QApplication::sendEvent(nameEdit, &leave);
        typeText(form.findChild<TDBEdit*>(QStringLiteral("CodeDBEdit")), QStringLiteral("99"));
        return form.SaveRecord();
    }
};

} // namespace

TEST_F(TypesTest, TheListShowsTheSuppliedEntriesButNeverAll)
{
    auto states = openTypes(QStringLiteral("DogState"));
    EXPECT_EQ(treeTexts(*states),
              (QStringList{QStringLiteral("В роботі"), QStringLiteral("Відмінено"), QStringLiteral("Завершено"),
                           QStringLiteral("Нове")}));
    auto types = openTypes(QStringLiteral("DogType"));
    // "     Всі" stays in the table for the lists' filters.
    EXPECT_EQ(treeTexts(*types), QStringList{QStringLiteral("Основний")});
    // The entry is found by its code -1, not by its padded name. The condition names no period, so
    // one row is right for the single period SetUp fills.
    EXPECT_EQ(count(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='DogType' AND TP_VALUE_INTEGER=-1")), 1);
    // A supplied entry's key is its code in the first period filled.
    EXPECT_EQ(typeKey(QStringLiteral("FormaState"), QStringLiteral("Нова")), -1201);
}

TEST_F(TypesTest, NewSubordinateAndCopiedEntriesLandWhereThePartSays)
{
    auto list = openTypes(QStringLiteral("DogState"), QStringLiteral("DOG"), QStringLiteral("D_STATE"));
    const int work = typeKey(QStringLiteral("DogState"), QStringLiteral("В роботі"));

    answerEditorsWith(QStringLiteral("Узгодження"));
    list->Tree()->LocateNode(work, false);
    TD1::ExecuteAction(list->NewSlaveTypeAction);
    const int child = typeKey(QStringLiteral("DogState"), QStringLiteral("Узгодження"));
    ASSERT_NE(child, 0);
    EXPECT_EQ(value(QStringLiteral("SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=:P1"), {child}).toInt(), work);
    // The user's entry gets a code of its own, its key; the database counts the children.
    EXPECT_EQ(value(QStringLiteral("SELECT TP_VALUE_INTEGER FROM TYPES WHERE TP_KEY_ID=:P1"), {child}).toInt(), child);
    EXPECT_EQ(value(QStringLiteral("SELECT TP_CHILD_COUNT FROM TYPES WHERE TP_KEY_ID=:P1"), {work}).toInt(), 1);
    // The list moves to the entry just saved. The copy below depends on this, as no node is
    // located before it.
    EXPECT_EQ(list->Tree()->SelectedId(), child);

    // A copy stands beside its source, under the same parent.
    answerEditorsWith(QStringLiteral("Узгодження 2"));
    TD1::ExecuteAction(list->CopyTypeAction);
    const int copy = typeKey(QStringLiteral("DogState"), QStringLiteral("Узгодження 2"));
    ASSERT_NE(copy, 0);
    EXPECT_NE(copy, child);
    EXPECT_EQ(value(QStringLiteral("SELECT TP_PARENT_ID FROM TYPES WHERE TP_KEY_ID=:P1"), {copy}).toInt(), work);
    EXPECT_EQ(value(QStringLiteral("SELECT TP_CATEGORY FROM TYPES WHERE TP_KEY_ID=:P1"), {copy}).toString(),
              QStringLiteral("DogState"));

    // "Новий" at the top; an entry without a name is not saved.
    answerEditorsWith(QString());
    TD1::ExecuteAction(list->NewTypeAction);
    EXPECT_EQ(count(QStringLiteral("TYPES"), QStringLiteral("TP_CATEGORY='DogState' AND TP_SNAME IS NULL")), 0);
    // The refusal is silent. As the texts are not cleared in this test, this also shows that the
    // earlier saves raised no message.
    EXPECT_EQ(messages->texts(), QStringList{});
}

TEST_F(TypesTest, DeletesAreCheckedAgainstTheColumnThatHoldsTheEntries)
{
    const int work = typeKey(QStringLiteral("DogState"), QStringLiteral("В роботі"));
    const int done = typeKey(QStringLiteral("DogState"), QStringLiteral("Завершено"));
    insert(QStringLiteral("DOG"), {QStringLiteral("D_KEY_ID"), QStringLiteral("D_MF_ID"), QStringLiteral("D_STATE")},
           {501, 101, work});
    auto list = openTypes(QStringLiteral("DogState"), QStringLiteral("DOG"), QStringLiteral("D_STATE"));
    // The answer is yes from the start, so a question would let the delete through: only the check
    // of references can keep the entry.
    messages->answer(core::mrYes);
    list->Tree()->LocateNode(work, false);
    list->UpdateActions();
    TD1::ExecuteAction(list->DeleteTypeAction);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На вибрані типи є посилання серед документів: \"") +
                                             core::TableCaption(QStringLiteral("DOG")) +
                                             QStringLiteral("\". Стерти неможливо")});
    EXPECT_NE(typeKey(QStringLiteral("DogState"), QStringLiteral("В роботі")), 0);
    messages->clear();
    list->Tree()->LocateNode(done, false);
    TD1::ExecuteAction(list->DeleteTypeAction);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти типи: Завершено?")});
    EXPECT_EQ(typeKey(QStringLiteral("DogState"), QStringLiteral("Завершено")), 0);

    // Cancel reasons are held by no project column: a project type of the same key is no
    // reference to one, so the reason may go.
    const int reason = typeKey(QStringLiteral("ProektCancel"), QStringLiteral("Конкуренти"));
    // The project's type gets the same number as the reason's key, so a check against PK_TYPE
    // would find a match and block the delete.
    insert(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID"), QStringLiteral("PK_TYPE")}, {601, reason});
    auto reasons = openTypes(QStringLiteral("ProektCancel"), QStringLiteral("PROEKT"), QStringLiteral("PK_TYPE"));
    // The form was given PROEKT and PK_TYPE but keeps no reference table for this category. That
    // does not forbid deletes here, unlike opening a list with no table at all, as the last case
    // shows.
    EXPECT_TRUE(reasons->ReferenceTable().isEmpty());
    messages->clear();
    reasons->Tree()->LocateNode(reason, false);
    TD1::ExecuteAction(reasons->DeleteTypeAction);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Стерти типи: Конкуренти?")});
    EXPECT_EQ(typeKey(QStringLiteral("ProektCancel"), QStringLiteral("Конкуренти")), 0);

    // Opened without what refers to its entries, a list deletes nothing.
    auto plain = openTypes(QStringLiteral("DogState"));
    plain->Tree()->LocateNode(work, false);
    plain->UpdateActions();
    // A node is selected and the actions are updated first, so the action is disabled for want of
    // a reference and not for want of a selection.
    EXPECT_FALSE(plain->DeleteTypeAction->isEnabled());
}

TEST_F(TypesTest, TheActionsOfTheListFollowTheirTableAndTheRights)
{
    struct Row {
        const char* name;
        const char* caption;
        const char* shortcut;
    };
    // Each row gives the object name, the caption and the shortcut. Names and shortcuts are plain
    // ASCII and can be read as Latin-1; the captions are Ukrainian and need fromUtf8.
    const Row rows[] = {
        {"NewTypeAction", "Новий", "Ctrl+N"},          {"NewSlaveTypeAction", "-> Новий підлеглий", "Ctrl+Shift+N"},
        {"CopyTypeAction", "Копія", "Ctrl+D"},         {"EditTypeAction", "Редагувати", "Ctrl+O"},
        {"DeleteTypeAction", "Стерти", "Ctrl+Del"},    {"FindTypeAction", "Знайти", "Ctrl+F"},
        {"RefreshTypeAction", "Обновити", "Ctrl+R"},   {"ExportTypeAction", "Експорт списку", "Ctrl+E"},
    };
    auto list = openTypes(QStringLiteral("DogState"), QStringLiteral("DOG"), QStringLiteral("D_STATE"));
    list->Tree()->LocateNode(typeKey(QStringLiteral("DogState"), QStringLiteral("Нове")), false);
    list->UpdateActions();
    for (const Row& r : rows) {
        QAction* a = findAction(list.get(), QString::fromLatin1(r.name));
        ASSERT_NE(a, nullptr) << r.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(r.caption));
        EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.shortcut));
        EXPECT_TRUE(a->isEnabled()) << r.name;
    }
    // Read alone: nothing changes the list.
    const QString types = core::RightToken(QStringLiteral("TYPES"), true);
    // The rights change before the second list opens. The first list, opened under the earlier
    // login, is used again for the search below.
    loginWithRights({types});
    auto readOnly = openTypes(QStringLiteral("DogState"), QStringLiteral("DOG"), QStringLiteral("D_STATE"));
    readOnly->Tree()->LocateNode(typeKey(QStringLiteral("DogState"), QStringLiteral("Нове")), false);
    readOnly->UpdateActions();
    for (QAction* a : {readOnly->NewTypeAction, readOnly->EditTypeAction, readOnly->DeleteTypeAction})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(readOnly->FindTypeAction->isEnabled());

    // Found by a part of its text.
    core::setQueryAnswerer([](const QString&, const QString&, QString& v) {
        v = QStringLiteral("Заверш");
        return true;
    });
    TD1::ExecuteAction(list->FindTypeAction);
    core::setQueryAnswerer({});
    EXPECT_EQ(list->Tree()->SelectedName(), QStringLiteral("Завершено"));
}

// The dialog runs inside the opener's call, so the runner copies the caption and the row count out
// of the list while the form exists, and the checks follow the call.
TEST_F(TypesTest, TheOpenerOfTd2ShowsTheCategoryAndDropsItsCachedTree)
{
    QString caption;
    int rows = 0;
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<TListTypeForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        caption = list->windowTitle();
        rows = list->Tree()->RowCount();
        return int(QDialog::Accepted);
    });
    bool refilled = false;
    d2->EditTypeCategory(QStringLiteral("FirmType"), QStringLiteral("Типи фірм"), QStringLiteral("FIRM"), 0,
                         QStringLiteral("F_TYPE"), [&] { refilled = true; }, settings);
    EXPECT_EQ(caption, QStringLiteral("Типи фірм"));
    EXPECT_EQ(rows, 7);
    EXPECT_TRUE(refilled);
}

TEST_F(DocKindsTest, GroupsHoldTheirSuppliedKindsAndANameIsUniqueWithinItsGroup)
{
    auto contracts = openKinds(1);
    EXPECT_EQ(contracts->Panel()->Source().rowCount(), 54);
    EXPECT_EQ(value(QStringLiteral("SELECT DK_CODE FROM DOC_KIND WHERE DK_KEY_ID=-154")).toString(), QStringLiteral("54"));
    EXPECT_EQ(value(QStringLiteral("SELECT DK_LNAME FROM DOC_KIND WHERE DK_KEY_ID=-502")).toString(),
              QStringLiteral("Розділ 5 стаття 197 пункт 1 підпункт 2.а"));

    EXPECT_FALSE(saveNewKind(*contracts, 1, QStringLiteral("купівлі-продажу")));
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Вже існує запис із таким значенням \"Такий вид вже "
                                                            "присутній!\"\r\nЗбереження неможливе!")});
    // The count spans the groups: 1 after the refusal means that just one group has the name, and
    // 2 at the end adds the kind saved in group 2.
    EXPECT_EQ(count(QStringLiteral("DOC_KIND"), QStringLiteral("DK_SNAME='купівлі-продажу'")), 1);
    messages->clear();
    auto invoices = openKinds(2);
    EXPECT_TRUE(saveNewKind(*invoices, 2, QStringLiteral("купівлі-продажу")));
    EXPECT_TRUE(messages->texts().isEmpty());
    // The name left with the text empty gave the text too.
    EXPECT_EQ(value(QStringLiteral("SELECT DK_LNAME FROM DOC_KIND WHERE DK_GRP=2 AND DK_KEY_ID>0")).toString(),
              QStringLiteral("купівлі-продажу"));
    EXPECT_EQ(count(QStringLiteral("DOC_KIND"), QStringLiteral("DK_SNAME='купівлі-продажу'")), 2);
}

TEST_F(DocKindsTest, AKindAContractUsesIsNotDeletedAndAListWithoutItsGroupMakesNoKind)
{
    // Contract 501 uses kind -101 and this test adds none that uses -102, so a single yes serves
    // both the blocked delete and the one that goes through.
    insert(QStringLiteral("DOG"), {QStringLiteral("D_KEY_ID"), QStringLiteral("D_MF_ID"), QStringLiteral("D_DOG_KIND_ID")},
           {501, 101, -101});
    auto list = openKinds(1);
    messages->answer(core::mrYes);
    // The delete works on the current row, so a failed search has to stop the test before another
    // kind is tried.
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("DK_KEY_ID"), -101));
    TD1::ExecuteAction(list->DeleteDocKindAction);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("На вибрані види є посилання серед документів: \"") +
                                             core::TableCaption(QStringLiteral("DOG")) +
                                             QStringLiteral("\". Стерти неможливо")});
    EXPECT_EQ(count(QStringLiteral("DOC_KIND"), QStringLiteral("DK_KEY_ID=-101")), 1);
    messages->clear();
    ASSERT_TRUE(list->LocateRecord(QStringLiteral("DK_KEY_ID"), -102));
    TD1::ExecuteAction(list->DeleteDocKindAction);
    EXPECT_EQ(count(QStringLiteral("DOC_KIND"), QStringLiteral("DK_KEY_ID=-102")), 0);

    // Presets without the group: the list says it cannot make a kind.
    auto broken = std::make_unique<TListDocKindForm>();
    // The filter still names group 1; only the second pair of lists, the presets, is empty.
    broken->OpenList(QStringLiteral("DOC_KIND1"), QString(), {QStringLiteral("DK_GRP")}, {QStringLiteral("1")}, {}, {},
                     QString(), QString(), settings);
    messages->clear();
    broken->NewDocKind(false);
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Помилка створення списку видів!")});
}

TEST_F(TypesTest, TheTypeTreesOfListsOpenTheirCategoryThroughChange)
{
    QString caption;
    QStringList shown;
    core::setModalRunner([&](QDialog& dialog) {
        auto* list = dynamic_cast<TListTypeForm*>(&dialog);
        if (!list) return int(QDialog::Rejected);
        caption = list->windowTitle();
        shown = treeTexts(*list);
        return int(QDialog::Accepted);
    });
    QWidget host;
    // The host is declared first and so destroyed last: the tree leaves its parent before the
    // parent would delete its children.
    TGrpListTreeForm tree(&host);
    TGrpTreeSetup setup;
    setup.sql = QStringLiteral("SELECT TP.* FROM TYPES TP WHERE TP.TP_CATEGORY=:TP_CATEGORY AND TP.TP_PERIOD_ID=:TP_PERIOD_ID");
    setup.paramNames = {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID")};
    setup.paramValues = {QStringLiteral("SchetState"), QStringLiteral("1")};
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.settings = &settings;
    tree.SetupGroupTree(&host, setup);
    // Gives the edit action the category, the caption and the referring column to open the list
    // with; the last value is the period, the same as in the query.
    tree.SetEditContext(QStringLiteral("SchetState"), QStringLiteral("Стани рахунків"), QStringLiteral("SCHET"),
                        QStringLiteral("S_STATE"), QStringLiteral("1"));
    // Triggering a disabled action does nothing, so without this check the failure would show up
    // only as an empty caption.
    ASSERT_TRUE(tree.EditAction()->isEnabled());
    tree.EditAction()->trigger();
    EXPECT_EQ(caption, QStringLiteral("Стани рахунків"));
    EXPECT_EQ(shown.size(), 4);
}
