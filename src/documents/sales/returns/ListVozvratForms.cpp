/*
 * Adapts the act list to the two kinds of return waybills. Each class hands its table's kind to
 * TListActForm and overrides the hooks for columns, editor, deletion, printing and menu. Both take
 * captions and widths from one helper, with field names of their own. Action names end in the
 * kind, so the names dropped in CreateKindActions and those listed in MenuOrder have to agree.
 */
#include "documents/sales/returns/ListVozvratForms.h"

#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/returns/VozvratForms.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include <QAction>

namespace sales {

namespace {

// The parameter is a reference to an array of exactly nine, so a field list of another length does
// not compile. Fields, captions and widths are matched by position: the fourth field, F_SNAME,
// gets the caption "Фірма" and width 140. A new column needs an entry in each array and a new
// count here.
QList<SalesListColumn> returnColumns(const char* const (&fields)[9])
{
    static const char* const captions[] = {"А", "Дата", "Номер", "Фірма", "Сума", "Відповідальний К", "Змінив",
                                           "Змінено", "Створено"};
    static const int widths[] = {10, 60, 60, 140, 80, 100, 70, 130, 130};
    QList<SalesListColumn> out;
    for (int i = 0; i < 9; ++i) out << SalesListColumn{fields[i], captions[i], widths[i]};
    return out;
}

// The order must follow the captions in returnColumns, since only the position links a field to
// its heading.
const char* const kVozvratCColumns[9] = {"VC_ACTIVE", "VC_DDATE", "VC_NUMBER", "F_SNAME", "VC_TOTAL",
                                         "U_SNAME",   "VC_USERNAME", "VC_CHNG_DDATE", "VC_CRT_DDATE"};
const char* const kVozvratPColumns[9] = {"VP_ACTIVE", "VP_DDATE", "VP_NUMBER", "F_SNAME", "VP_TOTAL",
                                         "U_SNAME",   "VP_USERNAME", "VP_CHNG_DDATE", "VP_CRT_DDATE"};

// The filters, type, state and responsible-user changes no return has.
const char* const kReturnDropped[] = {"GType", "GState", "FState", "FMasterUser", "FType"};

} // namespace

// --- from a customer ---------------------------------------------------------------------------

TListVozvratCForm::TListVozvratCForm(QWidget* parent) : TListActForm(SalesListKindOf(QStringLiteral("VOZVRATC")), parent)
{
}

QList<SalesListColumn> TListVozvratCForm::Columns() const { return returnColumns(kVozvratCColumns); }
TSalesDocForm* TListVozvratCForm::CreateEditor() { return new TVozvratCForm(this); }
void TListVozvratCForm::OpenEditor(int key)
{
    // The editor is found by its registered name and works on this list's query and settings, so
    // the string must match the name in the registry.
    framework::OpenEditor(QStringLiteral("TVozvratCForm"), ListQuery(), key, Settings());
}
bool TListVozvratCForm::DeleteKeys(const QString& keys) { return D2->DeleteVozvratC(keys, ListQuery(), Settings()); }

void TListVozvratCForm::PrintDocument()
{
    // Key 0 means there is no current row, and nothing is printed.
    const int key = CurrentKey();
    if (!key) return;
    // The waybill's prefix marked as a return.
    const QString prefixSetting = QStringLiteral("Видаткова: префікс");
    // The built-in prefix is used only when the setting is absent, giving "Видат_-П"; a setting
    // stored empty is respected and gives just "-П".
    const QString prefix =
        (Settings().contains(prefixSetting) ? Settings().value(prefixSetting) : QStringLiteral("Видат_")) +
        QStringLiteral("-П");
    QString fileName;
    // The flag is true only when the setting holds exactly "-1". The number and counterparty are
    // read from the current row, the same one whose key is printed.
    TD2::MakeDocFileName(Settings().value(QStringLiteral("Видаткова: зберігати до файлу")) == QLatin1String("-1"),
                         prefix, ListQuery()->field(QStringLiteral("VC_NUMBER")).asString(),
                         ListQuery()->field(QStringLiteral("F_SNAME")).asString(), fileName);
    D1->PrintDocument(QStringLiteral("VOZVRATC"), PrintSql(), fileName, QStringLiteral("VC_KEY_ID"), key, Settings(),
                      QString(), false, true);
}

void TListVozvratCForm::CreateKindActions()
{
    // Each head is joined with the kind's suffix, so "GType" becomes "GTypeVozvratCAction".
    for (const char* head : kReturnDropped)
        DropAction(QString::fromLatin1(head) + QStringLiteral("VozvratCAction"));
    // This name carries no kind suffix, so the loop cannot build it.
    DropAction(QStringLiteral("GMasterUserAction"));
}

QStringList TListVozvratCForm::MenuOrder() const
{
    // These are action object names, with "-" between groups and the group actions placed between
    // ">Виконати" and "<". None of the dropped actions may appear here.
    return {QStringLiteral("NewVozvratCAction"),      QStringLiteral("CopyVozvratCAction"),
            QStringLiteral("TemplateVozvratCAction"), QStringLiteral("EditVozvratCAction"),
            QStringLiteral("DeleteVozvratCAction"),   QStringLiteral("-"),
            QStringLiteral("PrintVozvratCAction"),    QStringLiteral("MessageVozvratCAction"),
            QStringLiteral("-"),                      QStringLiteral("FindVozvratCAction"),
            QStringLiteral("FirmVozvratCAction"),     QStringLiteral("RefreshVozvratCAction"),
            QStringLiteral("HistoryVozvratCAction"),  QStringLiteral("-"),
            QStringLiteral(">Виконати"),              QStringLiteral("GSelectAllVozvratCAction"),
            QStringLiteral("GMessageVozvratCAction"), QStringLiteral("GActiveVozvratCAction"),
            QStringLiteral("<"),                      QStringLiteral("-"),
            QStringLiteral("ExportVozvratCAction")};
}

// --- to a supplier -----------------------------------------------------------------------------

TListVozvratPForm::TListVozvratPForm(QWidget* parent) : TListActForm(SalesListKindOf(QStringLiteral("VOZVRATP")), parent)
{
}

QList<SalesListColumn> TListVozvratPForm::Columns() const { return returnColumns(kVozvratPColumns); }
TSalesDocForm* TListVozvratPForm::CreateEditor() { return new TVozvratPForm(this); }
void TListVozvratPForm::OpenEditor(int key)
{
    // Uses the registered name of the supplier editor, while CreateEditor above builds the same
    // class directly.
    framework::OpenEditor(QStringLiteral("TVozvratPForm"), ListQuery(), key, Settings());
}
bool TListVozvratPForm::DeleteKeys(const QString& keys) { return D2->DeleteVozvratP(keys, ListQuery(), Settings()); }

void TListVozvratPForm::PrintDocument()
{
    const int key = CurrentKey();
    // As in the customer list, no current row means nothing to print.
    if (!key) return;
    // The printed copy is never kept in a file.
    D1->PrintDocument(QStringLiteral("VOZVRATP"), PrintSql(), QString(), QStringLiteral("VP_KEY_ID"), key, Settings(),
                      QString(), false, true);
}

void TListVozvratPForm::CreateKindActions()
{
    for (const char* head : kReturnDropped)
        DropAction(QString::fromLatin1(head) + QStringLiteral("VozvratPAction"));
    // A second pass removes the e-mail, template and group actions that the customer list keeps;
    // the head "G" alone gives "GVozvratPAction".
    for (const char* head : {"Message", "Template", "G", "GSelectAll", "GActive", "GMessage"})
        DropAction(QString::fromLatin1(head) + QStringLiteral("VozvratPAction"));
    DropAction(QStringLiteral("GMasterUserAction"));
}

QStringList TListVozvratPForm::MenuOrder() const
{
    // The shorter menu has no submenu, because the group actions it would hold are dropped above.
    return {QStringLiteral("NewVozvratPAction"),     QStringLiteral("CopyVozvratPAction"),
            QStringLiteral("EditVozvratPAction"),    QStringLiteral("DeleteVozvratPAction"),
            QStringLiteral("-"),                     QStringLiteral("PrintVozvratPAction"),
            QStringLiteral("-"),                     QStringLiteral("FindVozvratPAction"),
            QStringLiteral("FirmVozvratPAction"),    QStringLiteral("RefreshVozvratPAction"),
            QStringLiteral("HistoryVozvratPAction"), QStringLiteral("-"),
            QStringLiteral("ExportVozvratPAction")};
}

} // namespace sales
