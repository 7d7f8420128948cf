/*
 * Supplies the sales list shape with what is particular to acts: statements, columns, editor,
 * printing and menu. The SQL comes from the act rules for the table named by Kind(), so a list
 * built through the protected constructor over another table reads its own rows. Editing goes
 * through the editor registry and deletion through D2, both given this list's query and settings.
 */
#include "documents/sales/act/ListActForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/TD1.h"
#include "documents/sales/act/ActForm.h"
#include "documents/sales/act/ActRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"

#include <QAction>

namespace sales {

namespace {

// The A_ fields belong to the act itself; F_SNAME and U_SNAME come from the counterparty and user
// joins of the list statement.
const SalesListColumn kActColumns[] = {
    {"A_ACTIVE", "А", 10},
    {"A_DDATE", "Дата", 60},
    {"A_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"A_TOTAL", "Сума", 80},
    {"A_ORDER_TEXT", "Замовлення", 200},
    {"A_STATUS", "Статус", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"A_USERNAME", "Змінив", 70},
    {"A_CHNG_DDATE", "Змінено", 130},
    {"A_CRT_DDATE", "Створено", 130},
};

} // namespace

TListActForm::TListActForm(QWidget* parent) : TListActForm(SalesListKindOf(QStringLiteral("ACT")), parent) {}

TListActForm::TListActForm(const SalesListKind& kind, QWidget* parent) : TSalesListForm(kind, parent)
{
    setWindowTitle(QString::fromUtf8(kind.caption));
}

TListActForm::~TListActForm() = default;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const QList<SalesListColumn>& TListActForm::ActColumns()
{
    static const QList<SalesListColumn> columns(std::begin(kActColumns), std::end(kActColumns));
    return columns;
}

QString TListActForm::ListSql(const QStringList& paramNames) const
{
    return act::ListSql(QString::fromLatin1(Kind().table), paramNames);
}
QString TListActForm::PrintSql() const { return act::PrintSql(QString::fromLatin1(Kind().table)); }
QList<SalesListColumn> TListActForm::Columns() const { return ActColumns(); }
TSalesDocForm* TListActForm::CreateEditor() { return new TActForm(this); }

// The editor is opened by its registered name, which must match the one it was registered under.
void TListActForm::OpenEditor(int key)
{
    framework::OpenEditor(QStringLiteral("TActForm"), ListQuery(), key, Settings());
}

bool TListActForm::DeleteKeys(const QString& keys) { return D2->DeleteAct(keys, ListQuery(), Settings()); }

// Prints the current row; a key of 0 means there is none. The document name and A_KEY_ID are fixed
// to the act, and A_KEY_ID must equal the parameter PrintSql writes from the table's prefix. A
// list over another table therefore needs its own override.
void TListActForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    D1->PrintDocument(QStringLiteral("ACT"), PrintSql(),
                      PrintFileName(QStringLiteral("Акт: префікс"), QStringLiteral("Акт_"),
                                    QStringLiteral("Акт: зберігати до файлу")),
                      QStringLiteral("A_KEY_ID"), key, Settings(), QString(), false, true);
}

// Takes an action out of use without deleting it, so pointers to it remain valid; a name that is
// not found is passed over. The update rule is replaced too, because an action merely disabled
// once could be enabled again by its next update.
void TListActForm::DropAction(const QString& name)
{
    if (QAction* a = FindAction(name)) {
        a->setShortcut(QKeySequence());
        core::SetActionUpdate(a, [] { return false; });
        removeAction(a);
    }
}

void TListActForm::CreateKindActions()
{
    // Its status is set from the list; the sixth sign is the word "дата" itself.
    AddStatusActions("Статус акту", "Змінити статус акт виконаних робіт", true);
    // These names must stay out of MenuOrder as well, since dropping an action does not edit that
    // list.
    for (const char* name : {"GTypeActAction", "GStateActAction", "GMasterUserAction", "FStateActAction",
                             "FMasterUserActAction", "FTypeActAction"})
        DropAction(QString::fromLatin1(name));
}

// A dash is a separator, a name after > opens a submenu with that title, and < closes it. Each >
// needs its <, or the entries that follow would land inside the submenu.
QStringList TListActForm::MenuOrder() const
{
    return {QStringLiteral("NewActAction"),       QStringLiteral("CopyActAction"),
            QStringLiteral("TemplateActAction"),  QStringLiteral("EditActAction"),
            QStringLiteral("DeleteActAction"),    QStringLiteral("-"),
            QStringLiteral("PrintActAction"),     QStringLiteral("MessageActAction"),
            QStringLiteral(">Статус акту"),       QStringLiteral("S1ActAction"),
            QStringLiteral("S2ActAction"),        QStringLiteral("S3ActAction"),
            QStringLiteral("S4ActAction"),        QStringLiteral("S5ActAction"),
            QStringLiteral("S6ActAction"),        QStringLiteral("<"),
            QStringLiteral("-"),                  QStringLiteral("FindActAction"),
            QStringLiteral("FirmActAction"),      QStringLiteral("RefreshActAction"),
            QStringLiteral("HistoryActAction"),   QStringLiteral("-"),
            QStringLiteral(">Виконати"),          QStringLiteral("GSelectAllActAction"),
            QStringLiteral("GActiveActAction"),   QStringLiteral("GMessageActAction"),
            QStringLiteral("<"),                  QStringLiteral("-"),
            QStringLiteral("ExportActAction")};
}

} // namespace sales
