// The font list (installed fonts through fontconfig, SHX fonts of the program's "Fonts"
// folder) and the editor of a period's CAD text styles over a real database.
#include "DirectoryFixture.h"

#include "cad/editor/CadFontForm.h"
#include "cad/editor/CadTTF.h"
#include "cad/editor/Registration.h"
#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/data/MemDataSet.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPicture>
#include <gtest/gtest.h>

namespace {

// Exercises the text style editor and the font lookup functions against a database and a temporary
// program folder that holds one SHX file. Set-up writes that file, points the program folder at it
// and only then resets the font list, so the order of these steps matters. The tests open the form
// through open(), pick fonts with choose() as a user would, and save by the form's action or by
// SaveFont() directly. What was stored is read back from CAD_FONT by SQL, while what a refused
// save leaves behind is read from the form's record and from the row count.
class CadFontTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // The subfolder has to exist first: opening a file for writing creates the file but not
        // its folders, so without this the assertion below would fail.
        QDir(folder.path()).mkpath(QStringLiteral("Fonts"));
        QFile shx(folder.path() + QStringLiteral("/Fonts/romans.shx"));
        ASSERT_TRUE(shx.open(QIODevice::WriteOnly));
        // A header line and a closing 0x1A byte, with no shape data: the tests need the font to be
        // listed and stored by name, not drawn.
        shx.write("AutoCAD-86 shapes 1.0\r\n\x1a");
        shx.close();
        core::setProgramFolder(folder.path());
        // Comes after the folder change, so that the fonts are reset with the new folder already
        // in place.
        cad::ResetCadFonts();
        cad::RegisterCadEditor();
    }
    void TearDown() override
    {
        // The program folder outlives a single test, so it is cleared here, while the temporary
        // folder still exists; the member that owns that folder is destroyed after TearDown.
        core::setProgramFolder(QString());
        cad::ResetCadFonts();
        DirectoryTest::TearDown();
    }
    // Rows stored in CAD_FONT; a count that has not changed shows that a refused save wrote
    // nothing.
    int styles() { return count(QStringLiteral("CAD_FONT")); }
    // Key 0 makes a new style in period 1, where InitNewFont has to follow OpenFont; another key
    // loads the stored row. The form is shown without a modal loop, so a test can trigger its
    // actions and then read result().
    std::unique_ptr<cad::TCadFontForm> open(int key)
    {
        auto form = std::make_unique<cad::TCadFontForm>();
        form->OpenFont(nullptr, key, settings);
        if (key == 0) form->InitNewFont(1);
        form->show();
        return form;
    }
    // Returns void because ASSERT_GE needs it. A missing item ends only this helper, not the test
    // that called it.
    static void choose(QComboBox* combo, const QString& text)
    {
        const int at = combo->findText(text, Qt::MatchExactly);
        ASSERT_GE(at, 0) << text.toStdString();
        combo->setCurrentIndex(at);
        // Qt emits activated only when a user picks an item, not when the index is set by code, so
        // it is emitted by hand for handlers connected to that signal.
        combo->activated(at);
    }
    // Both the object name and the type must match; otherwise the result is null.
    template <typename T> T* control(QWidget* form, const char* name) { return form->findChild<T*>(QLatin1String(name)); }
    testsupport::TempDir folder;
};

TEST_F(CadFontTest, AnShxFontIsListedWithARedLabelAndItsOneStyleAndIsStoredByItsFile)
{
    auto form = open(0);
    QComboBox* family = form->FamilyCombo();
    const int at = family->findText(QStringLiteral("romans.shx"), Qt::MatchExactly);
    ASSERT_GE(at, 0);
    // The item's data holds the kind of the font: 5 for an SHX file, the same number that
    // ListCadFontFamilies reports for it.
    EXPECT_EQ(family->itemData(at).toInt(), 5);

    // The item as the drop-down draws it: the kind's label in red at its left.
    QStyleOptionViewItem option;
    option.initFrom(family->view());
    option.rect = QRect(0, 0, 200, family->view()->itemDelegate()->sizeHint(option, family->model()->index(at, 0)).height());
    // A selected or focused row may be painted in highlight colours, which would disturb the count
    // of red pixels.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // Paints one row on a white image and counts clearly red pixels in its left 30 columns. White
    // (255, 255, 255) fails the green and blue limits and black text fails the red one, so only a
    // red mark such as (255, 0, 0) counts.
    const auto reds = [&](int row) {
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        family->view()->itemDelegate()->paint(&p, option, family->model()->index(row, 0));
        p.end();
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 30; ++x) {
                const QRgb c = image.pixel(x, y);
                if (qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80) ++red;
            }
        return red;
    };
    // The limit is low because the exact number of pixels depends on how the label's text is
    // rendered. Arial's zero shows that the red belongs to the SHX kind and not to the rows in
    // general.
    EXPECT_GT(reds(at), 5);
    EXPECT_EQ(reds(family->findText(QStringLiteral("Arial"), Qt::MatchExactly)), 0);

    choose(family, QStringLiteral("romans.shx"));
    QStringList styleItems;
    for (int i = 0; i < form->StyleCombo()->count(); ++i) styleItems << form->StyleCombo()->itemText(i);
    // The whole list is compared, so an extra style fails the test as well as a missing one.
    EXPECT_EQ(styleItems, QStringList{QStringLiteral("Default")});
    testsupport::retypeText(control<TDBEdit>(form.get(), "SnameDBEdit"), QStringLiteral("Креслення"));
    form->SaveFontAction()->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    // In standard SQL one null operand makes the whole concatenation null, so this comparison also
    // shows that all five columns are filled.
    EXPECT_EQ(value(QStringLiteral("SELECT CF_FONTNAME||'/'||CF_STYLENAME||'/'||CF_FILENAME||'/'||CF_BOLD||'/'||CF_ITALIC "
                                   "FROM CAD_FONT WHERE CF_SNAME='Креслення'"))
                  .toString(),
              QStringLiteral("romans.shx/Default/romans.shx/0/0"));
}

TEST_F(CadFontTest, ArialIsListedWithItsFileAndTheWindowsRegularStyleIsItsRegularFace)
{
    QStringList families;
    QList<int> kinds;
    // Asks for kinds 1 and 5 together. The kinds come back parallel to the families, so an index
    // found in one list is valid in the other.
    cad::ListCadFontFamilies(families, {1, 5}, &kinds);
    const int arial = families.indexOf(QStringLiteral("Arial"));
    ASSERT_GE(arial, 0);
    EXPECT_EQ(kinds.at(arial), 1);
    EXPECT_EQ(kinds.at(families.indexOf(QStringLiteral("romans.shx"))), 5);
    cad::TFontRecord font;
    // "Обычный" is the Russian Windows name of the regular style; the lookup has to match it to a
    // face that is neither bold nor italic, whatever name the installed font gives that face.
    ASSERT_TRUE(cad::FindCadFont(QStringLiteral("Arial"), QStringLiteral("Обычный"), font));
    EXPECT_TRUE(font.FileName.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive)) << font.FileName.toStdString();
    EXPECT_FALSE(font.Bold);
    EXPECT_FALSE(font.Italic);
    ASSERT_TRUE(cad::FindCadFont(QStringLiteral("Arial"), QStringLiteral("Bold Italic"), font));
    EXPECT_TRUE(font.Bold && font.Italic);
    // A marker value is set beforehand: a failed lookup must return false and also leave the
    // caller's record as it was.
    cad::TFontRecord untouched;
    untouched.FileName = QStringLiteral("було");
    EXPECT_FALSE(cad::FindCadFont(QStringLiteral("Немає такого"), QStringLiteral("Обычный"), untouched));
    EXPECT_EQ(untouched.FileName, QStringLiteral("було"));
}

TEST_F(CadFontTest, ANewStyleIsSavedOnlyAfterAFamilyIsPicked)
{
    auto form = open(0);
    data::MemDataSet* record = form->Record();
    EXPECT_EQ(record->asString(QStringLiteral("CF_SNAME")), QStringLiteral("Стиль 1"));
    EXPECT_EQ(record->asString(QStringLiteral("CF_FONTNAME")), QStringLiteral("Arial"));
    EXPECT_EQ(record->asFloat(QStringLiteral("CF_HEIGHT")), 1000.0);
    // The record already names Arial, yet the list shows no selection. The save goes by the
    // selection, so the default family does not count as picked.
    EXPECT_EQ(form->FamilyCombo()->currentIndex(), -1);
    EXPECT_FALSE(form->SampleImage()->picture().isNull());
    EXPECT_TRUE(form->SaveFontAction()->isEnabled());

    // The action is enabled, but the save itself refuses, moves the focus to the family list and
    // writes no row.
    EXPECT_FALSE(form->SaveFont());
    EXPECT_EQ(form->focusWidget(), form->FamilyCombo());
    EXPECT_EQ(styles(), 0);

    choose(form->FamilyCombo(), QStringLiteral("Arial"));
    QStringList arialStyles;
    cad::ListCadFontStyles(QStringLiteral("Arial"), arialStyles);
    ASSERT_FALSE(arialStyles.isEmpty());
    // Picking a family refills the style list and selects its first style, in the order
    // ListCadFontStyles gives.
    EXPECT_EQ(form->StyleCombo()->currentText(), arialStyles.first());
    choose(form->StyleCombo(), QStringLiteral("Regular"));
    form->SaveFontAction()->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CF_FONTNAME||'/'||CF_STYLENAME||'/'||CF_BOLD||'/'||CF_WIDTH||'/'||CF_PERIOD_ID "
                                   "FROM CAD_FONT WHERE CF_SNAME='Стиль 1'"))
                  .toString(),
              QStringLiteral("Arial/Regular/0/1.000000000000000/1"));
    // Only checked for being filled, as the file's name depends on the fonts of the machine. The
    // query needs no condition because this is the table's single row.
    EXPECT_FALSE(value(QStringLiteral("SELECT CF_FILENAME FROM CAD_FONT")).toString().isEmpty());
}

TEST_F(CadFontTest, AWidthOfZeroStopsTheSaveWhileHeightAndAngleZeroAreValues)
{
    auto form = open(0);
    choose(form->FamilyCombo(), QStringLiteral("romans.shx"));
    auto* width = control<TDBComboBox>(form.get(), "FontWidthCB");
    auto* height = control<TDBComboBox>(form.get(), "RowHeightCB");
    auto* angle = control<TDBComboBox>(form.get(), "FontObliqueAngleCB");
    ASSERT_TRUE(width && height && angle);
    EXPECT_EQ(width->count(), 20);
    EXPECT_EQ(height->count(), 36);
    EXPECT_EQ(angle->count(), 7);
    // The expected texts go through the same formatting function with the same mask, so the check
    // does not depend on the decimal separator. The presets run from 0.1 for the width up to 9000
    // for the height.
    EXPECT_EQ(width->itemText(0), core::FormatFloat(QStringLiteral("0.00"), 0.1));
    EXPECT_EQ(height->itemText(35), core::FormatFloat(QStringLiteral("0.00"), 9000));
    testsupport::retypeText(width->lineEdit(), QStringLiteral("0"));
    testsupport::retypeText(height->lineEdit(), QStringLiteral("0"));
    testsupport::retypeText(angle->lineEdit(), QStringLiteral("0"));
    // All three fields hold zero, but the focus lands on the width, the one for which zero is
    // refused.
    EXPECT_FALSE(form->SaveFont());
    EXPECT_EQ(form->focusWidget(), width);
    EXPECT_EQ(styles(), 0);
    testsupport::retypeText(width->lineEdit(), QStringLiteral("0,8"));
    form->SaveFontAction()->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted) << messages->texts().join(u'\n').toStdString();
    // The typed "0,8" arrives as 0.8. Height and angle are stored as real zeros: a null in either
    // would have made the whole text null.
    EXPECT_EQ(value(QStringLiteral("SELECT CF_WIDTH||'/'||CF_HEIGHT||'/'||CF_OBLIQUEANGLE FROM CAD_FONT")).toString(),
              QStringLiteral("0.8000000000000000/0.000000000000000/0.000000000000000"));
}

TEST_F(CadFontTest, AFamilyThatIsNotInstalledShowsNoSelectionAndKeepsTheStoredRow)
{
    insert(QStringLiteral("CAD_FONT"),
           {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME"),
            QStringLiteral("CF_FONTNAME"), QStringLiteral("CF_STYLENAME"), QStringLiteral("CF_FILENAME"),
            QStringLiteral("CF_WIDTH"), QStringLiteral("CF_HEIGHT"), QStringLiteral("CF_OBLIQUEANGLE")},
           {4, 1, QStringLiteral("Старий"), QStringLiteral("Гельветика Нова"), QStringLiteral("Обычный"),
            QStringLiteral("helvnova.ttf"), 1.0, 500.0, 0.0});
    auto form = open(4);
    EXPECT_EQ(form->FamilyCombo()->currentIndex(), -1);
    EXPECT_EQ(form->StyleCombo()->currentIndex(), -1);
    // The lists cannot show the family, but the record must keep the stored names; otherwise
    // merely opening such a style would lose them.
    EXPECT_EQ(form->Record()->asString(QStringLiteral("CF_FONTNAME")), QStringLiteral("Гельветика Нова"));
    EXPECT_EQ(form->Record()->asString(QStringLiteral("CF_FILENAME")), QStringLiteral("helvnova.ttf"));
    EXPECT_FALSE(form->SaveFont());
    EXPECT_EQ(form->focusWidget(), form->FamilyCombo());
    form->CancelFontAction()->trigger();
    EXPECT_EQ(value(QStringLiteral("SELECT CF_FONTNAME||'/'||CF_FILENAME FROM CAD_FONT WHERE CF_KEY_ID=4")).toString(),
              QStringLiteral("Гельветика Нова/helvnova.ttf"));

    // A stored Windows regular style of an installed family selects that family's regular face.
    insert(QStringLiteral("CAD_FONT"),
           {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME"),
            QStringLiteral("CF_FONTNAME"), QStringLiteral("CF_STYLENAME"), QStringLiteral("CF_WIDTH")},
           {5, 1, QStringLiteral("Звичайний"), QStringLiteral("Arial"), QStringLiteral("Обычный"), 1.0});
    auto second = open(5);
    EXPECT_EQ(second->FamilyCombo()->currentText(), QStringLiteral("Arial"));
    // The row stores "Обычный" while the list holds the font's own style names, so the editor has
    // to translate the stored name to "Regular" to select it.
    EXPECT_EQ(second->StyleCombo()->currentText(), QStringLiteral("Regular"));
}

TEST_F(CadFontTest, ARefusedSaveKeepsTheEditorOpenWithTheUsersValues)
{
    insert(QStringLiteral("CAD_FONT"),
           {QStringLiteral("CF_KEY_ID"), QStringLiteral("CF_PERIOD_ID"), QStringLiteral("CF_SNAME"),
            QStringLiteral("CF_FONTNAME"), QStringLiteral("CF_STYLENAME"), QStringLiteral("CF_WIDTH")},
           {5, 1, QStringLiteral("Заголовок"), QStringLiteral("Arial"), QStringLiteral("Regular"), 1.0});
    auto form = open(0);
    choose(form->FamilyCombo(), QStringLiteral("Arial"));
    // The name repeats that of the stored row, and both styles belong to period 1, so the save is
    // refused.
    testsupport::retypeText(control<TDBEdit>(form.get(), "SnameDBEdit"), QStringLiteral("Заголовок"));
    testsupport::retypeText(control<TDBComboBox>(form.get(), "FontWidthCB")->lineEdit(), QStringLiteral("1,5"));
    form->SaveFontAction()->trigger();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"Назва стилю\"\r\nЗбереження неможливе!")});
    // The width typed as "1,5" is still 1.5 in the record after the refusal, so the user can
    // change the name and save again without retyping.
    EXPECT_EQ(form->Record()->asFloat(QStringLiteral("CF_WIDTH")), 1.5);
    EXPECT_EQ(styles(), 1);
}

TEST_F(CadFontTest, TheEditorIsRegisteredForTheTableAndThePeriodSettings)
{
    EXPECT_TRUE(framework::HasEditor(QStringLiteral("TCadFontForm")));
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("CAD_FONT")), QStringLiteral("TCadFontForm"));
    ASSERT_TRUE(framework::HasSetupEditor(QStringLiteral("TCadFontForm")));
    auto editor = framework::CreateSetupEditor(QStringLiteral("TCadFontForm"), nullptr);
    ASSERT_NE(editor, nullptr);
    // Opening with key 0 comes before InitNew, the same order that open() uses with the form
    // itself.
    editor->Open(nullptr, 0, settings);
    editor->InitNew(QString(), 1);
    EXPECT_EQ(editor->DataSets().first()->asString(QStringLiteral("CF_STYLENAME")), QStringLiteral("Обычный"));
}

} // namespace
