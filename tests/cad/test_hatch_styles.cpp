// The built-in hatch patterns, the hatches built from them, and the editor of a period's
// CAD hatch styles over a real database.
#include "DirectoryFixture.h"

#include "cad/editor/CadHatchForm.h"
#include "cad/editor/HatchPatterns.h"
#include "cad/editor/Registration.h"
#include "core/controls/DBControls.h"
#include "core/settings/Rights.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/cad/DxfDrawing.h"
#include "platform/data/MemDataSet.h"
#include "support/DxfReadBack.h"
#include "support/TempDir.h"
#include "support/TestOutput.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QJsonArray>
#include <QListWidget>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using cad::THatchDef;

TEST(HatchPatternTest, TheTableHoldsThirtySixPatternsAndAnUnknownNameIsAnsi31)
{
    // The list starts with one entry of its own, so a result of 37 proves that ListHatchPatterns
    // appends its 36 names after what is already there instead of clearing the list. The extra
    // entry is then removed so that the indices below count from the first pattern.
    QStringList names{QStringLiteral("було")};
    cad::ListHatchPatterns(names);
    ASSERT_EQ(names.size(), 37);
    names.removeFirst();
    EXPECT_EQ(names.mid(0, 10), (QStringList{"ANSI31", "ANSI32", "ANSI33", "ANSI34", "ANSI35", "ANSI36", "ANSI37",
                                             "ANSI38", "BOX", "BRASS"}));
    // With 36 names left, mid(33) is the last three, so this pins the end of the table just as the
    // check above pins its first ten.
    EXPECT_EQ(names.mid(33), (QStringList{"STEEL", "SWAMP", "TRIANG"}));
    const struct {
        const char* asked;
        const char* name;
        int lines;
    } cases[] = {{"ansi31", "ANSI31", 1}, {"NONE", "ANSI31", 1}, {"", "ANSI31", 1}, {"ESCHER", "ESCHER", 21},
                 {"BRICK", "BRICK", 3}, {"MUDST", "MUDST", 1}};
    // The lookup ignores case, and both an unknown name and an empty one come back as ANSI31. The
    // returned Name is the table's spelling, not the one asked for.
    for (const auto& c : cases) {
        THatchDef def;
        cad::FindHatchDef(QString::fromLatin1(c.asked), def);
        EXPECT_EQ(def.Name, QString::fromLatin1(c.name)) << c.asked;
        EXPECT_EQ(def.LineCount, c.lines) << c.asked;
    }
    THatchDef mudst;
    cad::FindHatchDef(QStringLiteral("MUDST"), mudst);
    EXPECT_EQ(mudst.Lines[0].DashCount, 6);
    // The exact comparison holds because 0.25 has an exact binary form. In a hatch pattern a
    // negative dash length is a gap.
    EXPECT_EQ(mudst.Lines[0].Dashes[5], -0.25);
    EXPECT_EQ(mudst.BrushStyle, 2);
}

TEST(HatchPatternTest, PreviewDrawsThePatternOverARectangleOfTheCellsProportion)
{
    // The height comes first and the width second. A cell 150 high and 273 wide has a ratio of
    // 1.82 and gets a 2 by 1 box, so the proportion is approximated by small whole numbers, while
    // 100 by 150 reduces exactly to 2 by 3.
    EXPECT_EQ(cad::HatchPreviewBox(150, 273), QRectF(0, 0, 2, 1));
    EXPECT_EQ(cad::HatchPreviewBox(150, 100), QRectF(0, 0, 2, 3));
    // QImage takes the width first, the reverse of the order the preview functions use.
    QImage image(273, 150, QImage::Format_RGB32);
    // Red serves as a marker: any pixel still pure red after drawing was not covered by the
    // preview.
    image.fill(Qt::red);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&image);
        p.drawPicture(0, 0, cad::DrawHatchPreview(QStringLiteral("ANSI31"), 150, 273, 0xFFFFFF));
    }
    // Background, pattern lines, nothing left of the red.
    int black = 0, red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The threshold of 80 also accepts line pixels that are not fully black. The red
            // marker and the white background both have a red channel of 255, so neither is
            // counted.
            if (qRed(c) < 80 && qGreen(c) < 80) ++black;
            if (c == qRgb(255, 0, 0)) ++red;
        }
    EXPECT_GT(black, 500);
    EXPECT_EQ(red, 0);
}

TEST(HatchPatternTest, BuiltHatchCarriesThePatternTurnedAndScaled)
{
    auto drawing = cad::DxfDrawing::CreateNew();
    // The outline is closed by repeating its first point at the end.
    const QList<QPointF> square{{0, 0}, {10000, 0}, {10000, 6000}, {0, 6000}, {0, 0}};
    drawing->AddEntity(cad::BuildHatch(*drawing, QStringLiteral("BRICK"), square, 30, 500), drawing->ModelSpace());
    // Angle and scale are left to their defaults here; only the fallback to ANSI31 is checked for
    // this hatch, at the end of the test.
    drawing->AddEntity(cad::BuildHatch(*drawing, QStringLiteral("NONE"), square), drawing->ModelSpace());
    testsupport::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("hatch.dxf"));
    drawing->Save(path);
    testsupport::KeepTestOutput(path, QStringLiteral("cad/brick_hatch.dxf"));
    // The saved file is read back by ezdxf, an independent reader, so empty errors and fixes mean
    // that it accepted the drawing without repairing anything.
    const QJsonObject read = testsupport::ReadDrawingWithEzdxf(path);
    EXPECT_EQ(read.value(QStringLiteral("errors")).toArray(), QJsonArray());
    EXPECT_EQ(read.value(QStringLiteral("fixes")).toArray(), QJsonArray());
    const QJsonArray hatches = read.value(QStringLiteral("hatches")).toArray();
    ASSERT_EQ(hatches.size(), 2);
    // Each hatch is read back as an array of name, scale, angle and pattern lines, in that order.
    const QJsonArray brick = hatches.at(0).toArray();
    EXPECT_EQ(brick.at(0).toString(), QStringLiteral("BRICK"));
    EXPECT_EQ(brick.at(1).toDouble(), 500);
    EXPECT_EQ(brick.at(2).toDouble(), 30);
    THatchDef def;
    cad::FindHatchDef(QStringLiteral("BRICK"), def);
    const QJsonArray lines = brick.at(3).toArray();
    ASSERT_EQ(lines.size(), def.LineCount);
    // The same 30 degrees that were passed to BuildHatch, in radians for the rotation below.
    const double a = M_PI / 6, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < def.LineCount; ++i) {
        const auto& l = def.Lines[i];
        const QJsonArray got = lines.at(i).toArray();
        EXPECT_NEAR(got.at(0).toDouble(), l.Angle + 30, 1e-6) << i;
        // Base points and offsets are rotated by the hatch angle, then multiplied by the scale. A
        // point (0, 0.25) would become x = -0.25 * 0.5 * 500 = -62.5 and y = 0.25 * 0.866 * 500 =
        // 108.25. The line's own angle takes no part, since it is only increased by 30 above.
        EXPECT_NEAR(got.at(1).toDouble(), (l.Base[0] * c - l.Base[1] * s) * 500, 1e-4) << i;
        EXPECT_NEAR(got.at(2).toDouble(), (l.Base[0] * s + l.Base[1] * c) * 500, 1e-4) << i;
        EXPECT_NEAR(got.at(3).toDouble(), (l.Offset[0] * c - l.Offset[1] * s) * 500, 1e-4) << i;
        EXPECT_NEAR(got.at(4).toDouble(), (l.Offset[0] * s + l.Offset[1] * c) * 500, 1e-4) << i;
        const QJsonArray dashes = got.at(5).toArray();
        ASSERT_EQ(dashes.size(), l.DashCount) << i;
        // Dashes are lengths along the line, so they are scaled but not rotated, and gaps keep
        // their negative sign.
        for (int k = 0; k < l.DashCount; ++k) EXPECT_NEAR(dashes.at(k).toDouble(), l.Dashes[k] * 500, 1e-4);
    }
    EXPECT_EQ(hatches.at(1).toArray().at(0).toString(), QStringLiteral("ANSI31"));
}

class HatchStyleTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadEditor();
    }
    int styles() { return count(QStringLiteral("CAD_HATCH")); }
    // Opens the form with key 0 and starts a new style in period 1. Nothing reaches CAD_HATCH
    // until a save succeeds. The form is shown because the tests check visibility and focus, and
    // the caller owns it.
    std::unique_ptr<cad::TCadHatchForm> newStyle()
    {
        auto form = std::make_unique<cad::TCadHatchForm>();
        form->OpenHatch(nullptr, 0, settings);
        form->InitNewHatch(1);
        form->show();
        return form;
    }
    // Finds a control by its object name and type; a renamed control gives null, which the tests
    // dereference directly.
    template <typename T> T* control(QWidget* form, const char* name) { return form->findChild<T*>(QLatin1String(name)); }
};

TEST_F(HatchStyleTest, ANewStyleIsAnsi31AtScale500ForStands)
{
    auto form = newStyle();
    data::MemDataSet* record = form->Record();
    EXPECT_EQ(record->asFloat(QStringLiteral("CH_PATTERN_SCALE")), 500.0);
    // Checked apart from the value, so that a stored zero angle is told from an empty field.
    EXPECT_FALSE(record->isNull(QStringLiteral("CH_PATTERN_ANGLE")));
    EXPECT_EQ(record->asFloat(QStringLiteral("CH_PATTERN_ANGLE")), 0.0);
    EXPECT_EQ(record->asInteger(QStringLiteral("CH_PERIOD_ID")), 1);
    EXPECT_EQ(record->asString(QStringLiteral("CH_PATTERN_NAME")), QStringLiteral("ANSI31"));
    EXPECT_EQ(control<TDBRadioGroup>(form.get(), "KindRG")->Value(), QStringLiteral("1"));
    ASSERT_TRUE(form->PatternList()->currentItem());
    EXPECT_EQ(form->PatternList()->currentItem()->text(), QStringLiteral("ANSI31"));
    // The form offers the whole pattern table, the same 36 names that the first test counts.
    EXPECT_EQ(form->PatternList()->count(), 36);
    EXPECT_TRUE(form->SaveHatchAction()->isEnabled());
    EXPECT_EQ(form->PatternList()->sizeHintForRow(0), 150);
}

TEST_F(HatchStyleTest, ScaleZeroStopsAtItsFieldAndAngleZeroIsSaved)
{
    auto form = newStyle();
    testsupport::typeText(control<TDBEdit>(form.get(), "SnameDBEdit"), QStringLiteral("Цегла"));
    testsupport::retypeText(control<TDBEdit>(form.get(), "ScaleDBEdit"), QStringLiteral("0"));
    form->PatternList()->setCurrentRow(form->PatternList()->row(form->PatternList()->findItems(QStringLiteral("BRICK"), Qt::MatchExactly).first()));
    // Called directly to see the refusal as a return value; the later save goes through the
    // action, as a user's would.
    EXPECT_FALSE(form->SaveHatch());
    // focusWidget reports the form's focused child even when the window itself is not active.
    EXPECT_EQ(form->focusWidget(), control<TDBEdit>(form.get(), "ScaleDBEdit"));
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("У поле «Шкала (масштаб)» введено «0»: тут потрібне число, більше за нуль. Введене не "
                                        "прийнято, у полі залишилось попереднє значення.")});
    // Cleared so that the emptiness check after the second save speaks for that save alone.
    messages->clear();
    EXPECT_EQ(styles(), 0);
    // The comma is taken as the decimal separator: the row below holds 250.5.
    testsupport::retypeText(control<TDBEdit>(form.get(), "ScaleDBEdit"), QStringLiteral("250,5"));
    form->SaveHatchAction()->trigger();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(messages->texts().isEmpty()) << messages->texts().join(u'\n').toStdString();
    // One joined string checks five columns at once. In SQL a null in any of them would make the
    // whole result null, so this also proves that the zero angle was stored as a value. The
    // trailing zeros come from the database's own number formatting.
    EXPECT_EQ(value(QStringLiteral("SELECT CH_PATTERN_NAME||'/'||CH_PATTERN_SCALE||'/'||CH_PATTERN_ANGLE||'/'||CH_KIND||'/'||"
                                   "CH_PERIOD_ID FROM CAD_HATCH WHERE CH_SNAME='Цегла'"))
                  .toString(),
              QStringLiteral("BRICK/250.5000000000000/0.000000000000000/1/1"));
}

TEST_F(HatchStyleTest, RefusedSavesKeepTheEditorOpenWithTheUsersValues)
{
    // The row goes straight into the table under period 1, the period newStyle uses, so that the
    // same name typed in the editor collides with it.
    insert(QStringLiteral("CAD_HATCH"),
           {QStringLiteral("CH_KEY_ID"), QStringLiteral("CH_PERIOD_ID"), QStringLiteral("CH_SNAME"), QStringLiteral("CH_KIND"),
            QStringLiteral("CH_PATTERN_NAME"), QStringLiteral("CH_PATTERN_SCALE"), QStringLiteral("CH_PATTERN_ANGLE")},
           {5, 1, QStringLiteral("Сітка"), 1, QStringLiteral("NET"), 100.0, 0.0});
    // A name the period already has: the session's message, the editor stays with what was typed.
    auto form = newStyle();
    testsupport::typeText(control<TDBEdit>(form.get(), "SnameDBEdit"), QStringLiteral("Сітка"));
    // 45 differs from the default of 0, so finding it in the record after the refusal shows that
    // the typed value survived.
    testsupport::retypeText(control<TDBEdit>(form.get(), "AngleDBEdit"), QStringLiteral("45"));
    form->SaveHatchAction()->trigger();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(messages->texts(),
              QStringList{QStringLiteral("Вже існує запис із таким значенням \"Назва штриховки\"\r\nЗбереження неможливе!")});
    EXPECT_EQ(form->Record()->asFloat(QStringLiteral("CH_PATTERN_ANGLE")), 45.0);
    EXPECT_EQ(form->Record()->asString(QStringLiteral("CH_SNAME")), QStringLiteral("Сітка"));
    EXPECT_EQ(styles(), 1);

    // Without the write right on CAD_HATCH: the rights message, the editor stays.
    messages->clear();
    const QString read = core::RightToken(QStringLiteral("CAD_HATCH"), true);
    // The login changes before the second form is opened, and the message expected below names the
    // user it brings in.
    loginWithRights({read, QString(), read});
    auto second = newStyle();
    // This name is not in the table yet, so a duplicate cannot be the reason for the refusal.
    testsupport::typeText(control<TDBEdit>(second.get(), "SnameDBEdit"), QStringLiteral("Нова"));
    second->SaveHatchAction()->trigger();
    EXPECT_NE(second->result(), QDialog::Accepted);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(styles(), 1);
}

TEST_F(HatchStyleTest, TheEditorIsRegisteredByItsClassForTheTable)
{
    EXPECT_TRUE(framework::HasEditor(QStringLiteral("TCadHatchForm")));
    EXPECT_EQ(framework::EditorOfTable(QStringLiteral("CAD_HATCH")), QStringLiteral("TCadHatchForm"));
    // The period settings' list "Cad Штриховки" makes its new styles through the same editor.
    ASSERT_TRUE(framework::HasSetupEditor(QStringLiteral("TCadHatchForm")));
    std::unique_ptr<framework::SetupEditor> editor = framework::CreateSetupEditor(QStringLiteral("TCadHatchForm"), nullptr);
    ASSERT_NE(editor, nullptr);
    // The same sequence as in newStyle, but through the general interface: open with key 0 first,
    // then start the new record for period 1.
    editor->Open(nullptr, 0, settings);
    editor->InitNew(QString(), 1);
    // Stops here if there are no data sets, since first() on an empty list is not allowed.
    ASSERT_FALSE(editor->DataSets().isEmpty());
    EXPECT_EQ(editor->DataSets().first()->asString(QStringLiteral("CH_PATTERN_NAME")), QStringLiteral("ANSI31"));
    EXPECT_EQ(editor->DataSets().first()->asInteger(QStringLiteral("CH_PERIOD_ID")), 1);
}

} // namespace
