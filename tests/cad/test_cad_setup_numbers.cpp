// The sizes, scales and steps of the CAD set-up editors keep their sign: a grid step, a
// width factor, a hatch's scale, a scheme's scale are above zero, a count of grid lines and a
// text height not below it. A minus sign typed into the field is refused as it is typed, a
// zero where the number is above zero as the field is left, naming the field as the editor
// shows it, the field keeping its value and the focus; one the record holds all the same is
// refused by the save, naming the field and the value, and nothing is written.
#include "CadEditorFixture.h"

#include "cad/automation/StandForms.h"
#include "cad/automation/StandLayoutForm.h"
#include "cad/automation/StandTemplateForm.h"
#include "cad/editor/CadFontForm.h"
#include "cad/editor/CadHatchForm.h"
#include "cad/editor/CadLayoutForm.h"
#include "cad/editor/Registration.h"
#include "core/controls/DBControls.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "platform/data/MemDataSet.h"
#include "platform/settings/CommonFolders.h"
#include "support/TempDir.h"
#include "support/UiDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct SignCase {
    const char* table;
    const char* control;     // object name of the field's control
    const char* field;
    const char* caption;     // as the editor shows the field
    const char* typed;       // refused at the field: a minus sign as it is typed, a zero as the field is left
    double stored;           // refused by the save
    const char* storedText;  // as the save names it
    bool positive;           // above zero; else not below it
};

const SignCase kCases[] = {
    {"CAD_LAYOUT", "GridStepDBComboBox", "CL_GRID_STEP", "Крок, мм", "-500", 0, "0", true},
    {"CAD_LAYOUT", "GridStepDBComboBox", "CL_GRID_STEP", "Крок, мм", "0", -500, "-500", true},
    {"CAD_LAYOUT", "GridMinorDBComboBox", "CL_GRID_MINOR", "Проміжних", "-1", -3, "-3", false},
    {"CAD_FONT", "FontWidthCB", "CF_WIDTH", "Коеф. ширини", "0", -0.5, "-0,5", true},
    {"CAD_FONT", "RowHeightCB", "CF_HEIGHT", "Висота тексту", "-100", -1, "-1", false},
    {"CAD_HATCH", "ScaleDBEdit", "CH_PATTERN_SCALE", "Шкала (масштаб)", "-2", -10, "-10", true},
    {"STAND_LAYOUT", "ScaleDBEdit", "SL_SCALE_VALUE", "Масштаб", "-100", 0, "0", true},
    {"STAND_LAYOUT", "DisplayDBEdit", "SL_DISPLAY_VALUE", "Екран", "0", -1, "-1", true},
    {"STAND_HATCH", "ScaleDBEdit", "HCH_PATTERN_SCALE", "Шкала (масштаб)", "0", -3, "-3", true},
    {"STAND_TEMPLATE", "MTextRowHeightDBEdit", "ST_MTEXT_ROW_HEIGHT", "Висота рядків", "-250", -1, "-1", false},
};

const QString kKept = QStringLiteral(" Введене не прийнято, у полі залишилось попереднє значення.");

class CadSetupNumbersTest : public testsupport::CadEditorTest {
protected:
    // A new record of the table's editor, shown.
    std::unique_ptr<directories::TDirectoryEditForm> open(const QString& table)
    {
        std::unique_ptr<directories::TDirectoryEditForm> form;
        if (table == QLatin1String("CAD_LAYOUT")) {
            auto f = std::make_unique<cad::TCadLayoutForm>();
            f->OpenLayout(nullptr, 0, settings);
            f->InitNewLayout(1);
            form = std::move(f);
        } else if (table == QLatin1String("CAD_FONT")) {
            auto f = std::make_unique<cad::TCadFontForm>();
            f->OpenFont(nullptr, 0, settings);
            f->InitNewFont(1);
            form = std::move(f);
        } else if (table == QLatin1String("CAD_HATCH")) {
            auto f = std::make_unique<cad::TCadHatchForm>();
            f->OpenHatch(nullptr, 0, settings);
            f->InitNewHatch(1);
            form = std::move(f);
        } else if (table == QLatin1String("STAND_LAYOUT")) {
            auto f = std::make_unique<cad::TStandLayoutForm>();
            f->OpenLayout(nullptr, 0, settings);
            f->InitNewLayout(QStringLiteral("PERIOD"), 1);
            form = std::move(f);
        } else if (table == QLatin1String("STAND_HATCH")) {
            auto f = std::make_unique<cad::TStandHatchForm>();
            f->OpenHatch(nullptr, 0, settings);
            f->InitNewHatch(QStringLiteral("PERIOD"), 1);
            form = std::move(f);
        } else {
            auto f = std::make_unique<cad::TStandTemplateForm>();
            f->OpenTemplate(nullptr, 0, settings);
            f->InitNewTemplate(QStringLiteral("PERIOD"), 1);
            form = std::move(f);
        }
        form->show();
        return form;
    }
};

TEST_F(CadSetupNumbersTest, ANumberOfTheWrongSignIsRefusedAtTheFieldAndAtTheSaveNamingTheField)
{
    for (const SignCase& c : kCases) {
        SCOPED_TRACE(c.field);
        SCOPED_TRACE(c.typed);
        auto form = open(QString::fromLatin1(c.table));
        data::MemDataSet* r = form->Record();
        const QString field = QString::fromLatin1(c.field);
        const QString caption = QString::fromUtf8(c.caption);
        const QString typed = QString::fromUtf8(c.typed);
        const QString sign = c.positive ? QStringLiteral("більше за нуль") : QStringLiteral("не менше за нуль");
        const QVariant before = r->value(field);
        auto* control = form->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        auto* combo = qobject_cast<TDBComboBox*>(control);
        auto* edit = qobject_cast<TDBEdit*>(control);
        ASSERT_TRUE(combo || edit);
        QLineEdit* line = combo ? combo->lineEdit() : edit;
        const auto update = [&] { return combo ? combo->UpdateRecord() : edit->UpdateRecord(); };
        const QString shown = line->text();
        // Its page brought forward, as the user goes to the field.
        TD1::FocusControl(control);
        messages->clear();
        testsupport::retypeText(line, typed);
        if (typed.startsWith(u'-')) {
            // Refused at the minus sign: its message comes once the key is done with.
            QApplication::processEvents();
            EXPECT_EQ(messages->texts(),
                      QStringList{QStringLiteral("У поле «") + caption + QStringLiteral("» можна ввести лише число, ") + sign +
                                  QLatin1Char('.') + kKept});
            EXPECT_TRUE(update());
        } else {
            EXPECT_FALSE(update());
            EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("У поле «") + caption + QStringLiteral("» введено «") + typed +
                                                     QStringLiteral("»: тут потрібне число, ") + sign + QLatin1Char('.') + kKept});
        }
        EXPECT_EQ(r->value(field), before) << "the field keeps its value";
        EXPECT_EQ(line->text(), shown) << "and shows it";
        EXPECT_TRUE(form->focusWidget() == control || form->focusWidget() == line) << "the field keeps the focus";
        // Put right, the text goes in.
        messages->clear();
        testsupport::retypeText(line, QStringLiteral("3"));
        EXPECT_TRUE(update()) << messages->texts().join(u'\n').toStdString();
        EXPECT_EQ(r->value(field).toDouble(), 3.0);

        // A value the record holds all the same (stored so before): the save names the field
        // and the value.
        if (r->state() == data::MemDataSet::State::Browse) r->edit();
        r->setValue(field, c.stored);
        // The focus elsewhere, for the save to bring it back.
        for (QLineEdit* other : form->findChildren<QLineEdit*>())
            if (other != line && other->isVisible() && other->isEnabled()) {
                other->setFocus();
                break;
            }
        ASSERT_NE(form->focusWidget(), line);
        messages->clear();
        EXPECT_FALSE(form->SaveRecord());
        EXPECT_EQ(messages->texts(),
                  QStringList{QStringLiteral("У полі «") + caption + QStringLiteral("» стоїть «") + QString::fromUtf8(c.storedText) +
                              QStringLiteral("»: тут потрібне число, ") + sign + QStringLiteral(". Збереження неможливе!")});
        EXPECT_EQ(count(QString::fromLatin1(c.table)), 0) << "nothing written";
        EXPECT_TRUE(form->focusWidget() == control || form->focusWidget() == line) << "the field takes the focus";
    }
}

} // namespace
