// The period's CAD export sets and their pages over a real database and real widgets: the
// defaults of a set and of its pages, copies, a cancelled editor that writes nothing, the
// rights and the set's name taken within the period.
#include "DirectoryFixture.h"

#include "cad/editor/CadExportForms.h"
#include "cad/editor/Registration.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class CadExportSetTest : public testsupport::DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadEditor();
        insert(QStringLiteral("CAD_LAYOUT"), {QStringLiteral("CL_KEY_ID"), QStringLiteral("CL_PERIOD_ID"), QStringLiteral("CL_SNAME")},
               {51, 1, QStringLiteral("Павільйон А")});
    }
    void TearDown() override
    {
        core::setModalRunner({});
        DirectoryTest::TearDown();
    }
    // Pages are added through their editor, answered by the runner.
    void answerPages(const std::function<void(cad::TCadExportPageForm&)>& work)
    {
        core::setModalRunner([work](QDialog& dialog) {
            auto* page = qobject_cast<cad::TCadExportPageForm*>(&dialog);
            if (!page) return int(QDialog::Rejected);
            work(*page);
            page->SavePageAction->trigger();
            return dialog.result();
        });
    }
    QString pages(int set)
    {
        return value(QStringLiteral("SELECT LIST(CEP_SNAME || ':' || CEP_LAYOUT_ID || ':' || CEP_ZONE_ID || ':' || "
                                    "CEP_CONFIG_ID || ':' || COALESCE(CEP_COLOR_MODE, '') || ':' || "
                                    "COALESCE(CEP_PAGE_NAME, '') || ':' || COALESCE(CEP_FORMAT_ID, '') || ':' || "
                                    "COALESCE(CEP_SIZE_ID, ''), ';') FROM (SELECT * FROM CAD_EXPORT_PAGE WHERE "
                                    "CEP_EXPORT_ID=:P1 ORDER BY CEP_KEY_ID)"),
                     {set})
            .toString();
    }
};

TEST_F(CadExportSetTest, ANewSetAndItsPagesTakeTheirDefaultsAndACopyKeepsWhereItLooks)
{
    cad::TCadExportLayoutForm form;
    form.OpenExportSet(nullptr, 0, settings);
    form.InitNewExportSet(1);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Конфігурація експорту"));
    EXPECT_EQ(form.MainDS()->asString(QStringLiteral("CE_SNAME")), QStringLiteral("PDF"));
    answerPages([](cad::TCadExportPageForm&) {});
    form.NewPageAction->trigger();
    form.NewPageAction->trigger();
    // A copy of the second page: its name, plan, zone and configuration only.
    form.CopyPageAction->trigger();
    ASSERT_TRUE(form.SaveExportSet());
    const int set = value(QStringLiteral("SELECT CE_KEY_ID FROM CAD_EXPORT WHERE CE_SNAME='PDF' AND CE_PERIOD_ID=1")).toInt();
    ASSERT_GT(set, 0);
    EXPECT_EQ(pages(set), QStringLiteral("стор. 0:51:-2:-1:1:Model:10:3;стор. 1:51:-2:-1:1:Model:10:3;стор. 1:51:-2:-1::::"));
}

TEST_F(CadExportSetTest, ACancelledEditorWritesNothingAndANameTakenOrAMissingRightIsRefused)
{
    insert(QStringLiteral("CAD_EXPORT"), {QStringLiteral("CE_KEY_ID"), QStringLiteral("CE_PERIOD_ID"), QStringLiteral("CE_SNAME")},
           {61, 1, QStringLiteral("Друк")});
    insert(QStringLiteral("CAD_EXPORT_PAGE"),
           {QStringLiteral("CEP_KEY_ID"), QStringLiteral("CEP_EXPORT_ID"), QStringLiteral("CEP_SNAME"),
            QStringLiteral("CEP_LAYOUT_ID"), QStringLiteral("CEP_ZONE_ID"), QStringLiteral("CEP_CONFIG_ID")},
           {71, 61, QStringLiteral("стор. 0"), 51, -2, -1});
    {
        cad::TCadExportLayoutForm form;
        form.OpenExportSet(nullptr, 61, settings);
        form.DeletePageAction->trigger();
        EXPECT_TRUE(form.ExportPageDS()->isEmpty());
        // "Записати?" answered No.
        messages->answer(core::mrNo);
        form.CancelExportAction->trigger();
        messages->answer(-1);
    }
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT_PAGE"), QStringLiteral("CEP_EXPORT_ID=61")), 1);

    // A second set of the same name in the period: refused, the editor keeps its pages.
    cad::TCadExportLayoutForm twin;
    twin.OpenExportSet(nullptr, 0, settings);
    twin.InitNewExportSet(1);
    twin.MainDS()->setValue(QStringLiteral("CE_SNAME"), QStringLiteral("Друк"));
    answerPages([](cad::TCadExportPageForm&) {});
    twin.NewPageAction->trigger();
    messages->clear();
    EXPECT_FALSE(twin.SaveExportSet());
    ASSERT_EQ(messages->texts().size(), 1);
    EXPECT_TRUE(messages->texts().first().contains(QStringLiteral("Назва експорту"))) << messages->texts().first().toStdString();
    EXPECT_EQ(twin.ExportPageDS()->recordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT"), QStringLiteral("CE_SNAME='Друк'")), 1);

    // Without the write right on the sets the rights message shows and nothing is written.
    const QString read = core::RightToken(QStringLiteral("CAD_EXPORT"), true);
    loginWithRights({read, QString(), read});
    cad::TCadExportLayoutForm denied;
    denied.OpenExportSet(nullptr, 0, settings);
    denied.InitNewExportSet(1);
    messages->clear();
    EXPECT_FALSE(denied.SaveExportSet());
    EXPECT_EQ(messages->texts(), QStringList{QStringLiteral("Користувач \"Оксана\" не має права змінювати цей документ!")});
    EXPECT_EQ(count(QStringLiteral("CAD_EXPORT")), 1);
}

TEST_F(CadExportSetTest, ThePeriodSettingsListOpensTheSetEditor)
{
    EXPECT_TRUE(framework::HasSetupEditor(QStringLiteral("TCadExportLayoutForm")));
}

} // namespace
