#pragma once
// What the codes of a tax inspection must be: the tax XML files (DECLAR) name the
// inspection by its region and district codes (their sum region*100+district is the
// office code of the head, C_STI_ORIG) and by its own code.
#include <QString>

namespace directories {

// The one code that does not fit, with the requirement the user reads; an empty column
// when every code fits.
struct DpiCodeProblem {
    QString column;        // "DD_C_REG" …
    QString requirement;   // "код області (C_REG): число від 1 до 27"
};

// C_REG 1 to 27, C_RAJ 1 to 99 (one or two digits each), C_STI one to four digits not all
// zero, T_STI blank or one or two digits. The codes are taken as they stand (no blanks).
DpiCodeProblem CheckDpiCodes(const QString& region, const QString& district, const QString& office,
                             const QString& type);
// Whether region, district and office make the codes a DECLAR file needs.
bool DpiOfficeCodesFit(const QString& region, const QString& district, const QString& office);

} // namespace directories
