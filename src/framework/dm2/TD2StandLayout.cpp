// TD2: the cooperative lock of a stand layout and the store of its drawing file. The lock
// lives in the database (SL_LOCKED, SL_USERNAME), so every copy of the program shares it.
#include "framework/dm2/TD2.h"

#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Hands out the session as a reference, so the methods below need no null test of their own. With
// no session it throws ProgramError before D1 is dereferenced.
TD1& td2slSession()
{
    if (!D1) throw ProgramError(QStringLiteral("Помилка програми. Немає сесії"));
    return *D1;
}

// Puts a name in double quotes for the messages and doubles the quotes inside it: a"b becomes
// "a""b".
QString td2slQuoted(const QString& text)
{
    QString inner = text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// The layout's name and user while its lock flag is locked; found false when it is not.
struct Td2slLock {
    // Tells a missing row from a row whose name and user are null, since both leave the two
    // strings empty.
    bool found = false;
    QString name;
    QString user;
};

// Finds the layout only while SL_LOCKED equals the given value: -1 asks for a locked row, 0 for a
// free one. A null SL_LOCKED matches neither, because SQL equality with null is not true.
Td2slLock td2slRead(int key, int locked)
{
    auto q = td2slSession().NewQuery();
    q->setSql(QStringLiteral("SELECT SL_SNAME, SL_USERNAME FROM STAND_LAYOUT WHERE SL_KEY_ID=:K AND SL_LOCKED=:L"));
    q->setParam(QStringLiteral("K"), key);
    q->setParam(QStringLiteral("L"), locked);
    q->open();
    Td2slLock r;
    if (!q->isEmpty()) {
        r.found = true;
        r.name = q->field(0).isNull() ? QString() : q->field(0).asString();
        r.user = q->field(1).isNull() ? QString() : q->field(1).asString();
    }
    q->close();
    return r;
}

// Writes the flag and the user together and does not look at the present holder, so the caller
// must first settle that the change is allowed.
void td2slSetLock(int key, int locked, const QString& user)
{
    td2slSession().UpdateRecord(QStringLiteral("STAND_LAYOUT"), {QStringLiteral("SL_KEY_ID")}, {key},
                                {QStringLiteral("SL_LOCKED"), QStringLiteral("SL_USERNAME")}, {locked, user}, true, false);
}

} // namespace

bool TD2::TakeStandLayoutLock(TD1& Session, int LayoutKey, const QString& UserName)
{
    // One conditional update: of two users asking at once, exactly one changes the row.
    try {
        Session.StartWrite();
        auto w = Session.NewWriteQuery();
        // IS DISTINCT FROM counts null as different from -1, so a layout whose flag was never set
        // can be taken too. A plain <> would skip such a row.
        w->setSql(QStringLiteral("UPDATE STAND_LAYOUT SET SL_LOCKED=-1, SL_USERNAME=:U WHERE SL_KEY_ID=:K AND "
                                 "SL_LOCKED IS DISTINCT FROM -1"));
        w->setParam(QStringLiteral("U"), UserName);
        w->setParam(QStringLiteral("K"), LayoutKey);
        w->exec();
        // No changed row means that the flag was -1 already or that no layout has this key; both
        // give false. The count is read before the query is released.
        const bool taken = w->rowsAffected() == 1;
        w.reset();
        Session.CommitWrite();
        return taken;
    } catch (const db::DbError& e) {
        // The other user's update went first: he holds the lock now.
        if (e.isLockConflict()) {
            // The answer is known by now, the lock was not taken, so a failing rollback does not
            // change it.
            try {
                Session.RollbackWrite();
            } catch (const std::exception&) {
            }
            return false;
        }
        // Any other database error says nothing about who holds the lock, so it is reported and
        // thrown on instead of becoming false.
        Session.ReportDbWriteError(e);
        throw;
    }
}

// Key 0 counts as locked at once, before a session is needed. Otherwise the lock is tried first
// and the holder is looked up only after a refusal, to name him in the message.
bool TD2::LockStandLayout(int LayoutKey, const core::SettingsList& Settings)
{
    if (LayoutKey == 0) return true;
    TD1& td1 = td2slSession();
    if (TakeStandLayoutLock(td1, LayoutKey, td1.GetCurrentUserName(Settings))) return true;
    // The holder may have unlocked since the attempt, or the layout may not exist. Then no message
    // appears, but the answer is still false, as this call took nothing.
    const Td2slLock held = td2slRead(LayoutKey, -1);
    if (held.found) {
        // Whoever holds it, the caller too: a lock left by a crash is released on purpose.
        core::messageDlg(QStringLiteral("Файл ") + td2slQuoted(held.name) + QStringLiteral(" зайнятий користувачем ") +
                             td2slQuoted(held.user) + QStringLiteral(".\r\nСпочатку розблокуйте схему ") +
                             td2slQuoted(held.name),
                         core::MsgKind::Confirmation, core::mbOK);
    }
    return false;
}

// Frees a lock held under the caller's own name without a question; for another user's lock it
// asks first, and any answer but Yes leaves the lock as it is.
bool TD2::UnlockStandLayout(int LayoutKey, const core::SettingsList& Settings)
{
    if (LayoutKey == 0) return true;
    TD1& td1 = td2slSession();
    const QString me = td1.GetCurrentUserName(Settings);
    const Td2slLock held = td2slRead(LayoutKey, -1);
    if (held.found) {
        if (held.user != me &&
            core::messageDlg(QStringLiteral("Файл ") + td2slQuoted(held.name) + QStringLiteral(" зайнятий користувачем ") +
                                 td2slQuoted(held.user) + QStringLiteral(".\r\nРозблокувати схему ") +
                                 td2slQuoted(held.name) + QStringLiteral(" все одно?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return false;
        td2slSetLock(LayoutKey, 0, me);
    }
    // The result is read back from the row. True needs both SL_LOCKED 0 and the caller's name in
    // SL_USERNAME, which is why the update above writes the name along with the flag.
    const Td2slLock now = td2slRead(LayoutKey, 0);
    return now.found && now.user == me;
}

// Stores a whole file from disk as a new TBL_FILES row tied to a master record, and returns the
// row's key. FileName is only the name recorded: a backup is read from its .bak path but kept
// under the drawing's name. No transaction is started here; WriteStandLayoutFile calls it inside
// the RunWrite of SaveStandLayoutFile.
int TD2::StoreFileRow(const QString& Path, const QString& FileName, const QString& MasterTable, int MasterKey,
                      const QString& Notes)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Неможливо прочитати файл ") + Path);
    const QByteArray bytes = file.readAll();
    file.close();
    TD1& td1 = td2slSession();
    // The key is drawn before the insert, so it can be returned without reading the row back.
    const int key = td1.GetGeneratorValue(QStringLiteral("TF_KEY_GEN"), true);
    auto q = td1.NewWriteQuery();
    q->setSql(QStringLiteral("INSERT INTO TBL_FILES (TF_KEY_ID, TF_MASTER_TABLE, TF_MASTER_ID, TF_FILENAME, TF_FILE, "
                             "TF_FILESIZE, TF_NOTES) VALUES (:K, :T, :M, :N, :F, :S, :D)"));
    q->setParam(QStringLiteral("K"), key);
    q->setParam(QStringLiteral("T"), MasterTable);
    q->setParam(QStringLiteral("M"), MasterKey);
    q->setParam(QStringLiteral("N"), FileName);
    q->setParamBlob(QStringLiteral("F"), bytes);
    // The size is kept in whole kilobytes, rounded down, and null below one: 2500 bytes give 2,
    // 1023 bytes give null.
    q->setParam(QStringLiteral("S"), bytes.size() >= 1024 ? QVariant(int(bytes.size() / 1024)) : QVariant());
    q->setParam(QStringLiteral("D"), Notes.left(100));
    q->exec();
    return key;
}

// The order matters: the new drawing is read first, the one in the database is then saved to disk,
// and only then does the write begin. An unreadable drawing therefore leaves both the old backup
// and the database untouched. An empty file name or key 0 does nothing.
void TD2::SaveStandLayoutFile(const QString& FileName, int LayoutKey, const QString& Notes, bool AlsoToFiles,
                              db::Query* LayoutDataSet, const core::SettingsList& Settings)
{
    if (FileName.isEmpty() || LayoutKey == 0) return;
    TD1& td1 = td2slSession();
    QFile drawing(FileName);
    if (!drawing.open(QIODevice::ReadOnly)) throw VedError(QStringLiteral("Неможливо прочитати файл ") + FileName);
    const QByteArray content = drawing.readAll();
    drawing.close();
    const QString backup = BackUpStandLayoutFile(FileName, LayoutKey);
    td1.RunWrite([&] {
        WriteStandLayoutFile(content, backup, QFileInfo(FileName).fileName(), LayoutKey, Notes, AlsoToFiles, Settings);
    });
    // Reached only when the write did not throw, so the dataset is reread with the new drawing in
    // place. Null means there is none to refresh.
    if (LayoutDataSet) td1.RefreshDataSet(LayoutDataSet);
}

// Saves the drawing now in the database beside the new file and returns the path, or an empty
// string when the layout has none. Only the last suffix is replaced: hall.v2.dwg gives
// hall.v2.bak.
QString TD2::BackUpStandLayoutFile(const QString& FileName, int LayoutKey)
{
    TD1& td1 = td2slSession();
    const QFileInfo info(FileName);
    const QString backup = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".bak");
    auto q = td1.NewQuery();
    q->setSql(QStringLiteral("SELECT SL_FILE FROM STAND_LAYOUT WHERE SL_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), LayoutKey);
    q->open();
    if (q->isEmpty()) {
        q->close();
        throw VedError(QStringLiteral("Схему стендів не знайдено: її стер інший користувач."));
    }
    // The first drawing of a layout has nothing to keep.
    if (IsBlobEmpty(q->field(0)) || q->field(0).asBytes().isEmpty()) return QString();
    // An older backup of that name goes first, so the file holds just the drawing about to be
    // replaced.
    QFile::remove(backup);
    SaveBlobToFile(q->field(0), backup);
    q->close();
    return backup;
}

// The database half of a save. What goes to TBL_FILES is the replaced drawing from the backup, not
// the new one, and only if it was asked for and a backup exists.
void TD2::WriteStandLayoutFile(const QByteArray& Content, const QString& Backup, const QString& FileName, int LayoutKey,
                               const QString& Notes, bool AlsoToFiles, const core::SettingsList& Settings)
{
    TD1& td1 = td2slSession();
    if (AlsoToFiles && !Backup.isEmpty())
        StoreFileRow(Backup, FileName, QStringLiteral("STAND_LAYOUT"), LayoutKey, Notes);
    auto w = td1.NewWriteQuery();
    // SL_LOCKED is not touched, so saving neither takes nor frees the lock, but SL_USERNAME
    // becomes the user who saves.
    w->setSql(QStringLiteral("UPDATE STAND_LAYOUT SET SL_USERNAME=:U, SL_FILE=:F WHERE SL_KEY_ID=:K"));
    w->setParam(QStringLiteral("U"), td1.GetCurrentUserName(Settings));
    w->setParamBlob(QStringLiteral("F"), Content);
    w->setParam(QStringLiteral("K"), LayoutKey);
    w->exec();
}
