/*
 * Sets up the sales list for the SCHET table: the base form asks this class for its queries,
 * columns, editor and menu, and the queries themselves come from the invoice rules.
 * CreateKindActions() ties each command to a method or a small lambda here, and MenuOrder() then
 * places the commands by name, so the names in both have to agree. Commands for one invoice start
 * from CurrentKey() and the current row of ListQuery(), while those for several pass on the text
 * of SelectedKeys(). Most work is handed to D1 and D2 together with the form's Settings(), which
 * carry the context the list was opened in.
 */
#include "documents/sales/invoice/ListSchetForm.h"
#include "core/data/ValueRules.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/SchetForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/TD2.h"
#include "framework/numbering/DocNumForms.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QMenu>
#include <QPair>

namespace sales {

namespace {

// The first text is a field of the row that invoice::ListSql() selects, so a column added here
// needs its field there too. In a caption the part before the bar names a group: "Фінанси|Сума"
// and "Фінанси|Борг" are Сума and Борг under the common heading Фінанси, and the columns of a
// group stand next to each other.
const SalesListColumn kInvoiceColumns[] = {
    {"S_ACTIVE", "А", 10},
    {"S_DDATE", "Дата", 60},
    {"S_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"S_TOTAL", "Фінанси|Сума", 80},
    {"S_TOTAL_DEBT", "Фінанси|Борг", 80},
    {"S_PAID", "Фінанси|+", 10},
    {"S_KURS", "Фінанси|Курс", 60},
    {"S_DATE_EX", "Фінанси|Термін", 60},
    {"S_TYPETP_SNAME", "Тип", 100},
    {"S_STATETP_SNAME", "Стан", 100},
    {"PK_NUMBER", "Проект", 60},
    {"U_SNAME", "Відповідальний", 100},
    {"S_ACT_N", "Підлеглі - кількість (#)|Акт.", 40},
    {"S_RASHOD_N", "Підлеглі - кількість (#)|Вид.", 40},
    {"S_NALOG_N", "Підлеглі - кількість (#)|Под.", 40},
    {"S_VYPISKA_N", "Підлеглі - кількість (#)|Вип.", 40},
    {"S_SVC_ALERT_ACTIVE", "Попередж.|А", 20},
    {"S_SVC_ALARM_N", "Попередж.|#", 40},
    {"S_USERNAME", "Змінив", 70},
    {"S_CHNG_DDATE", "Змінено", 130},
    {"S_CRT_DDATE", "Створено", 130},
};

// The documents made from an invoice: action, caption, shortcut, subordinate table.
struct SubordinateAction {
    // The action's object name, repeated in MenuOrder() to give it its place.
    const char* name;
    const char* caption;
    const char* shortcut;
    // Used as the key for everything about the new document: the builder looked up for the pair
    // with SCHET, the right to insert, and the wording of the tip.
    const char* table;
};
// A row added here becomes an action by itself in CreateKindActions(), but its name has to be
// added to the "Документ на основі" group of MenuOrder() by hand.
const SubordinateAction kSubordinates[] = {
    {"NewRashodSchetAction", "Нову видаткову на основі", "Ctrl+Alt+R", "RASHOD"},
    {"NewActSchetAction", "Новий акт на основі", "Ctrl+Alt+A", "ACT"},
    {"NewNalogSchetAction", "Нову податкову на основі", "Ctrl+Alt+N", "NALOG"},
    {"NewVypiskaSchetAction", "Нову виписку на основі", "Ctrl+Alt+V", "VYPISKA"},
    {"NewKasInSchetAction", "Новий кас. ордер на основі", "Ctrl+Alt+K", "KASIN"},
};

} // namespace

TListSchetForm::TListSchetForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("SCHET")), parent)
{
    setWindowTitle(QStringLiteral("Рахунки"));
}

TListSchetForm::~TListSchetForm() = default;

// The list is built from the array on the first call and shared by later ones. Being static, it
// can be read without a list form; Columns() returns the same set to the base form.
const QList<SalesListColumn>& TListSchetForm::InvoiceColumns()
{
    static const QList<SalesListColumn> columns(std::begin(kInvoiceColumns), std::end(kInvoiceColumns));
    return columns;
}

QString TListSchetForm::ListSql(const QStringList& paramNames) const { return invoice::ListSql(paramNames); }
QString TListSchetForm::TypeTreeSql(const QStringList& paramNames) const { return invoice::TypeTreeSql(paramNames); }
QString TListSchetForm::StateCategory() const { return QStringLiteral("SchetState"); }
QString TListSchetForm::MasterUserColumn() const { return QStringLiteral("S_MASTER_USER"); }
QString TListSchetForm::PrintSql() const { return invoice::PrintSql(); }
QList<SalesListColumn> TListSchetForm::Columns() const { return InvoiceColumns(); }
TSalesDocForm* TListSchetForm::CreateEditor() { return new TSchetForm(this); }

// The editor is opened by its registered name and not through CreateEditor(), so the text
// "TSchetForm" has to match the name the editor is registered under.
void TListSchetForm::OpenEditor(int key)
{
    framework::OpenEditor(QStringLiteral("TSchetForm"), ListQuery(), key, Settings());
}

bool TListSchetForm::DeleteKeys(const QString& keys) { return D2->DeleteSchet(keys, ListQuery(), Settings()); }

// Each AddAction() call gives the description of a command, then what it runs and, in some calls,
// a last lambda that decides whether it is available. Lambdas that capture this read the current
// row or the selection when they run, not when the menu is built.
void TListSchetForm::CreateKindActions()
{
    using namespace core;
    AddAction({"PrintSchetZakazAction", "Друк заявки", "Друк замовлення для рахунку", "Ctrl+Shift+P", akPrint, true},
              [this] { PrintOrderApplication(); }, [] { return TD1::HasPrintDialog(); });
    AddAction({"GSetKursSchetAction", "Встановити курс", nullptr, nullptr, akGroupChange, false},
              [this] { GroupSetRate(); });
    // Pairs every action of the group with its subordinate table, for the tips set further down.
    // The first pair is the group's own action, which runs nothing; its empty table name makes
    // SeveralInvoicesText() return the general sentence alone.
    QList<QPair<QAction*, QString>> madeFromOne;
    madeFromOne.append({AddAction({"NewDocSchetAction", "Документ на основі", nullptr, nullptr, akEdit, true}, [] {}),
                        QString()});
    for (const SubordinateAction& s : kSubordinates) {
        // A string of its own for each pass, captured by value below, since the lambdas run long
        // after the loop has ended.
        const QString slave = QString::fromLatin1(s.table);
        QAction* made = AddAction({s.name, s.caption, nullptr, s.shortcut, akEdit, true},
                                  [this, slave] {
                                      BuildSubordinate(QStringLiteral("SCHET"), slave, ListQuery(), CurrentKey(),
                                                       Settings());
                                      // The list shows how many subordinates an invoice has
                                      // (S_RASHOD_N, S_ACT_N and others), so it is read again
                                      // after the builder returns.
                                      RefreshList();
                                  },
                                  // Made only where its builder is registered and the user may insert it.
                                  [slave] {
                                      return HasSubordinateBuilder(QStringLiteral("SCHET"), slave) &&
                                             D1->CheckActionRight(slave, 1, core::akNewChild);
                                  });
        madeFromOne.append({made, slave});
    }
    // A document is made from one invoice: with several chosen the actions are off, and
    // their tips say why and how one payment covers several invoices.
    const auto explain = [this, madeFromOne] {
        // Worked out each time a menu is about to show, because the selection may have changed
        // since the last time. With one invoice or none the tip is set back to an empty text,
        // otherwise the explanation would stay after the selection was narrowed.
        const bool several = SelectedCount() > 1;
        for (const auto& [action, slave] : madeFromOne) {
            if (!action) continue;
            action->setToolTip(several ? SeveralInvoicesText(slave) : QString());
            action->setStatusTip(action->toolTip());
        }
        // Qt menus don't show the tool tips of their actions unless told to. The switch is set on
        // the submenus directly under each root, which is where the actions made from an invoice
        // are placed.
        for (QMenu* root : {PopupMenu(), WindowMenu()})
            for (QAction* item : root->actions())
                if (item->menu()) item->menu()->setToolTipsVisible(true);
    };
    connect(PopupMenu(), &QMenu::aboutToShow, this, explain);
    connect(WindowMenu(), &QMenu::aboutToShow, this, explain);
    AddAction({"SlaveSchetAction", "Всі підлеглі документи", nullptr, "Ctrl+U", akEdit, true},
              [this] { ShowSubordinates(); });
    AddAction({"OpenDocSchetAction", "Пов’язані документи", nullptr, "Ctrl+W", akEdit, true},
              [this] { OpenRelatedDocuments(); });
    AddAction({"TaskSchetAction", "Завдання", nullptr, "Ctrl+B", akOpen, false}, QStringLiteral("TASK"),
              [this] { OpenDocTasks(QStringLiteral("SCHETTASK"), QStringLiteral("S_KEY_ID")); });
    AddAction({"DocNumSchetAction", "Нумерація документів", nullptr, "Ctrl+I", akOpen, false},
              QStringLiteral("DOC_NUM"), [this] { OpenSubordinateNumbering(); }, [this] { return CurrentKey() != 0; });
    AddAction({"HSchetAction", "Історія", nullptr, nullptr, akOpen, false}, [] {});
    AddAction({"ShowHistorySchetAction", "Історія контактів", nullptr, "Ctrl+0", akEdit, true},
              [this] {
                  // The history list is opened for a counterparty, so the S_F_ID of the current
                  // invoice is put into the settings as F_KEY_ID before OpenTableList() receives
                  // them; the order of the two calls matters.
                  TD1::SetSettingValue(QStringLiteral("F_KEY_ID"),
                                       ListQuery()->field(QStringLiteral("S_F_ID")).asString(), MutableSettings());
                  D1->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, Settings());
              },
              [] {
                  return framework::ListKeyOpens(QStringLiteral("FIRM>FIRM_HIS")) &&
                         D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen);
              });
    AddAction({"NewMasterHistorySchetAction", "+ Новий (майстер)", nullptr, "Ctrl+1", akOpen | akEdit, true},
              QStringLiteral("FIRM"),
              [this] {
                  D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")},
                                          {ListQuery()->field(QStringLiteral("S_F_ID")).asString()}, Settings());
              },
              [] {
                  return TD2::HasFirmHistoryEntry() && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew);
              });
    AddAction({"SvcAlarmSchetAction", "Попередження оплати", nullptr, "Ctrl+L", akOpen, false},
              QStringLiteral("SVC_ALARM"),
              [this] {
                  // Takes the whole selection, not just the current row, so the warnings list is
                  // opened for all chosen invoices at once.
                  TD1::SetSettingValue(QStringLiteral("S_KEY_ID"), SelectedKeys(), MutableSettings());
                  D1->OpenTableList(QStringLiteral("SCHET>SVC_ALARM"), true, Settings());
              },
              [] { return framework::ListKeyOpens(QStringLiteral("SCHET>SVC_ALARM")); });
}

// Besides action names the list holds marks: "-" is a separator, ">" with a text opens a submenu
// of that caption, and "<" closes it, so each ">" needs its "<". Names not created in
// CreateKindActions(), such as "NewSchetAction", belong to the actions common to sales lists.
QStringList TListSchetForm::MenuOrder() const
{
    return {QStringLiteral("NewSchetAction"),
            QStringLiteral("CopySchetAction"),
            QStringLiteral("TemplateSchetAction"),
            QStringLiteral("EditSchetAction"),
            QStringLiteral("DeleteSchetAction"),
            QStringLiteral("-"),
            QStringLiteral("PrintSchetAction"),
            QStringLiteral("PrintSchetZakazAction"),
            QStringLiteral("MessageSchetAction"),
            QStringLiteral("-"),
            QStringLiteral("FindSchetAction"),
            QStringLiteral("FirmSchetAction"),
            QStringLiteral("RefreshSchetAction"),
            QStringLiteral(">Історія"),
            QStringLiteral("HistorySchetAction"),
            QStringLiteral("ShowHistorySchetAction"),
            QStringLiteral("NewMasterHistorySchetAction"),
            QStringLiteral("SvcAlarmSchetAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("SlaveSchetAction"),
            QStringLiteral("-"),
            QStringLiteral("TaskSchetAction"),
            QStringLiteral("OpenDocSchetAction"),
            QStringLiteral(">Документ на основі"),
            QStringLiteral("NewRashodSchetAction"),
            QStringLiteral("NewActSchetAction"),
            QStringLiteral("NewNalogSchetAction"),
            QStringLiteral("NewVypiskaSchetAction"),
            QStringLiteral("NewKasInSchetAction"),
            QStringLiteral("<"),
            QStringLiteral(">Виконати"),
            QStringLiteral("GSelectAllSchetAction"),
            QStringLiteral("GTypeSchetAction"),
            QStringLiteral("GStateSchetAction"),
            QStringLiteral("GActiveSchetAction"),
            QStringLiteral("GSetKursSchetAction"),
            QStringLiteral("GMasterUserAction"),
            QStringLiteral("GMessageSchetAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("DocNumSchetAction"),
            QStringLiteral("ExportSchetAction")};
}

// KASIN and VYPISKA are payments, which can be spread over several invoices, so they get a second
// sentence on how to do it. For RASHOD, ACT, NALOG and the empty name only the first sentence is
// returned.
QString TListSchetForm::SeveralInvoicesText(const QString& slaveTable)
{
    QString text = QStringLiteral("Документ на основі робиться з одного рахунку: виберіть у списку один рахунок.");
    if (slaveTable == QLatin1String("KASIN") || slaveTable == QLatin1String("VYPISKA"))
        text += QStringLiteral(" Щоб одна оплата покрила кілька рахунків, додайте інші рахунки на вкладці «Основа» "
                               "нового документа: оплата розподілиться між ними.");
    return text;
}

void TListSchetForm::OpenRelatedDocuments()
{
    const int key = CurrentKey();
    if (!key) return;
    // Works on a copy, so the key of this one invoice reaches the side menu without staying in the
    // list's own settings.
    core::SettingsList settings = Settings();
    TD1::SetSettingValue(QStringLiteral("S_KEY_ID"), QString::number(key), settings);
    TSlaveMenuForm::Open(QStringLiteral("SCHET"),
                         ListQuery()->field(QStringLiteral("S_NUMBER")).asString().trimmed() + QStringLiteral(", ") +
                             ListQuery()->field(QStringLiteral("F_SNAME")).asString(),
                         false, settings, this);
}

// Goes from selection to question, number, rule and a single write; an empty selection, a
// cancelled dialog, a text that is no number or a rate outside the rule each end it before
// anything is written.
void TListSchetForm::GroupSetRate()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    QString value = QStringLiteral("1");
    if (!D2->AssistQueryDlg(QStringLiteral("Зміна курсу"), QStringLiteral("Вкажіть новий курсу"), value)) return;
    bool ok = false;
    const double rate = value.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok) {
        core::messageDlg(QStringLiteral("Невірне число!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    // A rate is above zero, as its field in the invoice takes it.
    if (const QString breach = core::ValueRuleBreach(core::ValueRuleOf(QStringLiteral("S_KURS")), rate); !breach.isEmpty()) {
        core::messageDlg(QStringLiteral("Курс «%1» не записано: %2.").arg(value.trimmed(), breach), core::MsgKind::Error,
                         core::mbOK);
        return;
    }
    auto q = D1->NewWriteQuery();
    // The keys become part of the statement's text because their number varies, so they have to be
    // a plain list of integers; the rate goes in as a parameter. One statement covers all the
    // chosen invoices.
    q->setSql(invoice::GroupRateSql(keys));
    q->setParam(QStringLiteral("S_KURS"), rate);
    try {
        D1->ExecWrite(*q);
    } catch (const db::DbError&) {
        // Rolled back and told by the write; the rates stay as they were.
    }
}

// Prints the current invoice only, even with several selected. The file name is made from the
// order's own settings, with "Замовл_" as the prefix passed beside the setting's name.
void TListSchetForm::PrintOrderApplication()
{
    const int key = CurrentKey();
    if (!key) return;
    D1->PrintDocument(QStringLiteral("ZAKAZ"), invoice::OrderPrintSql(),
                      PrintFileName(QStringLiteral("Замовлення: префікс"), QStringLiteral("Замовл_"),
                                    QStringLiteral("Замовлення: зберігати до файлу")),
                      QStringLiteral("S_KEY_ID"), key, Settings(), QStringLiteral("SCHETZAKAZ"), false, true);
}

void TListSchetForm::ShowSubordinates()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    D2->ShowSlaveDocs(QStringLiteral("SCHET"), keys, QString(), QString(), QString(), QString(), QString(), true, true,
                      false, Settings());
}

// The action that leads here is available only when CurrentKey() is not 0, so the numbering gets a
// real owner. Column names and values run in parallel: DN_MASTER_TABLE goes with SCHET and
// DN_MASTER_ID with the key. The pair is passed twice and both copies have to stay the same.
void TListSchetForm::OpenSubordinateNumbering()
{
    const QString key = QString::number(CurrentKey());
    TDocNumListForm form(this);
    form.OpenList(QStringLiteral("SCHETDOC_NUM"),
                  QStringLiteral("Нумерація підлеглих документів -> ") + core::TableCaption(QStringLiteral("SCHET")),
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {QStringLiteral("SCHET"), key},
                  {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")}, {QStringLiteral("SCHET"), key},
                  Settings());
    core::execModal(form);
}

} // namespace sales
