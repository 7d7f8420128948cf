/*
 * Presents the contracts as a list and starts from it what is done with a contract: editing,
 * deletion, printing, making child documents and bulk recalculation. The overrides supply the
 * shared list with SQL, columns and menu layout, while the SQL text and the debt rules stay in the
 * contract namespace. CreateKindActions ties action names to handlers and conditions, and
 * MenuOrder refers to the same names, so the two must change together. Handlers work either on the
 * current row (CurrentKey, where 0 means no row) or on the whole selection (SelectedKeys, a
 * comma-separated text).
 */
#include "documents/sales/contract/ListDogForm.h"

#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/common/SlaveMenuForms.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/contract/DogForm.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>

namespace sales {

namespace {

// A caption written as "group|title" repeats its group text on neighbouring rows: the nine money
// columns from D_TOTAL to D_DATE2 all carry "Фінанси". Keep a new money column inside that run.
const SalesListColumn kContractColumns[] = {
    {"D_ACTIVE", "А", 10},
    {"D_DDATE", "Дата", 60},
    {"D_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 100},
    {"D_TOTAL", "Фінанси|Сума", 80},
    {"D_TOTAL_DEBT", "Фінанси|Борг", 60},
    {"D_TOTAL_PAID", "Фінанси|Сплачено", 80},
    {"D_SUM1", "Фінанси|Сума 1", 80},
    {"D_PAID1", "Фінанси|+", 10},
    {"D_DATE1", "Фінанси|Термін 1", 60},
    {"D_SUM2", "Фінанси|Сума 2", 80},
    {"D_PAID2", "Фінанси|+", 10},
    {"D_DATE2", "Фінанси|Термін 2", 60},
    {"PK_NUMBER", "Проект", 60},
    {"D_TYPETP_SNAME", "Тип", 100},
    {"D_STATETP_SNAME", "Стан", 100},
    {"D_STATUS", "Статус", 60},
    {"U_SNAME", "Відповідальний К", 100},
    {"D_SCHET_N", "Підлеглі - кількість (#)|Рах.", 30},
    {"D_ACT_N", "Підлеглі - кількість (#)|Акт.", 30},
    {"D_RASHOD_N", "Підлеглі - кількість (#)|Вид.", 30},
    {"D_NALOG_N", "Підлеглі - кількість (#)|Под.", 30},
    {"D_VYPISKA_N", "Підлеглі - кількість (#)|Вип.", 30},
    {"D_SVC_ALERT_ACTIVE", "Попередж.|А", 20},
    {"D_SVC_ALARM_N", "Попередж.|#", 40},
    {"D_USERNAME", "Змінив", 70},
    {"D_CHNG_DDATE", "Змінено", 130},
    {"D_CRT_DDATE", "Створено", 130},
};

// One kind of document that can be made from a contract. In CreateKindActions the table value both
// picks the builder and names the table whose right is checked, so it is an identifier and not
// display text.
struct ContractSubordinate {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
    const char* table;
};
// A new row gets its action from the loop in CreateKindActions, but its name must also be entered
// in MenuOrder, and a builder from DOG to its table must exist or the action's condition fails.
const ContractSubordinate kContractSubordinates[] = {
    {"NewSchetDogAction", "Новий рахунок на основі", "Сформувати рахунок на основі договору", "Ctrl+Alt+S", "SCHET"},
    {"NewRashodDogAction", "Нову видаткову на основі", "Сформувати видаткову на основі договору", "Ctrl+Alt+R",
     "RASHOD"},
    {"NewActDogAction", "Новий акт на основі", "Сформувати акт виконаних робіт на основі договору", "Ctrl+Alt+A", "ACT"},
    {"NewNalogDogAction", "Нову податкову на основі", "Сформувати податкову на основі договору", "Ctrl+Alt+N", "NALOG"},
    {"NewVypiskaDogAction", "Нову виписку на основі", "Ввести виписку на основі договору", "Ctrl+Alt+V", "VYPISKA"},
    {"NewKasInDogAction", "Новий кас. ордер на основі", "Сформувати прибутковий касовий ордер на основі договору",
     "Ctrl+Alt+K", "KASIN"},
};

} // namespace

TListDogForm::TListDogForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("DOG")), parent)
{
    setWindowTitle(QStringLiteral("Договори"));
}

TListDogForm::~TListDogForm() = default;

const QList<SalesListColumn>& TListDogForm::ContractColumns()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Columns() returns a QList by value, which shares this data until someone
    // changes it.
    static const QList<SalesListColumn> columns(std::begin(kContractColumns), std::end(kContractColumns));
    return columns;
}

QString TListDogForm::ListSql(const QStringList& paramNames) const { return contract::ListSql(paramNames); }
QString TListDogForm::TypeTreeSql(const QStringList& paramNames) const { return contract::TypeTreeSql(paramNames); }
QString TListDogForm::StateCategory() const { return QStringLiteral("DogState"); }
QString TListDogForm::MasterUserColumn() const { return QStringLiteral("D_MASTER_USER"); }
QString TListDogForm::PrintSql() const { return contract::PrintSql(); }
QList<SalesListColumn> TListDogForm::Columns() const { return ContractColumns(); }
TSalesDocForm* TListDogForm::CreateEditor() { return new TDogForm(this); }

void TListDogForm::OpenEditor(int key)
{
    // Goes through the editor registry by class name and not through CreateEditor, so this text
    // has to match the name the contract editor is registered under.
    framework::OpenEditor(QStringLiteral("TDogForm"), ListQuery(), key, Settings());
}

bool TListDogForm::DeleteKeys(const QString& keys) { return D2->DeleteDog(keys, ListQuery(), Settings()); }

// Relabels the print action that already exists and then adds the contract's own actions. The
// first text of each action is the name by which MenuOrder and FindAction reach it; a last lambda
// returning bool is the action's condition.
void TListDogForm::CreateKindActions()
{
    using namespace core;
    // The lookup may find nothing, so it is tested first. Only the caption and the tip are
    // replaced; what the action does stays as it was.
    if (QAction* p = FindAction(QStringLiteral("PrintDogAction"))) {
        p->setText(QStringLiteral("Друк договору"));
        p->setToolTip(QStringLiteral("Надрукувати договір"));
    }
    AddAction({"PrintDogZakazAction", "Друк заявки", "Друк замовлення для договору", "Ctrl+Shift+P", akPrint, true},
              [this] { PrintOrder(); }, [] { return TD1::HasPrintDialog(); });
    AddAction({"PrintDogVypiskaAction", "Друк виписок", "Надрукувати виписки договору", "Ctrl+Alt+P", akPrint, true},
              [this] { PrintStatements(); }, [] { return TD1::HasPrintDialog(); });
    AddStatusActions("Статус договору", "Змінити статус документу договору (пошта, підпис)");
    // Triggering this does nothing: the documents are made by the separate actions of the loop
    // below.
    AddAction({"NewDocDogAction", "Документ на основі", "Створити новий документ на основі договору", nullptr, akEdit,
               true},
              [] {});
    for (const ContractSubordinate& s : kContractSubordinates) {
        // Captured by value in both lambdas, because they run long after this pass of the loop has
        // ended.
        const QString slave = QString::fromLatin1(s.table);
        AddAction({s.name, s.caption, s.hint, s.shortcut, akEdit, true},
                  [this, slave] {
                      BuildSubordinate(QStringLiteral("DOG"), slave, ListQuery(), CurrentKey(), Settings());
                      // The rows carry the numbers of child documents (D_SCHET_N, D_ACT_N and so
                      // on), so they are read again after a child may have been added.
                      RefreshList();
                  },
                  [slave] {
                      // Two conditions: a builder for this pair must exist, and the user needs the
                      // right to create a child on the child's table, not on DOG. Without a
                      // builder the right is not asked at all.
                      return HasSubordinateBuilder(QStringLiteral("DOG"), slave) &&
                             D1->CheckActionRight(slave, 1, core::akNewChild);
                  });
    }
    AddAction({"SlaveDogAction", "Всі підлеглі документи", "Підлеглі документи для вибраних документів", "Ctrl+U",
               akEdit, true},
              [this] { ShowSubordinates(); });
    AddAction({"OpenDocDogAction", "Пов’язані документи", "Відкрити документи, пов’язані з вибраним договором",
               "Ctrl+W", akEdit, true},
              [this] {
                  const int key = CurrentKey();
                  if (!key) return;
                  // A copy, so D_KEY_ID is set just for the form opened here and the list's own
                  // settings keep their values.
                  core::SettingsList settings = Settings();
                  TD1::SetSettingValue(QStringLiteral("D_KEY_ID"), QString::number(key), settings);
                  // The number is trimmed before the comma is added: "15  " with the firm "Abc"
                  // gives "15, Abc".
                  TSlaveMenuForm::Open(QStringLiteral("DOG"),
                                       ListQuery()->field(QStringLiteral("D_NUMBER")).asString().trimmed() +
                                           QStringLiteral(", ") + ListQuery()->field(QStringLiteral("F_SNAME")).asString(),
                                       false, settings, this);
              });
    AddAction({"TaskDogAction", "Завдання", "Завдання, що створені з товарів вибраного договору", "Ctrl+B", akEdit,
               false},
              QStringLiteral("TASK"), [this] { OpenDocTasks(QStringLiteral("DOGTASK"), QStringLiteral("D_KEY_ID")); });
    AddAction({"DocNumDogAction", "Нумерація документів", nullptr, "Ctrl+I", akEdit, true}, QStringLiteral("DOC_NUM"),
              [this] { OpenSubordinateNumbering(); }, [this] { return CurrentKey() != 0; });
    AddAction({"SvcAlarmDogAction", "Попередження оплати", "Показати відправлені попередження по договору", "Ctrl+L",
               akEdit, true},
              QStringLiteral("SVC_ALARM"),
              [this] {
                  // Unlike the linked documents above, this changes the list's own settings, and
                  // the value is the whole selection, for example "12,15", and not one key.
                  // Settings() on the next line then carries it to the opened list.
                  TD1::SetSettingValue(QStringLiteral("D_KEY_ID"), SelectedKeys(), MutableSettings());
                  D1->OpenTableList(QStringLiteral("DOG>SVC_ALARM"), true, Settings());
              },
              [] { return framework::ListKeyOpens(QStringLiteral("DOG>SVC_ALARM")); });
    AddAction({"HDogAction", "Історія", nullptr, nullptr, akEdit, true}, [] {});
    AddAction({"ShowHistoryDogAction", "Історія контактів", "Показати історію контактів з фірмою", "Ctrl+0", akEdit,
               true},
              [this] {
                  // Contact history hangs on the firm and not on the contract, so the contract's
                  // D_F_ID is passed on under the name F_KEY_ID.
                  TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), ListQuery()->field(QStringLiteral("D_F_ID")).asString(),
                                       MutableSettings());
                  D1->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, Settings());
              },
              [] {
                  // The dispatcher must be able to open this list and the user must have the right
                  // to open FIRM_HIS; if either is missing the condition fails.
                  return framework::ListKeyOpens(QStringLiteral("FIRM>FIRM_HIS")) &&
                         D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen);
              });
    AddAction({"NewMasterHistoryInDogAction", "+ Новий (майстер)", "Створити новий контакт з фірмою", "Ctrl+1",
               akOpen | akEdit, true},
              QStringLiteral("FIRM"),
              [this] {
                  // The two braced lists run in parallel: FH_F_ID takes the contract's D_F_ID. A
                  // further column needs its value at the same position in the second list.
                  D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")},
                                          {ListQuery()->field(QStringLiteral("D_F_ID")).asString()}, Settings());
              },
              [] {
                  return TD2::HasFirmHistoryEntry() && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew);
              });
    AddAction({"GFormaUpdateDogAction", "Обновити форми", "Обновити активність форм", nullptr, akGroupChange, false},
              QStringLiteral("TASK"), [this] { UpdateFormaActivity(); });
    // PrintStatements finds this action by its name. If the name changed in one place only, the
    // statements would be printed without the recalculation and without any message.
    AddAction({"GUpdatePrognosisKursDogAction", "Обновити прогноз боргу", "Обновити прогноз боргу згідно курсу на сьогодні",
               nullptr, akGroupChange, false},
              [this] { UpdateDebtPrognosis(); });
}

QStringList TListDogForm::MenuOrder() const
{
    // An entry starting with ">" opens a submenu with that caption, "<" closes it and "-"
    // separates groups; the four openings here each have their closing "<". HDogAction and
    // NewDocDogAction are not entries themselves, but their captions are the same as those of two
    // submenus.
    return {QStringLiteral("NewDogAction"),
            QStringLiteral("CopyDogAction"),
            QStringLiteral("TemplateDogAction"),
            QStringLiteral("EditDogAction"),
            QStringLiteral("DeleteDogAction"),
            QStringLiteral("-"),
            QStringLiteral("PrintDogAction"),
            QStringLiteral("PrintDogZakazAction"),
            QStringLiteral("PrintDogVypiskaAction"),
            QStringLiteral("MessageDogAction"),
            QStringLiteral(">Статус договору"),
            QStringLiteral("S1DogAction"),
            QStringLiteral("S2DogAction"),
            QStringLiteral("S3DogAction"),
            QStringLiteral("S4DogAction"),
            QStringLiteral("S5DogAction"),
            QStringLiteral("S6DogAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("FindDogAction"),
            QStringLiteral("FirmDogAction"),
            QStringLiteral("RefreshDogAction"),
            QStringLiteral(">Історія"),
            QStringLiteral("HistoryDogAction"),
            QStringLiteral("ShowHistoryDogAction"),
            QStringLiteral("NewMasterHistoryInDogAction"),
            QStringLiteral("SvcAlarmDogAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("SlaveDogAction"),
            QStringLiteral("TaskDogAction"),
            QStringLiteral("OpenDocDogAction"),
            QStringLiteral(">Документ на основі"),
            QStringLiteral("NewSchetDogAction"),
            QStringLiteral("NewRashodDogAction"),
            QStringLiteral("NewActDogAction"),
            QStringLiteral("NewNalogDogAction"),
            QStringLiteral("NewVypiskaDogAction"),
            QStringLiteral("NewKasInDogAction"),
            QStringLiteral("<"),
            QStringLiteral(">Виконати"),
            QStringLiteral("GSelectAllDogAction"),
            QStringLiteral("GTypeDogAction"),
            QStringLiteral("GStateDogAction"),
            QStringLiteral("GActiveDogAction"),
            QStringLiteral("GMasterUserAction"),
            QStringLiteral("GMessageDogAction"),
            QStringLiteral("GFormaUpdateDogAction"),
            QStringLiteral("GUpdatePrognosisKursDogAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("DocNumDogAction"),
            QStringLiteral("ExportDogAction")};
}

void TListDogForm::UpdateDebtPrognosis()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    // Empty pieces are dropped before the conversion, since an empty text would turn into key 0.
    const QStringList list = RequireKeyList(keys).split(QLatin1Char(','), Qt::SkipEmptyParts);
    try {
        // All keys go through a single RunWrite, so a failure at the third contract also takes
        // back the first two. Moving the loop outside would leave part of the selection updated.
        D1->RunWrite([&] {
            for (const QString& k : list) contract::UpdateDebtPrognosis(k.trimmed().toInt(), false, Settings());
        });
    } catch (const db::DbError&) {
        // Rolled back and told by the write: no forecast changed.
        return;
    }
    // Reached only after a successful write; on a database error the list keeps its rows as they
    // are.
    RefreshList();
}

void TListDogForm::UpdateFormaActivity()
{
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    try {
        // The selection is passed on as one text instead of key by key, and the list is not read
        // again afterwards.
        contract::SetFormaActive(keys);
    } catch (const db::DbError&) {
        // Rolled back and told by the write.
    }
}

void TListDogForm::PrintOrder()
{
    // Prints the current row even when several contracts are selected.
    const int key = CurrentKey();
    if (!key) return;
    D1->PrintDocument(QStringLiteral("ZAKAZ"), contract::OrderPrintSql(),
                      PrintFileName(QStringLiteral("Замовлення: префікс"), QStringLiteral("Замовл_"),
                                    QStringLiteral("Замовлення: зберігати до файлу")),
                      QStringLiteral("D_KEY_ID"), key, Settings(), QStringLiteral("DOGZAKAZ"), false, true);
}

void TListDogForm::PrintStatements()
{
    // The key is read before the forecast runs, because the forecast refreshes the list and the
    // current row could be another one by then.
    const int key = CurrentKey();
    if (!key) return;
    // The debt the statements are printed with is today's.
    if (QAction* forecast = FindAction(QStringLiteral("GUpdatePrognosisKursDogAction")))
        TD1::ExecuteAction(forecast);
    D1->PrintDocument(QStringLiteral("VYPISKA"), contract::StatementsPrintSql(), QString(), QStringLiteral("D_KEY_ID"),
                      key, Settings(), QStringLiteral("VYPISKA"), false, true);
}

void TListDogForm::ShowSubordinates()
{
    // Takes the whole selection, so the children of several contracts are shown together; with
    // nothing selected no window opens.
    const QString keys = SelectedKeys();
    if (keys.isEmpty()) return;
    D2->ShowSlaveDocs(QStringLiteral("DOG"), keys, QString(), QString(), QString(), QString(), QString(), true, true,
                      false, Settings());
}

} // namespace sales
