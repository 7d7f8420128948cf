// The "..." beside a type, state or priority of a sales editor over a real database: the
// list of that category opens, a type added there is offered by the editor's box at once,
// without closing the editor, and can be chosen.
#include "SalesDocsFixture.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "directories/types/Types.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/forma/FormaForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/project/ProektForm.h"
#include "documents/sales/waybill/RashodForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Transaction.h"
#include "support/UiDriver.h"

#include <QAction>
#include <QDialog>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// The default types and states of forms and projects are laid down for period 1, so that the
// editors opened here have values to offer. The helpers open an editor of a given class, pick a
// value the category already has, and read the names a box shows.
class EditorTypeListsTest : public testsupport::SalesDocsTest {
protected:
    void SetUp() override
    {
        SalesDocsTest::SetUp();
        for (const char* category : {"FormaType", "FormaState", "ProektType", "ProektState", "ProektPriority"})
            ASSERT_TRUE(td1->FillDefaultTypesOfPeriod(QString::fromLatin1(category), 1));
        td1->ReadTransaction().commitRetaining();
    }

    // An editor of a new document, shown as the list shows it.
    template <class Form>
    std::unique_ptr<sales::TSalesDocForm> open()
    {
        // The concrete editor is handed back as its base class, so the table of cases can keep
        // functions of one type for five different editors.
        auto form = std::make_unique<Form>();
        form->OpenDocument(nullptr, 0, settings);
        EXPECT_TRUE(form->InitNewDocument(false));
        form->show();
        return form;
    }

    int firstType(const QString& category)
    {
        // MIN makes the choice the same on every run, and rows whose TP_VALUE_INTEGER is -1 are
        // passed over.
        return value(QStringLiteral("SELECT MIN(TP_KEY_ID) FROM TYPES WHERE TP_CATEGORY=:P1 AND TP_PERIOD_ID=1 AND "
                                    "TP_VALUE_INTEGER<>-1"),
                     {category})
            .toInt();
    }

    static QStringList names(TRyDBComboTreeView& combo)
    {
        QStringList out;
        // The iterator goes through the tree at all depths, so a type placed under another one is
        // found too.
        for (QTreeWidgetItemIterator it(combo.GetTreeView()); *it; ++it) out << (*it)->text(0).trimmed();
        return out;
    }
};

} // namespace

TEST_F(EditorTypeListsTest, ATypeAddedThroughTheDotsIsOfferedAtOnce)
{
    const struct {
        // Each case names one editor's action together with the category it manages and the header
        // column that stores the choice. These three must belong together: the new type is looked
        // up by the category and then expected in the column. The editor comes from a function, so
        // it is created when its turn comes.
        const char* editor;
        std::function<std::unique_ptr<sales::TSalesDocForm>()> open;
        const char* action;
        const char* category;
        const char* field;
    } cases[] = {
        {"invoice type", [this] { return open<sales::TSchetForm>(); }, "OpenTypeSchetAction", "SchetType", "S_TYPE"},
        {"invoice state", [this] { return open<sales::TSchetForm>(); }, "OpenStateSchetAction", "SchetState", "S_STATE"},
        {"waybill state", [this] { return open<sales::TRashodForm>(); }, "OpenStateRashodAction", "RashodState",
         "R_STATE"},
        {"contract type", [this] { return open<sales::TDogForm>(); }, "OpenTypeDogAction", "DogType", "D_TYPE"},
        {"form type", [this] { return open<sales::TFormaForm>(); }, "OpenTypeFormaAction", "FormaType", "FR_TYPE"},
        {"project priority", [this] { return open<sales::TProektForm>(); }, "OpenProektPriorityAction",
         "ProektPriority", "PK_PRIORITY"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        const QString category = QString::fromLatin1(c.category), field = QString::fromLatin1(c.field);
        // The counter gives every case a name of its own, Доданий 1, Доданий 2 and so on, since
        // the types added by earlier cases stay in the database.
        const QString added = QStringLiteral("Доданий %1").arg(++n);
        std::unique_ptr<sales::TSalesDocForm> form = c.open();
        data::MemDataSet* header = form->Header();
        // "..." works while the document holds a value of the category.
        header->setValue(field, firstType(category));
        TRyDBComboTreeView* box = nullptr;
        // The box is found by what it is bound to, column and header together, and not by its
        // object name. If nothing matches, box stays null and the check after the loop ends the
        // test.
        for (auto* combo : form->findChildren<TRyDBComboTreeView*>())
            if (combo->DataField() == field && combo->DataSource() == header) box = combo;
        ASSERT_TRUE(box);
        EXPECT_FALSE(names(*box).contains(added));

        // The list of the category opens; the user adds a type there and closes it.
        QString listed;
        // The same runner serves two nested windows. The action first opens the list of types,
        // whose NewTypeAction opens the edit form, and that comes back here and is handled by the
        // first branch. Once it is saved, control returns to the list's branch, which closes the
        // list.
        core::setModalRunner([&](QDialog& dialog) {
            if (auto* edit = dynamic_cast<TTypeEditForm*>(&dialog)) {
                testsupport::retypeText(edit->findChild<TDBEdit*>(QStringLiteral("SNameDBEdit")), added);
                edit->SaveBtnClick();
                return edit->result();
            }
            auto* list = dynamic_cast<TListTypeForm*>(&dialog);
            if (!list) {
                ADD_FAILURE() << "unexpected window " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            listed = list->windowTitle();
            TD1::ExecuteAction(list->NewTypeAction);
            return int(QDialog::Accepted);
        });
        QAction* dots = form->findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_TRUE(dots);
        ASSERT_TRUE(TD1::ExecuteAction(dots));
        // The runner refers to variables of this pass of the loop, so it is removed before they go
        // out of scope.
        core::setModalRunner({});
        EXPECT_FALSE(listed.isEmpty()) << "the list of the category did not open";
        // The new type's key is read from the table, so the last checks compare the header with
        // what was really stored.
        const int key = value(QStringLiteral("SELECT TP_KEY_ID FROM TYPES WHERE TP_CATEGORY=:P1 AND TP_SNAME=:P2"),
                              {category, added})
                            .toInt();
        ASSERT_NE(key, 0);

        // Offered by the box of the editor still open, and chosen there.
        EXPECT_TRUE(names(*box).contains(added)) << names(*box).join(u',').toStdString();
        // The choice is made the way a user makes it: open the box, mark the item, close with
        // acceptance. Only then is the header expected to hold the key and the box to show the
        // name.
        box->DropDown();
        for (QTreeWidgetItemIterator it(box->GetTreeView()); *it; ++it)
            if ((*it)->text(0).trimmed() == added) {
                box->GetTreeView()->setCurrentItem(*it);
                (*it)->setSelected(true);
            }
        box->CloseUp(true);
        EXPECT_EQ(header->asInteger(field), key);
        EXPECT_EQ(box->text().trimmed(), added);
        form->hide();
    }
}
