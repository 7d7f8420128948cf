#pragma once
// Files another program wrote for the import tests (python3-xlwt, python3-dbf through
// import_fixtures.py): workbooks, the national bank's list of banks, DOS-made DBF tables.
#include <QString>

namespace testsupport {

// Writes the file of the kind ("xls", "goods", "rcukru", "rcukru0", "dos866", "firms1251",
// "firmsaddr", "firmsjoin", "firmsutf8", "firmsutf8_0", "csvutf8", "typed") at path; a
// failure of the script fails the test.
void MakeImportFixture(const char* kind, const QString& path);

} // namespace testsupport
