// Group membership, nested groups and the moves of group and type nodes.
#include "framework/dm2/TD2.h"
#include "framework/lists/GrpListTreeForm.h"

#include "core/session/Messages.h"
#include "core/session/SqlText.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QSet>

namespace {

// A key handed over as text: a whole number, else the caller broke the contract.
int groupKeyOf(const QString& text)
{
    // Spaces around the number are allowed, so " 12 " gives 12, while "12a" and empty text throw.
    // "0" is valid and stands for no group, or the top level.
    bool ok = false;
    const int key = text.trimmed().toInt(&ok);
    if (!ok) throw ProgramError(QStringLiteral("Помилка програми. Очікувався ключ групи, отримано: ") + text);
    return key;
}

// The keys of a comma-separated list, each once, in their order; the list normalised.
QList<int> keyListOf(const QString& keys, QString* normalised)
{
    // Checked before splitting, because callers put the normalised text straight into SQL, where
    // only integers and commas may stand.
    const QString list = core::RequireIntegerList(keys);
    QList<int> result;
    QSet<int> seen;
    for (const QString& part : list.split(u',')) {
        const int key = part.toInt();
        // Order of first appearance is kept: "5,3,5" gives 5, 3.
        if (seen.contains(key)) continue;
        seen.insert(key);
        result << key;
    }
    if (normalised) *normalised = list;
    return result;
}

// The groups below group, the group itself included, by the database's own walk.
QSet<int> groupsBelow(int group)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT S_ID FROM GET_GRPS(:GRP_KEY)"));
    q->setParam(QStringLiteral("GRP_KEY"), group);
    q->open();
    // A set, since a group nested under two parents could be reached twice.
    QSet<int> ids;
    for (; !q->eof(); q->next()) ids.insert(q->field(0).asInteger());
    q->close();
    return ids;
}

// The keys GET_TYPES reaches from the type; MoveTypeNode refuses them as a new parent.
QSet<int> typesBelow(int type)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT ID FROM GET_TYPES(:TYPE_KEY)"));
    q->setParam(QStringLiteral("TYPE_KEY"), type);
    q->open();
    QSet<int> ids;
    for (; !q->eof(); q->next()) ids.insert(q->field(0).asInteger());
    q->close();
    return ids;
}

// One write of the statements: true when committed; a failure is rolled back and told.
bool writeReported(const std::function<void()>& statements)
{
    // Handlers are tried in order, so the AbortError one has to stay first: behind std::exception,
    // a refusal could be turned into a plain false instead of reaching the caller.
    try {
        D1->RunWrite(statements);
        return true;
    } catch (const AbortError&) {
        throw;
    } catch (const std::exception&) {
        // RunWrite has rolled back and shown the write-error message.
        return false;
    }
}

int message(const QString& text, core::MsgKind kind)
{
    // Before D2 exists the message still appears, through the core dialog.
    return D2 ? D2->AssistMessageDlg(text, kind, core::mbOK) : core::messageDlg(text, kind, core::mbOK);
}

} // namespace

// Brings the group of the given key, and the groups of one master table that match either the
// period or the firm. The join adds a row for each parent link, so a group nested under two
// parents comes twice, and one at the top level comes once with its TG_ fields null.
QString TD2::GroupPickSql()
{
    return QStringLiteral(
        " SELECT G.*, TG.*  FROM GRP G  LEFT JOIN TBL_GRP TG ON TG.TG_GRP_ID=G.G_KEY_ID and "
        "TG.TG_MASTER_TABLE='GRP' WHERE (G.G_KEY_ID=:G_KEY_ID)  OR (((G.G_PERIOD_ID=:G_PERIOD_ID) OR "
        "(G.G_MF_ID=:G_MF_ID))  AND (G.G_MASTER_TABLE=:G_MASTER_TABLE))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
}

bool TD2::AddToGroups(const QString& table, int periodKey, const QString& keys, int currentGroup,
                      const core::SettingsList& settings)
{
    Q_UNUSED(currentGroup);
    // A malformed list fails here, before the user is asked to pick a group.
    const QList<int> records = keyListOf(keys, nullptr);
    const int group = SelectGroups(GroupPickSql(), table, periodKey, 0, settings);
    if (group == 0) return false;
    // The whole list is one transaction: if one insert fails, none of the records is added.
    return writeReported([&] {
        // A record already in the group gets no second row.
        auto q = D1->NewWriteQuery();
        // RDB$DATABASE holds exactly one row, so the SELECT yields one row or none. Firebird
        // cannot tell the type of a bare parameter in a select list, hence the casts. With records
        // 4 and 9 and only 4 already in the group, just 9 gets a row.
        q->setSql(QStringLiteral(
            "INSERT INTO TBL_GRP (TG_MASTER_TABLE, TG_MASTER_ID, TG_GRP_ID) SELECT CAST(:T AS VARCHAR(50)), "
            "CAST(:K AS INTEGER), CAST(:G AS INTEGER) FROM RDB$DATABASE WHERE NOT EXISTS (SELECT 1 FROM TBL_GRP TG "
            "WHERE TG.TG_MASTER_TABLE = :T AND TG.TG_MASTER_ID = :K AND TG.TG_GRP_ID = :G)"));
        for (int record : records) {
            q->close();
            q->setParam(QStringLiteral("T"), table);
            q->setParam(QStringLiteral("K"), record);
            q->setParam(QStringLiteral("G"), group);
            q->exec();
        }
    });
}

// Offers the groups that hold at least one of the records and removes the records from those
// ticked. False also covers a cancelled choice and nothing ticked.
bool TD2::RemoveFromGroups(const QString& table, const QString& keys, const core::SettingsList& settings)
{
    QString list;
    keyListOf(keys, &list);
    QString sql = QStringLiteral(
        " SELECT distinct G_SNAME,G_KEY_ID FROM TBL_GRP TG  LEFT JOIN GRP G ON TG.TG_GRP_ID=G.G_KEY_ID WHERE "
        "(TG.TG_MASTER_TABLE=:TG_MASTER_TABLE) AND (TG.TG_MASTER_ID IN (:TG_MASTER_ID))  ORDER BY G_SNAME COLLATE WIN1251_UA, G_KEY_ID");
    // One parameter cannot stand for a list of values, so the checked key text replaces it in the
    // statement.
    core::SubstituteInList(sql, QStringLiteral("TG_MASTER_ID"), list);
    QStringList names, values;
    {
        auto q = D1->NewQuery();
        q->setSql(sql);
        q->setParam(QStringLiteral("TG_MASTER_TABLE"), table);
        q->open();
        for (; !q->eof(); q->next()) {
            names << q->field(QStringLiteral("G_SNAME")).asString();
            // Kept parallel to names: the user reads the name, and the key comes back in ticked.
            values << QString::number(q->field(QStringLiteral("G_KEY_ID")).asInteger());
        }
        q->close();
    }
    QStringList ticked;
    if (!SelectFromList(names, values, ticked, QStringLiteral("Виберіть групи, з яких будуть видалені товари"),
                        settings))
        return false;
    if (ticked.isEmpty()) return false;
    QString remove = QStringLiteral(
        "DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE = :T AND TG_GRP_ID = :G AND TG_MASTER_ID IN (:K)");
    core::SubstituteInList(remove, QStringLiteral("K"), list);
    return writeReported([&] {
        auto q = D1->NewWriteQuery();
        q->setSql(remove);
        // One DELETE for each ticked group covers all the records: for records 4, 9 and groups 3,
        // 8 two statements run. A record that is not in a group is simply not matched.
        for (const QString& group : std::as_const(ticked)) {
            q->close();
            q->setParam(QStringLiteral("T"), table);
            q->setParam(QStringLiteral("G"), groupKeyOf(group));
            q->exec();
        }
    });
}

// Either returns true or shows the refusal and throws AbortError; it does not return false. With
// children given, duplicates are sought in that list, which may hold unsaved rows; with null, in
// the database.
bool TD2::CheckGroupCycle(int parent, const data::MemDataSet* children, int child)
{
    if (child == 0) return true;
    QString refusal;
    if (parent == child) {
        refusal = QStringLiteral("Не можна добавляти саму групу (циклічне посилання)");
    } else if (children) {
        if (children->isActive() &&
            children->lookup({QStringLiteral("G_KEY_ID")}, {child}, QStringLiteral("G_KEY_ID")).isValid())
            refusal = QStringLiteral("Така група вже є");
    } else if (parent != 0 && groupsBelow(parent).contains(child)) {
        // The whole subtree counts, not just direct members: with 1 over 2 over 3, putting 3
        // directly under 1 is refused.
        refusal = QStringLiteral("Така група вже є");
    }
    // The opposite walk finds a ring: with 1 over 2 over 3, putting 1 under 3 is refused because 3
    // is among the groups below 1. Parent 0 has nothing above it and cannot close one.
    if (refusal.isEmpty() && parent != 0 && groupsBelow(child).contains(parent))
        refusal = QStringLiteral("Циклічне посилання на вкладену групу");
    if (refusal.isEmpty()) return true;
    message(refusal, core::MsgKind::Warning);
    throw AbortError();
}

bool TD2::SetParentGroup(const QString& child, const QString& oldParent, const QString& newParent, bool keepOldLink)
{
    const int childKey = groupKeyOf(child);
    const int oldKey = groupKeyOf(oldParent);
    const int newKey = groupKeyOf(newParent);
    // Stands outside the write, so a refusal leaves by AbortError before a transaction is started.
    CheckGroupCycle(newKey, nullptr, childKey);
    return writeReported([&] {
        // For nested groups the master is the parent and TG_GRP_ID the child. AddToGroups stores
        // it the other way round: there the master is the record and TG_GRP_ID the group that
        // holds it.
        const QStringList fields{QStringLiteral("TG_MASTER_TABLE"), QStringLiteral("TG_MASTER_ID"),
                                 QStringLiteral("TG_GRP_ID")};
        // Moving 7 from 2 to 5 deletes GRP, 2, 7 and inserts GRP, 5, 7 in one transaction. An old
        // parent of 0 has no link to delete, and a new parent of 0 only deletes, leaving the group
        // at the top level.
        if (!keepOldLink && oldKey != 0 && childKey != 0)
            D1->ExecSqlParams(QStringLiteral("DELETE FROM TBL_GRP WHERE TG_MASTER_TABLE = :TG_MASTER_TABLE AND "
                                             "TG_MASTER_ID = :TG_MASTER_ID AND TG_GRP_ID = :TG_GRP_ID"),
                              fields, {QStringLiteral("GRP"), oldKey, childKey}, false);
        if (newKey != 0 && childKey != 0)
            D1->InsertRecord(QStringLiteral("TBL_GRP"), fields, {QStringLiteral("GRP"), newKey, childKey}, false);
    });
}

bool TD2::PickNestedGroup(const QString& sql, const QString& table, int parent, int periodKey,
                          const data::MemDataSet* children, int& chosen, const core::SettingsList& settings)
{
    const int group = SelectGroups(sql, table, periodKey, 0, settings);
    // Set only for a group that was picked and passed the check, so the caller must start it at 0
    // and test it afterwards; the true returned also covers a cancelled pick.
    if (group != 0 && CheckGroupCycle(parent, children, group)) chosen = group;
    return true;
}

void TD2::MoveGroupToParent(TGrpListTreeForm& tree, const QString& dragged, const QString& oldParent,
                            const QString& target, bool copy)
{
    // Copying keeps the old link, so the same group then hangs under both parents; no GRP record
    // is duplicated.
    if (SetParentGroup(dragged, oldParent, target, copy)) tree.RefreshTree();
}

// A type names its single parent in its own record, unlike a group with its link rows. A move
// therefore updates TP_PARENT_ID, and a copy has to insert a new type.
void TD2::MoveTypeNode(TGrpListTreeForm& tree, const QString& nodeKey, const QString& oldParentKey,
                       const QString& newParentKey, bool copy)
{
    const int node = groupKeyOf(nodeKey);
    const int oldParent = groupKeyOf(oldParentKey);
    const int newParent = groupKeyOf(newParentKey);
    // Dropping a node on its present parent does nothing, even when copying.
    if (node == 0 || newParent == oldParent) return;
    // A copy starts with no types below it and cannot close a ring, so only a move is checked.
    if (!copy && typesBelow(node).contains(newParent)) {
        message(QStringLiteral("Циклічне посилання"), core::MsgKind::Error);
        return;
    }
    const bool written = writeReported([&] {
        if (!copy) {
            D1->UpdateRecord(QStringLiteral("TYPES"), {QStringLiteral("TP_KEY_ID")}, {node},
                             {QStringLiteral("TP_PARENT_ID")}, {newParent}, false, false);
            return;
        }
        // TP_KEY_ID is left out, since the copy must not take the original's key. Types below the
        // node are not copied.
        const QStringList copied{QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_USER_ID"),
                                 QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_SNAME"),
                                 QStringLiteral("TP_LNAME"), QStringLiteral("TP_USERNAME")};
        auto q = D1->NewWriteQuery();
        q->setSql(QStringLiteral("SELECT ") + copied.join(QStringLiteral(", ")) +
                  QStringLiteral(" FROM TYPES WHERE TP_KEY_ID = :K"));
        q->setParam(QStringLiteral("K"), node);
        q->open();
        // The type may have been deleted since the tree was read; throwing keeps the write from
        // being committed.
        if (q->isEmpty()) throw VedError(QStringLiteral("Тип ") + nodeKey + QStringLiteral(" не знайдено"));
        QStringList fields{QStringLiteral("TP_PARENT_ID")};
        QVariantList values{newParent};
        for (const QString& f : copied) {
            fields << f;
            values << q->field(f).asVariant();
        }
        q->close();
        D1->InsertRecord(QStringLiteral("TYPES"), fields, values, false);
    });
    // After a failure the tree stays as it was, which still matches the rolled-back database.
    if (written) tree.RefreshTree();
}
