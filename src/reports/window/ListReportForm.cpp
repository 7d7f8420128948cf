/*
 * Lists the saved reports of one type beside a tree of the types, and opens the reports window on
 * the current report. The chosen type is held in a one-row dataset in memory: the tree writes it,
 * its change signal rebinds the list query, and the list is refreshed around the current key. The
 * tree is built after the list has opened, and changes of the type before that cause no refresh.
 * Running, editing, creating and copying each use a short-lived reports window, while deleting
 * goes through D2.
 */
#include "reports/window/ListReportForm.h"
#include "reports/window/ReportsForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/GrpListTreeForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLayout>
#include <QMenu>

using directories::ListActionDef;

namespace {

// A row gets in by its own key, by its type, or through the last branch, which opens when the
// chosen type holds -1 and then takes the types of TP_USER_ID. The chosen type is therefore needed
// twice, as RP_TYPE_ID and as TP_KEY_ID. The left joins keep reports that have no type row or no
// file.
const char* const kReportListSql =
    "SELECT * FROM REPORT RP  LEFT JOIN TYPES TP ON (TP.TP_KEY_ID=RP.RP_TYPE_ID)  LEFT JOIN TBL_FILES TF ON "
    "(RP.RP_KEY_ID=TF.TF_MASTER_ID and TF.TF_MASTER_TABLE='REPORT')  WHERE ((RP_KEY_ID=:RP_KEY_ID) OR "
    "((RP_TYPE_ID=:RP_TYPE_ID) OR ((TP_USER_ID=:TP_USER_ID) and (-1=(SELECT TP_VALUE_INTEGER FROM TYPES TPP WHERE "
    "TPP.TP_KEY_ID=:TP_KEY_ID))))) ORDER BY RP_SNAME COLLATE WIN1251_UA, RP_KEY_ID";

// The count follows the same rule as the list: an ordinary type counts its own reports, a type
// with -1 counts those of all the user's types. Both cases sit in one OR, so a report that meets
// both is counted once.
const char* const kReportTypeTreeSql =
    "SELECT TP.* , (SELECT COUNT(RP.RP_KEY_ID) FROM REPORT RP  WHERE ((RP_TYPE_ID=TP.TP_KEY_ID) or "
    "(TP.TP_VALUE_INTEGER=-1 and RP.RP_TYPE_ID IN (SELECT TPP.TP_KEY_ID FROM TYPES TPP WHERE "
    "TPP.TP_USER_ID=:TP_USER_ID)))) AS RP_REPORT_TYPE_N FROM TYPES TP  WHERE (TP.TP_KEY_ID=:TP_KEY_ID)  OR  "
    "((TP.TP_CATEGORY=:TP_CATEGORY) AND  (TP.TP_USER_ID=:TP_USER_ID))  ORDER BY TP_SNAME COLLATE WIN1251_UA, TP_KEY_ID";

const ListActionDef kShow{"ShowReportAction", "ЗВІТ", "Показати вибраний звіт", "Ctrl+P", core::akEdit};
const ListActionDef kEdit{"EditReportAction", "Редагувати", "Відкрити швидкий звіт для редагування", "Ctrl+O",
                          core::akEdit};
const ListActionDef kNew{"NewReportAction", "Новий", "Відкрити вікно для створення швидких звітів", "Ctrl+N",
                         core::akNew};
const ListActionDef kCopy{"CopyReportAction", "Копія", "Створити копію звіту", "Ctrl+D", core::akNew | core::akEdit};
const ListActionDef kDelete{"DeleteReportAction", "Стерти", "Стерти вибраний швидкий звіт", "Ctrl+Del",
                            core::akDelete};
const ListActionDef kExport{"ExportReportAction", "Експорт списку", "Експорт списку, що на екрані до файлу", "Ctrl+E",
                            core::akExport};

TListReportForm::ReportsWindowRunner& reportsWindowRunner()
{
    // Built on the first call and shared by all windows of this class. It starts empty, which
    // RunWindow takes as the modal run.
    static TListReportForm::ReportsWindowRunner runner;
    return runner;
}

} // namespace

struct TListReportForm::Private {
    data::MemDataSet* filter = nullptr;
    TGrpListTreeForm* tree = nullptr;
    QAction* show = nullptr;
    QAction* edit = nullptr;
    QAction* add = nullptr;
    QAction* copy = nullptr;
    QAction* remove = nullptr;
    QAction* exportList = nullptr;
    // Set at the end of the tree's setup; until then ApplyTypeFilter does nothing.
    bool treeReady = false;
    // True while a refresh runs, so that a change of the type raised by it cannot start another.
    bool applying = false;
};

void TListReportForm::SetReportsWindowRunner(ReportsWindowRunner runner) { reportsWindowRunner() = std::move(runner); }

TListReportForm::TListReportForm(QWidget* parent)
    : TDirectoryListForm(QStringLiteral("ListReportForm"), QStringLiteral("REPORT"), QStringLiteral("RP_KEY_ID"), parent),
      d(std::make_unique<Private>())
{
    setWindowTitle(QStringLiteral("Швидкі звіти"));
    SetListSql(QString::fromLatin1(kReportListSql), QStringLiteral("ReportDS"));
    SetColumns({{"RP_SNAME", "Назва", 400},
                {"RP_LNAME", "Опис", 300},
                {"TP_SNAME", "Тип", 100},
                {"RP_USERNAME", "Змінив", 70},
                {"RP_CHNG_DDATE", "Змінено", 130},
                {"RP_CRT_DDATE", "Створено", 130}});
    // The dataset holds one row, with 0 for no type chosen. That row is posted before the signal
    // is connected below, so filling it does not call ApplyTypeFilter.
    d->filter = new data::MemDataSet(this);
    d->filter->setObjectName(QStringLiteral("FilterCDS"));
    d->filter->setFieldDefs({data::FieldDef{QStringLiteral("TypeId"), data::FieldKind::Integer, 0, {}, false, false}});
    d->filter->createDataSet();
    d->filter->append();
    d->filter->setValue(QStringLiteral("TypeId"), 0);
    d->filter->post();
    // Key 0 means no current row. The actions that work on a report take this test; creating and
    // exporting do without it.
    const auto hasRow = [this] { return CurrentKey() != 0; };
    d->show = AddAction(kShow, [this] { ShowReport(); }, hasRow);
    d->edit = AddAction(kEdit, [this] { EditReport(); }, hasRow);
    d->add = AddAction(kNew, [this] { NewReport(false); });
    d->copy = AddAction(kCopy, [this] { NewReport(true); }, hasRow);
    d->remove = AddAction(kDelete, [this] { DeleteReport(); }, hasRow);
    AddSeparator();
    d->exportList = AddAction(kExport, [this] { ExportList(); });
    SetEditAction(d->edit);
    WindowMenu()->setTitle(QStringLiteral("Звіти"));
    connect(d->filter, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("TypeId"), Qt::CaseInsensitive) == 0) ApplyTypeFilter();
    });
}

TListReportForm::~TListReportForm()
{
    // The report the user stood on, found again next time.
    if (D1 && ListQuery() && ListQuery()->isOpen() && !Ident().isEmpty()) {
        // An exception leaving a destructor would end the program, hence the catch around a save
        // that may fail.
        try {
            D1->SaveFormState(Ident(), {ListQuery()});
        } catch (const std::exception&) {
            // The window goes either way.
        }
    }
}

data::MemDataSet* TListReportForm::FilterCDS() const { return d->filter; }
TGrpListTreeForm* TListReportForm::TypeTree() const { return d->tree; }
QAction* TListReportForm::ShowReportAction() const { return d->show; }
QAction* TListReportForm::EditReportAction() const { return d->edit; }
QAction* TListReportForm::NewReportAction() const { return d->add; }
QAction* TListReportForm::CopyReportAction() const { return d->copy; }
QAction* TListReportForm::DeleteReportAction() const { return d->remove; }
QAction* TListReportForm::ExportReportAction() const { return d->exportList; }

// The base class is given the filter row alone; the position in the list is saved and restored
// apart from it, in the destructor and in AfterOpen.
QList<QObject*> TListReportForm::StateComponents() const { return {d->filter}; }

void TListReportForm::BeforeOpenQuery(db::Query& query)
{
    // One value feeds both parameters: the first matches reports of the type, the second looks up
    // whether that type holds -1. ApplyTypeFilter also calls this directly to rebind a query
    // before its refresh.
    const int type = d->filter->asInteger(QStringLiteral("TypeId"));
    for (const char* name : {"RP_TYPE_ID", "TP_KEY_ID"})
        if (query.hasParam(QString::fromLatin1(name))) query.setParam(QString::fromLatin1(name), type);
}

void TListReportForm::AfterOpen()
{
    // The group is renamed here, so a later search for "GridHost" no longer finds it and the block
    // is passed over.
    if (auto* host = findChild<QGroupBox*>(QStringLiteral("GridHost"))) {
        host->setObjectName(QStringLiteral("ReportGB"));
        host->setTitle(QStringLiteral("Звіти вибраного типу"));
        host->setFlat(false);
    }
    // The report the user stood on last time.
    D1->RestoreFormState(Ident(), {ListQuery()});
    // Comes after the restore, which works on the query itself, and before the tree, whose build
    // ends with a refresh around CurrentKey().
    Panel()->DataSetChanged();
    BuildTypeTree();
    Panel()->FocusGrid();
}

void TListReportForm::BuildTypeTree()
{
    QWidget* side = CreateSidePanel(QStringLiteral("Типи звітів"));
    side->setObjectName(QStringLiteral("ReportFilterGB"));
    d->tree = new TGrpListTreeForm(side);
    d->tree->setObjectName(QStringLiteral("TypeTree"));
    TGrpTreeSetup setup;
    setup.sql = QString::fromLatin1(kReportTypeTreeSql);
    setup.paramNames = {QStringLiteral("TP_CATEGORY"), QStringLiteral("TP_USER_ID")};
    // Values pair with paramNames by position, so both lists must keep the same order.
    setup.paramValues = {QStringLiteral("ReportType"), Settings().value(QStringLiteral("U_KEY_ID"))};
    setup.idColumn = QStringLiteral("TP_KEY_ID");
    setup.parentColumn = QStringLiteral("TP_PARENT_ID");
    setup.listColumn = QStringLiteral("TP_SNAME");
    setup.childCountColumn = QStringLiteral("TP_CHILD_COUNT");
    setup.countColumn = QStringLiteral("RP_REPORT_TYPE_N");
    setup.textColumn = QStringLiteral("TP_VALUE_INTEGER");
    setup.countWidth = 30;
    // The type already in the filter row, or 0 when none was put there.
    setup.initialId = d->filter->asInteger(QStringLiteral("TypeId"));
    setup.settings = &Settings();
    setup.onScroll = [this](const QString& id) { TypeNodeChanged(id); };
    setup.onDrop = [](TGrpListTreeForm& tree, const QString& node, const QString& oldParent, const QString& target,
                      bool copy) {
        if (D2) D2->MoveTypeNode(tree, node, oldParent, target, copy);
    };
    d->tree->SetupGroupTree(side, setup);
    d->tree->SetEditContext(QStringLiteral("ReportType"), QStringLiteral("Тип звіту"), QStringLiteral("REPORT"),
                            QStringLiteral("RP_TYPE_ID"), QStringLiteral("0"));
    d->tree->SetEditValue(Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    // Raised after the setup, so a scroll reported while the tree is being filled can store its
    // type but not refresh the list.
    d->treeReady = true;
    // The type the tree stands on filters the list (the last chosen one, else the first).
    TypeNodeChanged(QString::number(d->tree->SelectedId()));
    // Needed even after the call above: if the filter already holds 7 and the tree stands on 7,
    // TypeNodeChanged returns early and no signal comes.
    ApplyTypeFilter();
}

void TListReportForm::TypeNodeChanged(const QString& id)
{
    // An empty or non-numeric id becomes 0, the value for no type.
    const int key = id.toInt();
    if (d->filter->asInteger(QStringLiteral("TypeId")) == key) return;
    // A row at rest must be put into edit before a value is set; one already being edited is left
    // in its state.
    if (d->filter->state() == data::MemDataSet::State::Browse) d->filter->edit();
    d->filter->setValue(QStringLiteral("TypeId"), key);
    d->filter->post();
}

void TListReportForm::ApplyTypeFilter()
{
    if (!d->treeReady || d->applying || !ListQuery()) return;
    d->applying = true;
    try {
        BeforeOpenQuery(*ListQuery());
        RefreshList(CurrentKey());
    } catch (...) {
        // Without this reset one failed refresh would leave the flag up, and later choices in the
        // tree would be ignored.
        d->applying = false;
        throw;
    }
    d->applying = false;
}

int TListReportForm::RunWindow(TReportsForm& window)
{
    if (const ReportsWindowRunner& runner = reportsWindowRunner()) return runner(window);
    return core::execModal(window);
}

void TListReportForm::ShowReport()
{
    const int key = CurrentKey();
    if (!key) return;
    TReportsForm window(this);
    window.OpenReport(ListQuery(), key, Settings());
    // The saved report runs as it was saved; the window is never shown.
    window.RunSavedReport();
    // Ends the dialog with a result although it was never executed.
    window.done(QDialog::Rejected);
}

void TListReportForm::EditReport()
{
    const int key = CurrentKey();
    if (!key) return;
    TReportsForm window(this);
    window.OpenReport(ListQuery(), key, Settings());
    // The tree's counts come from its own query, so an accepted edit has to be followed by a
    // refresh there as well.
    if (RunWindow(window) == QDialog::Accepted && d->tree) d->tree->RefreshTree();
}

void TListReportForm::NewReport(bool copy)
{
    // Key 0 opens the window for a new report; a copy opens the current one first and
    // InitNewReport then turns it into a new record.
    const int key = copy ? CurrentKey() : 0;
    if (copy && !key) return;
    TReportsForm window(this);
    window.OpenReport(ListQuery(), key, Settings());
    window.InitNewReport();
    if (window.Session())
        TD2::SetClientDSValues({window.Record()}, PresetNames(), PresetValues());
    // Marked after the presets are written, so the marked state includes them.
    if (window.Session()) window.Session()->MarkProgramState();
    if (RunWindow(window) == QDialog::Accepted && d->tree) d->tree->RefreshTree();
}

void TListReportForm::DeleteReport()
{
    const int key = CurrentKey();
    if (!key || !D2 || !Panel()) return;
    // The keys of the selected rows go in one call, so a multiple selection is deleted together.
    D2->DeleteToBin(ListQuery(), QStringLiteral("REPORT"), true, false, Settings(),
                    Panel()->GetSelectedKeys(QStringLiteral("RP_KEY_ID")), QStringLiteral("RP_KEY_ID"));
    Panel()->DataSetChanged();
    if (d->tree) d->tree->RefreshTree();
}

namespace reports {

void RegisterQuickReports()
{
    framework::RegisterListWindow(QStringLiteral("TListReportForm"), framework::ListWindowOf<TListReportForm>());
}

} // namespace reports
