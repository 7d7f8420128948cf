/*
 * Fills in what the shared sales list leaves open for waybills: the SQL, the columns, the editor,
 * the menu order and the waybill's own actions. The SQL comes from the waybill rules, and deletion
 * goes through D2. Documents made from a waybill are driven by one table, and each of its actions
 * works on the current row and then refreshes the list. The FIFO filling works on the selected
 * rows instead: they are read again from the database and handed to a callback kept in one slot
 * for the whole process, so that action depends on a filler having been registered.
 */
#include "documents/sales/waybill/ListRashodForm.h"

#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesListSql.h"
#include "documents/sales/common/SubordinateDocs.h"
#include "documents/sales/waybill/RashodForm.h"
#include "documents/sales/waybill/WaybillRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/db/Query.h"

#include <QAction>

namespace sales {

namespace waybill {
namespace {
// A function-local static is built on first use, so a filler can be registered during start-up
// whatever the order of static initialisation. The reference lets the setter, the check and
// FillByFifo share one slot.
FifoFiller& fifoFiller()
{
    static FifoFiller filler;
    return filler;
}
} // namespace
// A later call replaces the earlier filler, and passing an empty function makes HasFifoFiller
// false again.
void SetFifoFiller(FifoFiller filler) { fifoFiller() = std::move(filler); }
bool HasFifoFiller() { return bool(fifoFiller()); }
} // namespace waybill

namespace {

// Each R_, F_ or U_ name has to be a column that waybill::ListSql returns. The R_..._N counts and
// the two TP_SNAME names exist only as aliases there, so renaming one means changing both places.
const SalesListColumn kWaybillColumns[] = {
    {"R_ACTIVE", "А", 10},
    {"R_DDATE", "Дата", 60},
    {"R_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"R_TOTAL", "Сума", 80},
    {"R_TYPETP_SNAME", "Тип", 60},
    {"R_STATETP_SNAME", "Стан", 60},
    {"R_ORDER_TEXT", "Замовлення", 200},
    {"R_STATUS", "Статус", 60},
    {"R_DOG_N", "Підлеглі - кількість (#)|Дог.", 50},
    {"R_SCHET_N", "Підлеглі - кількість (#)|Рах.", 50},
    {"R_NALOG_N", "Підлеглі - кількість (#)|Под.", 50},
    {"R_VYPISKA_N", "Підлеглі - кількість (#)|Вип.", 50},
    {"R_VOZVRATC_N", "Підлеглі - кількість (#)|Пов.", 50},
    {"U_SNAME", "Відповідальний К", 100},
    {"R_USERNAME", "Змінив", 70},
    {"R_CHNG_DDATE", "Змінено", 130},
    {"R_CRT_DDATE", "Створено", 130},
};

// The documents made from a waybill: action, caption, shortcut, subordinate table.
struct WaybillSubordinate {
    // MenuOrder repeats this name as text, so the two must stay equal for the entry to land in its
    // submenu.
    const char* name;
    const char* caption;
    const char* shortcut;
    // Serves both as the subordinate kind to build and as the table whose rights are checked.
    const char* table;
};
const WaybillSubordinate kWaybillSubordinates[] = {
    {"NewDogRashodAction", "Новий договір на основі", "Ctrl+Alt+D", "DOG"},
    {"NewSchetRashodAction", "Новий рахунок на основі", "Ctrl+Alt+S", "SCHET"},
    {"NewNalogRashodAction", "Нова податкова на основі", "Ctrl+Alt+N", "NALOG"},
    {"NewVypiskaRashodAction", "Нова виписка на основі", "Ctrl+Alt+V", "VYPISKA"},
    {"NewVozvratCRashodAction", "Повернення від клієнта", "Ctrl+Alt+R", "VOZVRATC"},
};

} // namespace

TListRashodForm::TListRashodForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("RASHOD")), parent)
{
    setWindowTitle(QStringLiteral("Видаткові"));
}

TListRashodForm::~TListRashodForm() = default;

const QList<SalesListColumn>& TListRashodForm::WaybillColumns()
{
    // Copied from the array once, on the first call; later calls return a reference to the same
    // list.
    static const QList<SalesListColumn> columns(std::begin(kWaybillColumns), std::end(kWaybillColumns));
    return columns;
}

QString TListRashodForm::ListSql(const QStringList& paramNames) const { return waybill::ListSql(paramNames); }
QString TListRashodForm::TypeTreeSql(const QStringList& paramNames) const { return waybill::TypeTreeSql(paramNames); }
QString TListRashodForm::StateCategory() const { return QStringLiteral("RashodState"); }
QString TListRashodForm::MasterUserColumn() const { return QStringLiteral("R_MASTER_USER"); }
QString TListRashodForm::PrintSql() const { return waybill::PrintSql(); }
QList<SalesListColumn> TListRashodForm::Columns() const { return WaybillColumns(); }
// The list is passed as the editor's parent.
TSalesDocForm* TListRashodForm::CreateEditor() { return new TRashodForm(this); }

void TListRashodForm::OpenEditor(int key)
{
    framework::OpenEditor(QStringLiteral("TRashodForm"), ListQuery(), key, Settings());
}

bool TListRashodForm::DeleteKeys(const QString& keys) { return D2->DeleteRashod(keys, ListQuery(), Settings()); }

void TListRashodForm::CreateKindActions()
{
    using namespace core;
    AddStatusActions("Статус видаткової", nullptr);
    AddAction({"NewDocRashodAction", "Документ на основі", nullptr, nullptr, akEdit, true}, [] {});
    for (const WaybillSubordinate& s : kWaybillSubordinates) {
        // Captured by value below, because the action callbacks run long after this loop has
        // ended.
        const QString slave = QString::fromLatin1(s.table);
        AddAction({s.name, s.caption, nullptr, s.shortcut, akEdit, true},
                  [this, slave] {
                      BuildSubordinate(QStringLiteral("RASHOD"), slave, ListQuery(), CurrentKey(), Settings());
                      // The new document changes a subordinate count shown in this row, so the
                      // list is refreshed at once.
                      RefreshList();
                  },
                  [slave] {
                      // Two conditions enable the action: a builder exists for this pair of
                      // tables, and the user may create children in the subordinate table. The
                      // right is asked for the subordinate, for example NALOG, not for RASHOD.
                      return HasSubordinateBuilder(QStringLiteral("RASHOD"), slave) &&
                             D1->CheckActionRight(slave, 1, core::akNewChild);
                  });
    }
    QAction* fifo = AddAction({"actRashoFifoTovar", "Заповнити Номер по FIFO",
                               "Заповнити в параметрі П10 номер за ФІФО з прибуткового документу", nullptr,
                               akGroupChange, false},
                              [this] { FillByFifo(); }, [] { return waybill::HasFifoFiller(); });
    // The filling is the goods-movement report's: until the reports register it the action
    // stays disabled, and its tool tip says why.
    const auto fifoTip = [fifo, hint = fifo->toolTip()] {
        // The original hint was captured when the lambda was made, so it can be put back once a
        // filler is registered.
        const QString tip = waybill::HasFifoFiller()
                                ? hint
                                : QStringLiteral("Заповнення номерів за FIFO виконує звіт руху товарів, якого в цій "
                                                 "версії програми ще немає.");
        // Setting the tip emits QAction::changed, which runs this lambda again; the second pass
        // finds the texts equal and stops.
        if (fifo->toolTip() != tip) fifo->setToolTip(tip);
    };
    fifoTip();
    // Registering a filler sends no signal of its own, so the tip catches up when the action next
    // changes, for instance when it becomes enabled.
    connect(fifo, &QAction::changed, this, fifoTip);
    AddAction({"DocNumRashodAction", "Нумерація документів", nullptr, "Ctrl+I", akOpen, false},
              QStringLiteral("DOC_NUM"), [this] { OpenSubordinateNumbering(); }, [this] { return CurrentKey() != 0; });
}

QStringList TListRashodForm::MenuOrder() const
{
    // The entries are action names, mixed with marks: a dash separates groups, ">" with a caption
    // starts a submenu and "<" ends it. The names must match the registered ones exactly.
    return {QStringLiteral("NewRashodAction"),
            QStringLiteral("CopyRashodAction"),
            QStringLiteral("TemplateRashodAction"),
            QStringLiteral("EditRashodAction"),
            QStringLiteral("DeleteRashodAction"),
            QStringLiteral("-"),
            QStringLiteral("PrintRashodAction"),
            QStringLiteral("MessageRashodAction"),
            QStringLiteral(">Статус видаткової"),
            QStringLiteral("S1RashodAction"),
            QStringLiteral("S2RashodAction"),
            QStringLiteral("S3RashodAction"),
            QStringLiteral("S4RashodAction"),
            QStringLiteral("S5RashodAction"),
            QStringLiteral("S6RashodAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("FindRashodAction"),
            QStringLiteral("FirmRashodAction"),
            QStringLiteral("RefreshRashodAction"),
            QStringLiteral("HistoryRashodAction"),
            QStringLiteral("-"),
            QStringLiteral(">Документ на основі"),
            QStringLiteral("NewDogRashodAction"),
            QStringLiteral("NewSchetRashodAction"),
            QStringLiteral("NewNalogRashodAction"),
            QStringLiteral("NewVypiskaRashodAction"),
            QStringLiteral("NewVozvratCRashodAction"),
            QStringLiteral("<"),
            QStringLiteral("actRashoFifoTovar"),
            QStringLiteral(">Виконати"),
            QStringLiteral("GSelectAllRashodAction"),
            QStringLiteral("GActiveRashodAction"),
            QStringLiteral("GMessageRashodAction"),
            QStringLiteral("<"),
            QStringLiteral("-"),
            QStringLiteral("DocNumRashodAction"),
            QStringLiteral("ExportRashodAction")};
}

QList<waybill::FifoWaybill> TListRashodForm::SelectedWaybills() const
{
    QList<waybill::FifoWaybill> out;
    const QString keys = SelectedKeys();
    // Without this exit the statement would contain an empty IN list, which is not valid SQL.
    if (keys.isEmpty()) return out;
    // Each waybill's own date is its cut-off, whichever row is current.
    auto q = D1->NewQuery();
    // The keys become part of the SQL text because a list of varying length does not fit one bound
    // parameter, so they go through RequireKeyList first. Sorting by date gives earlier waybills
    // to the filler first, and the key settles the order within one day.
    q->setSql(QStringLiteral("SELECT R_KEY_ID, R_DDATE, R_MF_ID FROM RASHOD WHERE R_KEY_ID IN (") +
              RequireKeyList(keys) + QStringLiteral(") ORDER BY R_DDATE, R_KEY_ID"));
    q->open();
    // Fields are read by position: 0 is the key, 1 the date, 2 the firm. Reordering the SELECT
    // means reordering these too.
    for (; !q->eof(); q->next())
        out << waybill::FifoWaybill{q->field(0).asInteger(), q->field(1).asDate(), q->field(2).asInteger()};
    return out;
}

void TListRashodForm::FillByFifo()
{
    // The method is public and can be called without the action, so the check is repeated here;
    // calling an empty std::function would throw.
    if (!waybill::HasFifoFiller()) return;
    const QList<waybill::FifoWaybill> waybills = SelectedWaybills();
    if (waybills.isEmpty()) return;
    // The local copy stays valid even if SetFifoFiller replaces the registered one during the run.
    const waybill::FifoFiller filler = waybill::fifoFiller();
    filler(waybills, Settings());
    // The lines may have been split: the list and its goods show them as stored now.
    RefreshList();
}

} // namespace sales
