#pragma once
// A logged-in session with the own firms of the directory fixture, a bank and, when a test
// asks for them, default template sets in the database.
#include "DirectoryFixture.h"

#include <QStringList>

namespace testsupport {

class OwnFirmTest : public DirectoryTest {
protected:
    void SetUp() override;

    // Default template rows of a set (SH_IS_DEF -1), named "<code>-<n>" with a small file.
    void addDefaultSet(const QString& code, int rows);
    // A template of an own firm; periodKey 0: for that firm only.
    int addTemplate(int firmKey, int periodKey, const QString& name, const QString& defName = QString());
    // The own firm's stored templates by name.
    QStringList templateNames(int firmKey);
    // An exception raised by the database when an own firm's numbering row of table is
    // inserted: a write that fails half way.
    void failNumberingRowsOf(const QString& table);
    void stopFailingNumberingRows();
};

} // namespace testsupport
