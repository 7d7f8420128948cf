#pragma once
// Rights strings and the check of an action against them. A rights string is a run of
// quoted tokens: 'CODE-1' grants the right on CODE, 'CODE0' denies it, and the word
// U_ADMIN anywhere grants every right of that kind. Pure text logic, no session.
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace core {

// What an action does, as the bits of the 16-bit action kinds set; callers combine them
// (12 = new and edit for "copy", 24 = edit and save, 144 = save and delete).
enum ActionKind : quint16 {
    akSelect = 1,
    akOpen = 2,
    akNew = 4,
    akEdit = 8,
    akSave = 16,
    akFind = 32,
    akPrint = 64,
    akDelete = 128,
    akNewChild = 256,
    akRefresh = 512,
    akFilter = 1024,
    akExport = 2048,
    akGroupChange = 4096,
};
using TActionKinds = quint16;

// The seven kinds of right, in the order of the session's rights strings.
enum class RightKind { Read, Write, Insert, Edit, Delete, Print, Export };
inline constexpr int kRightKindCount = 7;

// The USERS column that holds each kind's string in a group's rights row, in kind order.
const QStringList& RightColumns();

// The token of code: the code and "-1" (granted) or "0" (denied), as an SQL literal.
QString RightToken(const QString& code, bool granted);

// Granted when code is empty; otherwise when the granted token occurs and the denied one
// does not, or when U_ADMIN occurs. Plain substring tests, case-sensitive.
bool HasRightToken(const QString& code, const QString& rights);

// What the combined check knows of the dataset the action works on.
struct ActionDataState {
    bool notEmpty = true;    // no dataset, or an open one with at least one row
    bool connected = true;   // no dataset, or the session's connection is open
};

// The combined check: every bit of kinds that is set must pass, each needs the read right;
// no bit set grants. rights holds the seven strings in RightKind order (missing ones
// count as empty). Edit and print need exactly one selected row in a non-empty dataset.
bool CheckActionRights(const QStringList& rights, const QString& code, int selectedCount, unsigned kinds,
                       const ActionDataState& data);

} // namespace core
