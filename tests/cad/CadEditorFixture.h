#pragma once
// A logged-in session for the CAD editors: the plan editor registered, the program's
// temporary files in the test's own folder, and no answerer of modal windows left behind.
#include "DirectoryFixture.h"

#include "cad/editor/Registration.h"
#include "core/session/ModalRun.h"
#include "platform/settings/CommonFolders.h"
#include "support/TempDir.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <gtest/gtest.h>
#include <tuple>

namespace testsupport {

class CadEditorTest : public DirectoryTest {
protected:
    void SetUp() override
    {
        DirectoryTest::SetUp();
        cad::RegisterCadEditor();
        ASSERT_TRUE(dir.isValid());
        platform::SetTempRoot(dir.filePath(QStringLiteral("tmp")));
    }
    void TearDown() override
    {
        core::setModalRunner({});
        platform::SetTempRoot(QString());
        DirectoryTest::TearDown();
    }
    // What the stand editor needs beside plan 3: the stand template 6, the island 5 on the plan
    // at a point with its contour, the client 40, and the type 71 and the state 72 (named so)
    // the settings give a new stand.
    void addStandRecords(const QPointF& islandAt, const QString& islandContour, const QString& stateName)
    {
        insert(QStringLiteral("CAD_TEMPLATE"),
               {QStringLiteral("CT_KEY_ID"), QStringLiteral("CT_PERIOD_ID"), QStringLiteral("CT_SNAME"), QStringLiteral("CT_KIND"),
                QStringLiteral("CT_HATCH_ADD")},
               {6, 1, QStringLiteral("Стенд"), 1, 0});
        insert(QStringLiteral("CAD_ISLAND"),
               {QStringLiteral("CI_KEY_ID"), QStringLiteral("CI_LAYOUT_ID"), QStringLiteral("CI_SNAME"), QStringLiteral("CI_LAYOUT_X"),
                QStringLiteral("CI_LAYOUT_Y"), QStringLiteral("CI_VERTEX")},
               {5, 3, QStringLiteral("Острів"), islandAt.x(), islandAt.y(), islandContour});
        insert(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME")}, {40, QStringLiteral("Клієнт")});
        for (const auto& [key, category, name] : {std::tuple{71, QStringLiteral("CadStandType"), QStringLiteral("Кутовий")},
                                                  std::tuple{72, QStringLiteral("CadStandState"), stateName}}) {
            insert(QStringLiteral("TYPES"),
                   {QStringLiteral("TP_KEY_ID"), QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_SNAME")},
                   {key, category, 1, name});
        }
        settings.append(QStringLiteral("Cad Стенд: початковий тип"), QStringLiteral("71"));
        settings.append(QStringLiteral("Cad Стенд: початковий стан"), QStringLiteral("72"));
    }
    TempDir dir;
};

} // namespace testsupport
