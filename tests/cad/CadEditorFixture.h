#pragma once
// A logged-in session for the CAD editors: the plan editor registered, the program's
// temporary files in the test's own folder, and no answerer of modal windows left behind.
#include "DirectoryFixture.h"

#include "cad/editor/Registration.h"
#include "core/session/ModalRun.h"
#include "platform/settings/CommonFolders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
    TempDir dir;
};

} // namespace testsupport
