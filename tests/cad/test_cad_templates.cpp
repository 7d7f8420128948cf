// The editor of a period's CAD templates for stands and islands and of their attributes,
// over a real database.
#include "DirectoryFixture.h"

#include "cad/editor/CadTemplateForm.h"
#include "cad/editor/CadUtils.h"
#include "cad/editor/Registration.h"
#include "core/controls/DBControls.h"
#include "core/settings/Rights.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

// Tests seed period 1 with rows, open the form through open() and then drive it by its record, its
// actions or its widgets. Setting a field on Record() is enough to make the form react, so several
// tests change the record directly instead of clicking. The results are read from the form, from
// the recorded messages and from the tables.
class CadTemplateTest : public testsupport::DirectoryTest {
protected:
    // GoogleTest builds a new fixture for each test, so this runs before each of them and
    // RegisterCadEditor has to bear being called repeatedly in one process. The base goes first,
    // so the editor is registered in an environment that is already set up.
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadEditor();
    }
    // A plan of the period whose drawing has the given layers besides "0".
    void addPlan(int key, const QString& name, const QStringList& layers)
    {
        // The row stores the file's bytes in CL_FILE, so the drawing is saved to disk and read
        // back instead of being passed as an object. The form's layer box is later checked against
        // the layers made here.
        auto d = cad::DxfDrawing::CreateNew();
        for (const QString& layer : layers) d->EnsureLayer(layer);
        const QString path = dir.filePath(name + QStringLiteral(".dxf"));
        d->Save(path);
        QFile f(path);
        // A fatal assertion needs a function returning void and ends only this helper. The calling
        // test would go on without the plan's row.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        insert(QStringLiteral("CAD_LAYOUT"),
               {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME"),
                QStringLiteral("CL_FILENAME"), QStringLiteral("CL_FILE")},
               {key, 1, name, name + QStringLiteral(".dxf"), f.readAll()});
    }
    void addStyle(int key, const QString& name)
    {
        // The styles differ only in key and name, so a test that expects one of them as the
        // default is testing the order of keys against the order of names.
        insert(QStringLiteral("CAD_FONT"),
               {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME"),
                QStringLiteral("CF_FONTNAME"), QStringLiteral("CF_STYLENAME"), QStringLiteral("CF_WIDTH")},
               {key, 1, name, QStringLiteral("Arial"), QStringLiteral("Regular"), 1.0});
    }
    std::unique_ptr<cad::TCadTemplateForm> open(int key)
    {
        auto form = std::make_unique<cad::TCadTemplateForm>();
        // Key 0 stands for a new template, which gets its defaults for period 1 after the form has
        // been opened. Plans and styles that should influence those defaults must be inserted
        // before this call.
        form->OpenTemplate(nullptr, key, settings);
        if (key == 0) form->InitNewTemplate(1);
        // The form has to be shown, because a test later checks with isVisible() that a refused
        // save left it open.
        form->show();
        return form;
    }
    static QStringList items(QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
    static QStringList items(QComboBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // A member, so the folder outlives each addPlan call and several plans of one test can lie
    // side by side under their own names.
    testsupport::TempDir dir;
};

// Follows a new template from its defaults through saving to the stored row, then shows that the
// default plan depends on there being exactly one.
TEST_F(CadTemplateTest, ANewTemplateGetsThePeriodsOnlyPlanItsFirstStyleAndTheFirmNameAsMText)
{
    addPlan(3, QStringLiteral("Зал 1"), {QStringLiteral("STANDS")});
    // The names run against the keys: style 7 sorts last and style 8 first in the alphabet.
    // Expecting 8 below therefore proves that the default is the first style by name, not by key.
    addStyle(7, QStringLiteral("Я останній"));
    addStyle(8, QStringLiteral("Алфавітно перший"));
    auto form = open(0);
    data::MemDataSet* r = form->Record();
    EXPECT_EQ(r->asInteger(QStringLiteral("CT_LAYOUT_ID")), 3);
    EXPECT_EQ(r->asInteger(QStringLiteral("CT_MTEXT_STYLE")), 8);
    EXPECT_EQ(r->asInteger(QStringLiteral("CT_ATT_STYLE")), 8);
    EXPECT_EQ(r->asInteger(QStringLiteral("CT_KIND")), 1);
    EXPECT_EQ(r->asInteger(QStringLiteral("CT_MTEXT_ADD")), -1);
    // The default text is a placeholder wrapped in underscores, not the firm's name itself. It is
    // asserted to be non-empty because an empty one would equal an empty CT_MTEXT_VALUE and the
    // comparison would prove nothing.
    const QString firmName = TD1::VariableByColumn(QStringLiteral("F_RNAME"), true);
    ASSERT_FALSE(firmName.isEmpty());
    EXPECT_TRUE(firmName.startsWith(u'_') && firmName.endsWith(u'_'));
    EXPECT_EQ(r->asString(QStringLiteral("CT_MTEXT_VALUE")), firmName);
    EXPECT_TRUE(items(form->MTextFieldList()).contains(firmName));
    EXPECT_TRUE(items(form->LayerBox()).contains(QStringLiteral("STANDS")));
    EXPECT_TRUE(form->Action("ClearLayoutAction")->isEnabled());

    // The name is typed into the bound widget, so the save also depends on the typed text reaching
    // the record.
    testsupport::retypeText(form->findChild<TDBEdit*>(QStringLiteral("SnameDBEdit")), QStringLiteral("Стенд звичайний"));
    form->Action("SaveCadTemplateAction")->trigger();
    // A refused save explains itself in a message, so the recorded messages are printed if the
    // result is not Accepted.
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    // In SQL a null operand makes the whole concatenation null, so one unset column would spoil
    // the entire string. The expected value reads: plan 3, kind 1, style 8, add flag -1, period 1.
    EXPECT_EQ(value(QStringLiteral("SELECT CT_LAYOUT_ID||'/'||CT_KIND||'/'||CT_MTEXT_STYLE||'/'||CT_MTEXT_ADD||'/'||"
                                   "CT_PERIOD_ID FROM CAD_TEMPLATE WHERE CT_SNAME='Стенд звичайний'"))
                  .toString(),
              QStringLiteral("3/1/8/-1/1"));

    // With two plans no plan is the default.
    addPlan(4, QStringLiteral("Зал 2"), {});
    // The first form keeps the defaults it was opened with; a second one is needed to see the
    // choice made with two plans present.
    auto second = open(0);
    EXPECT_TRUE(second->Record()->isNull(QStringLiteral("CT_LAYOUT_ID")));
    EXPECT_FALSE(second->Action("ClearLayoutAction")->isEnabled());
}

// Kind 1 offers the placeholders for stands, the firm's name among them, and kind 2 those for
// islands. A text written for one kind is not carried over to the other.
TEST_F(CadTemplateTest, SwitchingTheKindClearsTheMTextAndListsOnlyIslandPlaceholders)
{
    auto form = open(0);
    const QString firmName = TD1::VariableByColumn(QStringLiteral("F_RNAME"), true);
    auto* kind = form->findChild<TDBRadioGroup*>(QStringLiteral("KindRG"));
    ASSERT_TRUE(kind);
    form->Record()->setValue(QStringLiteral("CT_KIND"), QStringLiteral("2"));
    EXPECT_TRUE(form->Record()->asString(QStringLiteral("CT_MTEXT_VALUE")).isEmpty());
    QStringList island;
    // The expected list comes from the same lister over the four island tables, so the comparison
    // covers order as well as content and needs no fixed names here.
    TD1::ListTemplateVariables({QStringLiteral("CAD_ISLAND"), QStringLiteral("CAD_TEMPLATE"), QStringLiteral("CAD_LAYOUT"),
                                QStringLiteral("CAD_HATCH")},
                               island);
    // Two empty lists would compare equal, and first() below needs an element.
    ASSERT_FALSE(island.isEmpty());
    EXPECT_EQ(items(form->MTextFieldList()), island);
    EXPECT_FALSE(items(form->MTextFieldList()).contains(firmName));
    // The first switch left the text empty. Without a new value here, the check after switching
    // back would pass even if nothing were cleared.
    form->Record()->setValue(QStringLiteral("CT_MTEXT_VALUE"), island.first());
    form->Record()->setValue(QStringLiteral("CT_KIND"), QStringLiteral("1"));
    EXPECT_TRUE(form->Record()->asString(QStringLiteral("CT_MTEXT_VALUE")).isEmpty());
    EXPECT_TRUE(items(form->MTextFieldList()).contains(firmName));
}

TEST_F(CadTemplateTest, AnotherDefaultPlanAddsItsLayersToThoseOfThePlanBefore)
{
    addPlan(3, QStringLiteral("Зал 1"), {QStringLiteral("STANDS")});
    addPlan(4, QStringLiteral("Зал 2"), {QStringLiteral("ISLANDS"), QStringLiteral("TEXT")});
    // With two plans the new template starts without one, so setting plan 3 is a real change of
    // the field and loads that plan's layers.
    auto form = open(0);
    form->Record()->setValue(QStringLiteral("CT_LAYOUT_ID"), 3);
    EXPECT_TRUE(items(form->LayerBox()).contains(QStringLiteral("STANDS")));
    EXPECT_FALSE(items(form->LayerBox()).contains(QStringLiteral("ISLANDS")));
    // The box gathers layers instead of replacing them: 0 and STANDS from plan 3, then ISLANDS and
    // TEXT from plan 4. Layer 0 exists in both drawings and must still be listed once.
    form->Record()->setValue(QStringLiteral("CT_LAYOUT_ID"), 4);
    const QStringList layers = items(form->LayerBox());
    for (const char* layer : {"STANDS", "ISLANDS", "TEXT", "0"}) EXPECT_TRUE(layers.contains(QLatin1String(layer))) << layer;
    EXPECT_EQ(layers.count(QStringLiteral("0")), 1);
    form->Action("ClearLayoutAction")->trigger();
    EXPECT_TRUE(form->Record()->isNull(QStringLiteral("CT_LAYOUT_ID")));
}

TEST_F(CadTemplateTest, ColourPanelsWriteTheirCaptionInWhiteOnDarkColoursAndBlackOnLightOnes)
{
    auto form = open(0);
    // Colours are integers with red in the lowest byte: 128 is 0x000080, a dark red, and 0xFF0000
    // is pure blue. Blue counts as light here and gets a black caption, so a change of the
    // brightness rule would show in the third case.
    const struct {
        int color;
        QColor caption;
        QColor background;
    } cases[] = {{0xFFFFFF, Qt::black, Qt::white}, {128, Qt::white, QColor(128, 0, 0)}, {0xFF0000, Qt::black, Qt::blue}};
    for (const auto& c : cases) {
        form->Record()->setValue(QStringLiteral("CT_RECT_COLOR"), c.color);
        QLabel* panel = form->ColorPanel(QStringLiteral("CT_RECT_COLOR"));
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->palette().color(QPalette::WindowText), c.caption) << c.color;
        EXPECT_EQ(panel->palette().color(QPalette::Window), c.background) << c.color;
    }
}

TEST_F(CadTemplateTest, ACopiedTemplateSavedUnchangedIsANewRowWithNewAttributeRows)
{
    insert(QStringLiteral("CAD_TEMPLATE"),
           {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_KIND")},
           {5, 1, QStringLiteral("Острівний"), 2});
    // Gives template 5 the attributes 11 to 13, from TAG1=_N1_ to TAG3=_N3_.
    for (int i = 1; i <= 3; ++i)
        insert(QStringLiteral("CAD_ATT"),
               {QStringLiteral("CA_KEY_ID"), QStringLiteral("CA_TEMPLATE_ID"), QStringLiteral("CA_TAG"),
                QStringLiteral("CA_VALUE")},
               {10 + i, 5, QStringLiteral("TAG%1").arg(i), QStringLiteral("_N%1_").arg(i)});
    // As the period settings' "Копія" does: the keys of every row emptied.
    auto form = open(5);
    // A null key is what turns the loaded rows into new ones on saving. CA_TEMPLATE_ID is left at
    // 5 in the attribute rows, so the save itself has to point them at the new template's key.
    TD1::SetFieldsOnAllRows(*form->Record(), {QStringLiteral("CT_KEY_ID")}, {QVariant()});
    TD1::SetFieldsOnAllRows(*form->AttribDS(), {QStringLiteral("CA_KEY_ID")}, {QVariant()});
    auto* templateForm = form.get();
    // The row was inserted without a text, and opening an existing template does not run
    // InitNewTemplate, so no default placeholder appears.
    EXPECT_EQ(templateForm->Record()->asString(QStringLiteral("CT_MTEXT_VALUE")), QString());
    ASSERT_TRUE(templateForm->SaveTemplate()) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("CAD_TEMPLATE")), 2);
    EXPECT_EQ(count(QStringLiteral("CAD_ATT"), QStringLiteral("CA_TEMPLATE_ID=5")), 3);
    // The inner query sorts before LIST joins the rows, which fixes the order of the string. A
    // copied row with a null CA_TEMPLATE_ID would fail the <>5 condition too, so the result also
    // proves that each copy got a template.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(CA_TAG||'='||CA_VALUE, ',') FROM (SELECT CA_TAG, CA_VALUE FROM CAD_ATT "
                                   "WHERE CA_TEMPLATE_ID<>5 ORDER BY CA_TAG)"))
                  .toString(),
              QStringLiteral("TAG1=_N1_,TAG2=_N2_,TAG3=_N3_"));
    EXPECT_EQ(value(QStringLiteral("SELECT CT_SNAME||'/'||CT_KIND FROM CAD_TEMPLATE WHERE CT_KEY_ID<>5")).toString(),
              QStringLiteral("Острівний/2"));
}

TEST_F(CadTemplateTest, AnAttributeNeedsItsTagThenItsValueAndARefusedTemplateStaysOpen)
{
    // An existing row makes the later count meaningful: it must still be 1 after the refused save.
    insert(QStringLiteral("CAD_TEMPLATE"),
           {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_KIND")},
           {5, 1, QStringLiteral("Стенд"), 1});
    auto form = open(0);
    // The attribute form edits the current row of the template form's data set, so the row is
    // appended before OpenAttrib and posted by the caller once SaveAttrib has agreed.
    form->AttribDS()->append();
    cad::TCadAttribForm attrib(form.get());
    attrib.OpenAttrib(form->AttribDS(), settings);
    attrib.show();
    // The checks run in order and stop at the first failure, moving the focus to the field to fill
    // in: the tag first and, once that is typed, the value.
    EXPECT_FALSE(attrib.SaveAttrib());
    EXPECT_EQ(attrib.focusWidget(), attrib.findChild<QWidget*>(QStringLiteral("TagDBEdit")));
    testsupport::typeText(attrib.findChild<TDBEdit*>(QStringLiteral("TagDBEdit")), QStringLiteral("NAME"));
    EXPECT_FALSE(attrib.SaveAttrib());
    EXPECT_EQ(attrib.focusWidget(), attrib.findChild<QWidget*>(QStringLiteral("ValueDBMemo")));
    EXPECT_TRUE(items(attrib.FieldList()).contains(TD1::VariableByColumn(QStringLiteral("F_RNAME"), true)));
    testsupport::typeText(attrib.findChild<TDBMemo*>(QStringLiteral("ValueDBMemo")), QStringLiteral("_X_"));
    EXPECT_TRUE(attrib.SaveAttrib());
    // Posting only completes the row in the form's data set; CAD_ATT is still empty when it is
    // counted below.
    form->AttribDS()->post();

    // Without the write right on CAD_TEMPLATE: the rights message, nothing written, the editor stays.
    const QString read = core::RightToken(QStringLiteral("CAD_TEMPLATE"), true);
    const QString att = core::RightToken(QStringLiteral("CAD_ATT"), true);
    // CAD_ATT is in all four lists and CAD_TEMPLATE is left out of the second and fourth, so the
    // refusal can only concern the template's table. The login changes while the form is open, so
    // the right has to be checked at the time of saving.
    loginWithRights({read + att, att, att + read, att});
    // The refused SaveAttrib calls may have left messages, and the check below compares the whole
    // list.
    messages->clear();
    form->Action("SaveCadTemplateAction")->trigger();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(count(QStringLiteral("CAD_TEMPLATE")), 1);
    EXPECT_EQ(count(QStringLiteral("CAD_ATT")), 0);
    // The refusal must not cost the user the attribute already entered.
    EXPECT_EQ(form->AttribDS()->asString(QStringLiteral("CA_TAG")), QStringLiteral("NAME"));
}

} // namespace
