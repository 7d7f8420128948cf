#pragma once
// Sheet names as spreadsheet programs take them: at most 31 characters, none of \ / ? * [ ] :,
// no apostrophe at either end, not empty, and no two alike in one workbook, letter case aside.
#include <QString>
#include <QStringList>

namespace office {

constexpr int kSheetNameLimit = 31;

// The name wanted, made one the programs take and unlike every name of taken: forbidden
// characters become "_", line breaks and tabs blanks; a longer name is cut, at a blank when
// that keeps most of it; a name already taken gets " (2)", " (3)" … within the limit; an
// empty one becomes "Аркуш" and the number given.
QString FitSheetName(const QString& wanted, const QStringList& taken = {}, int number = 1);

} // namespace office
