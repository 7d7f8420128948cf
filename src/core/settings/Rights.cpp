/*
 * Decides whether an action is allowed by looking for quoted tokens in the rights strings.
 * CheckActionRights picks the string for each kind of right by its position, tests it with
 * HasRightToken, and combines the answers with the selection and the state of the data.
 */
#include "core/settings/Rights.h"
#include "core/data/ConstUnit.h"

namespace core {

const QStringList& RightColumns()
{
    static const QStringList columns{
        QStringLiteral("U_READ_ACCESS"),  QStringLiteral("U_WRITE_ACCESS"),  QStringLiteral("U_INSERT_ACCESS"),
        QStringLiteral("U_EDIT_ACCESS"),  QStringLiteral("U_DELETE_ACCESS"), QStringLiteral("U_PRINT_ACCESS"),
        QStringLiteral("U_EXPORT_ACCESS")};
    return columns;
}

QString RightToken(const QString& code, bool granted)
{
    // The quotes are part of the token and keep codes apart: '12-1' is not found inside '112-1',
    // as a bare 12-1 would be.
    return QuoteStr(code + (granted ? QStringLiteral("-1") : QStringLiteral("0")));
}

bool HasRightToken(const QString& code, const QString& rights)
{
    if (code.isEmpty()) return true;
    const bool admin = rights.contains(QLatin1String("U_ADMIN"));
    // Without the granted token only U_ADMIN helps. When both '12-1' and '120' occur, the denial
    // wins unless U_ADMIN is there too.
    if (!rights.contains(RightToken(code, true))) return admin;
    return !rights.contains(RightToken(code, false)) || admin;
}

bool CheckActionRights(const QStringList& rights, const QString& code, int selectedCount, unsigned kinds,
                       const ActionDataState& data)
{
    const auto has = [&](RightKind kind) {
        const int i = static_cast<int>(kind);
        // A list shorter than seven strings gives an empty string here, which denies any non-empty
        // code.
        return HasRightToken(code, i < rights.size() ? rights.at(i) : QString());
    };
    const bool read = has(RightKind::Read);
    const bool singleRow = selectedCount == 1 && data.notEmpty;
    // Starting from true makes kinds 0 pass, and each set bit can only turn the result to false.
    // For kinds 12 (akNew and akEdit) with two rows selected, akNew may pass on the insert right,
    // but akEdit fails on singleRow, so the whole check fails.
    bool result = true;
    const auto bit = [kinds](ActionKind k) { return (kinds & k) != 0; };
    if (bit(akSelect)) result = result && read && data.connected;
    if (bit(akOpen)) result = result && read && data.connected;
    if (bit(akNewChild)) result = result && read && has(RightKind::Insert);
    if (bit(akFind)) result = result && read && data.connected;
    if (bit(akRefresh)) result = result && read && data.connected;
    if (bit(akFilter)) result = result && read && data.connected;
    if (bit(akNew)) result = result && read && has(RightKind::Insert);
    if (bit(akEdit)) result = result && read && singleRow && has(RightKind::Edit);
    if (bit(akSave)) result = result && read && has(RightKind::Write);
    if (bit(akDelete)) result = result && read && data.notEmpty && has(RightKind::Delete);
    if (bit(akPrint)) result = result && read && singleRow && has(RightKind::Print);
    if (bit(akExport)) result = result && read && data.notEmpty && has(RightKind::Export);
    // Changing a group needs both the edit and the write right, but unlike akEdit it does not
    // require a single selected row.
    if (bit(akGroupChange))
        result = result && read && data.notEmpty && has(RightKind::Edit) && has(RightKind::Write);
    return result;
}

} // namespace core
