#pragma once
// Where a produced document is saved.
#include <QString>

namespace core { class SettingsList; }

namespace reports {

// The full path for a document called name (made safe for a file name) with the
// extension ext (with its dot): in the own firm's document folder when the firm (setting
// "M_KEY_ID") saves documents there and the folder exists, else in the program's
// temporary folder. An existing file of that name is deleted first; when it cannot be
// (it is open elsewhere) the name gets "_" and a tick count.
QString MakeDocFileName(const QString& name, const QString& ext, const core::SettingsList* settings);

} // namespace reports
