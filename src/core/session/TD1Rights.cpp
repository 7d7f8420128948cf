// The rights check of the session: the logged-in user's rights strings against an
// object code and the state of the dataset an action works on.
#include "core/session/TD1.h"
#include "core/session/TD1_p.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/settings/Rights.h"

#include <QAction>

namespace {
// The numeric value of the kind is the index into the rights list, so the order of RightKind and
// the order of the stored strings must stay the same. A list too short for the kind is checked as
// an empty string instead of being read past its end.
bool td1HasRightOfKind(const QStringList& rights, core::RightKind kind, const QString& code)
{
    const int i = static_cast<int>(kind);
    return core::HasRightToken(code, i < rights.size() ? rights.at(i) : QString());
}
} // namespace

bool TD1::HasRightToken(const QString& code, const QString& rights) { return core::HasRightToken(code, rights); }

// Hands out the stored list itself: a reference kept by the caller shows later changes and must
// not outlive the session.
const QStringList& TD1::SessionRights() const { return d->userRights; }

// These checks look only at the rights strings. Unlike CheckActionRight they ignore the dataset
// and the selection and do not note a denial.
bool TD1::HasReadRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Read, code); }
bool TD1::HasWriteRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Write, code); }
bool TD1::HasInsertRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Insert, code); }
bool TD1::HasEditRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Edit, code); }
bool TD1::HasDeleteRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Delete, code); }
bool TD1::HasPrintRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Print, code); }
bool TD1::HasExportRight(const QString& code) const { return td1HasRightOfKind(d->userRights, core::RightKind::Export, code); }

namespace {
// A check that fails is told to the actions' update, which says why the rights keep the
// action off.
bool td1Noted(bool granted, const QString& code, unsigned kinds)
{
    if (!granted) core::NoteRightDenied(code, kinds);
    return granted;
}
} // namespace

// Without a dataset the check runs on a default ActionDataState, so its initial values decide how
// the data conditions count.
bool TD1::CheckActionRight(const QString& code, int selectedCount, unsigned kinds) const
{
    return td1Noted(core::CheckActionRights(d->userRights, code, selectedCount, kinds, core::ActionDataState{}), code,
                    kinds);
}

// A literal nullptr would fit both pointer overloads below equally well and not compile; this
// overload takes it.
bool TD1::CheckActionRight(const QString& code, int selectedCount, unsigned kinds, std::nullptr_t) const
{
    return CheckActionRight(code, selectedCount, kinds);
}

// A null pointer means that the action has no dataset, which is not the same as an empty one, so
// it goes to the check without data state.
bool TD1::CheckActionRight(const QString& code, int selectedCount, unsigned kinds, const db::Query* dataSet) const
{
    if (!dataSet) return CheckActionRight(code, selectedCount, kinds);
    core::ActionDataState state;
    // A closed query counts as empty, and isEmpty is asked only once it is open.
    state.notEmpty = dataSet->isOpen() && !dataSet->isEmpty();
    state.connected = IsConnected();
    return td1Noted(core::CheckActionRights(d->userRights, code, selectedCount, kinds, state), code, kinds);
}

// The same check for a dataset in memory, with isActive in place of isOpen. Keep the two in step.
// The connected flag still tells about the session's database, not about the dataset.
bool TD1::CheckActionRight(const QString& code, int selectedCount, unsigned kinds,
                           const data::MemDataSet* dataSet) const
{
    if (!dataSet) return CheckActionRight(code, selectedCount, kinds);
    core::ActionDataState state;
    state.notEmpty = dataSet->isActive() && !dataSet->isEmpty();
    state.connected = IsConnected();
    return td1Noted(core::CheckActionRights(d->userRights, code, selectedCount, kinds, state), code, kinds);
}

// Reads the flag from USERS at each call instead of relying on the rights loaded in the session.
// An unknown user gives an empty string and so is no administrator. It runs through LookupField
// and its shared query.
bool TD1::IsAdmin(int userKey, bool showMessage)
{
    const bool admin = LookupField(QStringLiteral("USERS"), {QStringLiteral("U_KEY_ID")}, {userKey},
                                   QStringLiteral("U_ADMIN"), false) == QLatin1String("-1");
    if (!admin && showMessage)
        core::messageDlg(QStringLiteral("Тільки адміністратор може виконувати цю операцію"), core::MsgKind::Information,
                         core::mbOK);
    return admin;
}

// Updates the action right before triggering it, so the decision rests on the current state and
// not on the last refresh. True means that the action was triggered, not that its work succeeded.
bool TD1::ExecuteAction(QAction* action)
{
    if (!action) return false;
    if (!core::UpdateAction(action)) return false;
    action->trigger();
    return true;
}
