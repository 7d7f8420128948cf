/*
 * Shows the e-mail texts stored in EMAIL_TPL, with one query serving both templates and mailings.
 * The constructor gives ListSql() to the base class, lays out columns named after its fields and
 * ties the actions to base class methods or to RunEditor(). The form keeps no record of which kind
 * of text it lists: MailingList() reads that from the query's ET_IS_TEMPLATE parameter each time
 * an editor is opened. An accepted edit or a deletion reaches the grid through RefreshList().
 */
#include "exchange/mail/ListSendEmailForm.h"
#include "exchange/mail/EmailTplForm.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/db/Query.h"

#include <QAction>

namespace exchange {

namespace {

using directories::ListActionDef;
const ListActionDef kSelect{"SelectSendEmailAction", "Вибрати", nullptr, nullptr, core::akEdit};
const ListActionDef kNew{"NewSendEmailAction", "Новий", nullptr, "Ctrl+N", core::akNew};
const ListActionDef kCopy{"CopySendEmailAction", "Копія", nullptr, "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kEdit{"EditSendEmailAction", "Редагувати", nullptr, "Ctrl+O", core::akEdit};
const ListActionDef kDelete{"DeleteSendEmailAction", "Стерти", nullptr, "Ctrl+Del", core::akDelete};
const ListActionDef kRefresh{"RefreshSendEmailAction", "Обновити", nullptr, "Ctrl+R", core::akRefresh};
const ListActionDef kExport{"ExportSendEmailAction", "Експорт списку", nullptr, "Ctrl+E", core::akExport};

} // namespace

QString TListSendEmailForm::TypeNameSql()
{
    // The kind of document as the user knows it, not the table's name it is kept under.
    QString sql = QStringLiteral("CASE ET.ET_TYPE");
    // Each code becomes one WHEN branch with its table caption as a quoted literal. A type outside
    // this list falls to the ELSE branch and shows its raw code, so a new kind of document needs
    // its code added here to get a readable name.
    for (const char* t : {"FIRM", "DOG", "SCHET", "OFFER", "FORMA", "PROEKT", "PDRAFT", "ACT", "RASHOD", "STAND"})
        sql += QStringLiteral(" WHEN '") + QString::fromLatin1(t) + QStringLiteral("' THEN ") +
               core::QuoteStr(core::TableCaption(QString::fromLatin1(t)));
    return sql + QStringLiteral(" ELSE ET.ET_TYPE END");
}

QString TListSendEmailForm::ListSql()
{
    // The row whose key equals :ET_KEY_ID comes back whatever its period, type or deleted mark;
    // other rows must pass all the filters. Passing -1 in :FILTER_FET_TYPE turns the type
    // condition off. The LEFT JOIN keeps texts whose ET_MASTER_USER matches no user, with the U_
    // fields null.
    return QStringLiteral("SELECT ET.*, U.*, ") + TypeNameSql() + QStringLiteral(
        " AS ET_TYPE_NAME FROM EMAIL_TPL ET  LEFT JOIN USERS U ON (U.U_KEY_ID=ET.ET_MASTER_USER)  WHERE "
        "((ET.ET_KEY_ID=:ET_KEY_ID)  OR ((ET.ET_IS_TEMPLATE=:ET_IS_TEMPLATE) AND (ET.ET_PERIOD_ID=:ET_PERIOD_ID) AND "
        "((ET.ET_TYPE=:ET_TYPE) OR (:FILTER_FET_TYPE = -1)) AND (ET.ET_IS_DELETED=0)))  ORDER BY ET_SNAME COLLATE WIN1251_UA");
}

TListSendEmailForm::TListSendEmailForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListSendEmailForm"), QStringLiteral("EMAIL_TPL"), QStringLiteral("ET_KEY_ID"),
                         parent)
{
    setWindowTitle(QStringLiteral("Шаблони e-mail повідомлень"));
    resize(760, 420);
    SetListSql(ListSql(), QStringLiteral("EmailTplDS"));
    // The names must be fields that ListSql() returns: ET_TYPE_NAME exists only as the alias of
    // the CASE expression, and U_SNAME is not an EMAIL_TPL column by its prefix but comes with the
    // join to USERS.
    SetColumns({{"ET_SNAME", "Назва", 200},
                {"ET_TYPE_NAME", "Тип", 100},
                {"ET_SUBJECT", "Тема", 150},
                {"ET_TEXT", "Текст", 140},
                {"ET_PRIORITY", "Важливість", 80},
                {"ET_ATTACHFILE", "Документ", 60},
                {"U_SNAME", "Відповідальний К", 100},
                {"ET_USERNAME", "Змінив", 70},
                {"ET_CHNG_DDATE", "Змінено", 130},
                {"ET_CRT_DDATE", "Створено", 130}});
    // Tests the panel first because it may be null, then asks for exactly one selected row: with
    // none or several, CurrentKey() would not stand for the whole selection.
    const auto oneRow = [this] { return Panel() && Panel()->SelectedCount() == 1; };
    SelectAction = AddAction(kSelect, [this] {
        // The selected keys are put into D1 before SelectCurrent() runs, so whatever that call
        // sets off already finds them there.
        D1->SetSelectedText(Panel()->GetSelectedKeys(QStringLiteral("ET_KEY_ID")));
        SelectCurrent();
    }, oneRow);
    SelectAction->setVisible(false);
    NewAction = AddAction(kNew, [this] { RunEditor(0, false); });
    CopyAction = AddAction(kCopy, [this] { RunEditor(CurrentKey(), true); }, oneRow);
    EditAction = AddAction(kEdit, [this] { RunEditor(CurrentKey(), false); }, oneRow);
    DeleteAction = AddAction(kDelete, [this] {
        // Works on all the selected keys, which is why this action has no oneRow condition, unlike
        // copying and editing.
        D2->DeleteToBin(ListQuery(), QStringLiteral("EMAIL_TPL"), true, false, Settings(),
                        Panel()->GetSelectedKeys(QStringLiteral("ET_KEY_ID")), QStringLiteral("ET_KEY_ID"));
        RefreshList();
    });
    AddSeparator();
    RefreshAction = AddAction(kRefresh, [this] { RefreshList(); });
    ExportAction = AddAction(kExport, [this] { ExportList(); });
    SetSelectAction(SelectAction);
    SetEditAction(EditAction);
}

TListSendEmailForm::~TListSendEmailForm() = default;

// False without a query or when it has no ET_IS_TEMPLATE parameter, so such a list is treated as
// one of templates. The name is looked up before the parameter is read.
bool TListSendEmailForm::MailingList() const
{
    const QStringList names = ListQuery() ? ListQuery()->paramNames() : QStringList();
    return ListQuery() && names.contains(QStringLiteral("ET_IS_TEMPLATE")) &&
           ListQuery()->param(QStringLiteral("ET_IS_TEMPLATE")).toInt() == 0;
}

void TListSendEmailForm::RunEditor(int key, bool copy)
{
    // A new text is of the kind the list shows and of the document type it was asked for.
    const int index = PresetNames().indexOf(QStringLiteral("ET_TYPE"));
    // PresetNames() and PresetValues() are matched by position. Without an ET_TYPE preset the type
    // stays empty; with one, a text started from a list opened for SCHET gets SCHET.
    const QString type = index >= 0 ? PresetValues().value(index) : QString();
    // The list is read again only after the editor was accepted; a cancelled one leaves the grid
    // as it is.
    if (TEmailTplForm::Run(ListQuery(), key, copy, MailingList() ? 0 : 1, type, Settings()) == QDialog::Accepted)
        RefreshList();
}

} // namespace exchange
