/*
 * Edits the named text variables of one record in a dataset that belongs to the record's editor;
 * the only SQL here is a SELECT, so changes stay in memory until the owner saves. EmbedInto
 * supplies that dataset and builds the grid, and until it has run with an active dataset the
 * actions stay disabled. New, copy and edit each bring the row into an open append or edit and
 * hand it to RunDialog, which posts or cancels it. The dialog works directly on that open row. The
 * two imports empty the dataset and refill it from the variables stored for another period or own
 * firm.
 */
#include "directories/varval/VarVal.h"
#include "ui_VarValForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QVBoxLayout>

namespace {

// Table name and key are both needed to find an owner's variables: period 5 and own firm 5 share
// the number and differ only in VV_MASTER_TABLE.
const QString kVvVarValSql = QStringLiteral(
    "SELECT VV.* FROM VARVAL VV  WHERE VV.VV_MASTER_TABLE=:VV_MASTER_TABLE and  VV.VV_MASTER_ID=:VV_MASTER_ID ORDER BY "
    "VV_SNAME COLLATE WIN1251_UA");
const QString kVvNameIndex = QStringLiteral("VarNameInd");

bool vvIsCtrlEnter(const QKeyEvent* event)
{
    // Qt reports the main Enter as Key_Return and the keypad one as Key_Enter, so both are tested.
    // Other modifiers may be held too: Ctrl+Shift+Enter also counts.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
}

} // namespace

// --- one variable --------------------------------------------------------------------------

TVarValForm::TVarValForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TVarValForm>())
{
    ui->setupUi(this);
    ui->SNameDBEdit->SetDataField(QStringLiteral("VV_SNAME"));
    ui->NotesDBEdit->SetDataField(QStringLiteral("VV_NOTES"));
    ui->ValueDBMemo->SetDataField(QStringLiteral("VV_VALUE"));
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TVarValForm::SaveBtnClick);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here and not in the header, because unique_ptr can delete Ui::TVarValForm only where
// that type is complete.
TVarValForm::~TVarValForm() = default;

// Binds the three controls to the row the dataset stands on. The pointer is borrowed, so the
// dataset must outlive the dialog.
void TVarValForm::OpenVarVal(data::MemDataSet* dataSet, const core::SettingsList&)
{
    m_dataSet = dataSet;
    ui->SNameDBEdit->SetDataSource(dataSet);
    ui->NotesDBEdit->SetDataSource(dataSet);
    ui->ValueDBMemo->SetDataSource(dataSet);
}

void TVarValForm::SaveBtnClick()
{
    // Before OpenVarVal there is no dataset, and the button does nothing.
    if (!m_dataSet) return;
    // The required-field check is given the dataset, not the typed text, so the controls must hand
    // over their contents first. With Ctrl+Enter the focus may still be in the control being typed
    // in.
    ui->SNameDBEdit->UpdateRecord();
    ui->NotesDBEdit->UpdateRecord();
    ui->ValueDBMemo->UpdateRecord();
    if (!TD1::CheckRequiredFields(*m_dataSet, {ui->SNameDBEdit, ui->ValueDBMemo},
                                  {QStringLiteral("VV_SNAME"), QStringLiteral("VV_VALUE")}))
        return;
    // Only closes the dialog; posting the row is left to RunDialog, which catches a duplicate
    // name.
    accept();
}

void TVarValForm::keyPressEvent(QKeyEvent* event)
{
    // Only keys that the focused control did not accept arrive here. Without Ctrl they go on to
    // QDialog, which among other things closes the dialog on Esc.
    if (vvIsCtrlEnter(event)) {
        event->accept();
        SaveBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// --- the panel -----------------------------------------------------------------------------

TDocVarValForm::TDocVarValForm(QWidget* parent) : QWidget(parent), m_settings(std::make_unique<core::SettingsList>())
{
    setObjectName(QStringLiteral("DocVarValForm"));
    setWindowTitle(QStringLiteral("Список змінних"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("VarValPopupMenu"));
    struct Def {
        // Address of the public action member, so the loop below can fill NewVarValAction and the
        // others from the table.
        QAction** slot;
        const char* name;
        const char* caption;
        const char* shortcut;
        unsigned kinds;
        void (TDocVarValForm::*run)();
    };
    const Def defs[] = {
        {&NewVarValAction, "NewVarValAction", "Нова", "Ctrl+N", core::akNew, &TDocVarValForm::NewVarVal},
        {&CopyVarValAction, "CopyVarValAction", "Копія", "Ctrl+D", core::akNew | core::akEdit, &TDocVarValForm::CopyVarVal},
        {&EditVarValAction, "EditVarValAction", "Редагувати", "Ctrl+O", core::akEdit, &TDocVarValForm::EditVarVal},
        {&DeleteVarValAction, "DeleteVarValAction", "Стерти", "Ctrl+Del", core::akDelete, &TDocVarValForm::DeleteVarVal},
        {&CopyFromPeriodVarValAction, "CopyFromPeriodVarValAction", "Імпорт з періоду", nullptr, core::akNew,
         &TDocVarValForm::CopyFromPeriod},
        {&CopyFromMyFirmVarValAction, "CopyFromMyFirmVarValAction", "Імпорт з Нашої фірми", nullptr, core::akNew,
         &TDocVarValForm::CopyFromMyFirm},
        {&ImportVarValAction, "ImportVarValAction", "Імпорт з файлу...", nullptr, 0, nullptr},
        {&ExportVarValAction, "ExportVarValAction", "Експорт до файлу...", nullptr, core::akExport, nullptr},
    };
    for (const Def& def : defs) {
        auto* a = core::NewWindowAction(this, def.name, def.caption, nullptr, def.shortcut);
        addAction(a);
        m_popup->addAction(a);
        *def.slot = a;
        m_actions << a;
        // Copied out of the table because the check runs long after the constructor, when defs no
        // longer exists.
        const unsigned kinds = def.kinds;
        core::SetActionUpdate(a, [this, kinds, a] {
            if (!D1 || !m_dataSet || !m_dataSet->isActive()) return false;
            if (a == ImportVarValAction) return false;   // no file format for variables yet
            // The imports pick a period first: without the period list there is nothing to pick.
            if ((a == CopyFromPeriodVarValAction || a == CopyFromMyFirmVarValAction) &&
                !framework::FindListWindow(QStringLiteral("TListPeriodForm")))
                return false;
            // The right is checked for the number of selected rows, or for one row while no panel
            // exists.
            return D1->CheckActionRight(QStringLiteral("VARVAL"), m_panel ? m_panel->SelectedCount() : 1, kinds,
                                        m_dataSet);
        });
        // Two entries have no method: the export gets its own handler after the loop, and the file
        // import is kept disabled by the check above.
        if (def.run) {
            core::SetActionExecute(a, [this, run = def.run] {
                (this->*run)();
                // The command may have added or removed rows, which can change what is allowed
                // next.
                UpdateActions();
            });
        }
    }
    core::SetActionExecute(ExportVarValAction, [this] {
        if (m_panel) D1->ExportListGrid(m_panel, QStringLiteral("Var_") + m_ownerTable, *m_settings);
    });
}

TDocVarValForm::~TDocVarValForm() = default;

// Call it before any command method: those use m_dataSet without a null test. The settings are
// copied into the existing object, so the pointer given to the grid stays valid while this panel
// lives.
void TDocVarValForm::EmbedInto(QWidget* host, data::MemDataSet* dataSet, const QString& ownerTable, int ownerKey,
                               const core::SettingsList& settings)
{
    *m_settings = settings;
    m_dataSet = dataSet;
    m_ownerTable = ownerTable;
    m_ownerKey = ownerKey;
    if (host) {
        setParent(host);
        // A host that already has a layout keeps it, and the panel is added at its end; the
        // margins are set to zero in either case.
        if (!host->layout()) new QVBoxLayout(host);
        host->layout()->setContentsMargins(0, 0, 0, 0);
        host->layout()->addWidget(this);
    }
    // This index is what makes post throw KeyViolation for a repeated name, which RunDialog and
    // ImportFrom rely on. A dataset that is not active gets no index here.
    if (dataSet && dataSet->isActive()) {
        dataSet->addIndex(kVvNameIndex, QStringLiteral("VV_SNAME"), QString(), false, true);
        dataSet->setIndexName(kVvNameIndex);
    }
    m_panel = new TDocListGridForm(this);
    // Fields, captions and widths are matched by position: VV_SNAME is shown as "Змінна" with
    // width 150. A new column needs an entry in all three lists.
    m_panel->SetupListGrid(this, {QStringLiteral("VV_SNAME"), QStringLiteral("VV_VALUE"), QStringLiteral("VV_NOTES")},
                           {QStringLiteral("Змінна"), QStringLiteral("Значення"), QStringLiteral("Опис")}, {150, 200, 100},
                           m_popup, dataSet, EditVarValAction, nullptr, QStringLiteral("VARVAL"),
                           QStringLiteral("VV_KEY_ID"), QString(), true, QStringLiteral("Змінні проекту"), true,
                           m_settings.get());
    connect(m_panel, &TDocListGridForm::currentRowChanged, this, &TDocVarValForm::UpdateActions);
    connect(m_panel, &TDocListGridForm::selectionChanged, this, &TDocVarValForm::UpdateActions);
    UpdateActions();
    show();
}

void TDocVarValForm::UpdateActions() { core::UpdateActions(m_actions); }

// The caller must have called append or edit first. Cancelling on every path that does not post
// keeps the dataset from being left in that open state.
void TDocVarValForm::RunDialog()
{
    TVarValForm form(window());
    form.OpenVarVal(m_dataSet, *m_settings);
    if (core::execModal(form) != QDialog::Accepted) {
        m_dataSet->cancel();
        return;
    }
    // The clash of names shows only at the post, after the dialog has closed.
    try {
        m_dataSet->post();
    } catch (const data::KeyViolation&) {
        core::messageDlg(QStringLiteral("Така змінна вже існує!"), core::MsgKind::Error, core::mbOK);
        m_dataSet->cancel();
    }
}

void TDocVarValForm::NewVarVal()
{
    m_dataSet->append();
    RunDialog();
}

void TDocVarValForm::CopyVarVal()
{
    if (m_dataSet->isEmpty()) return;
    // Read before append, which makes the new empty row the current one.
    const QVariant name = m_dataSet->value(QStringLiteral("VV_SNAME"));
    const QVariant value = m_dataSet->value(QStringLiteral("VV_VALUE"));
    const QVariant notes = m_dataSet->value(QStringLiteral("VV_NOTES"));
    m_dataSet->append();
    // The underscore keeps the copy clear of the unique name index: "RATE" gives "RATE_". A second
    // copy of "RATE" proposes "RATE_" again, and the post refuses it unless the user types another
    // name.
    m_dataSet->setValue(QStringLiteral("VV_SNAME"), name.toString() + QLatin1Char('_'));
    m_dataSet->setValue(QStringLiteral("VV_VALUE"), value);
    m_dataSet->setValue(QStringLiteral("VV_NOTES"), notes);
    RunDialog();
}

void TDocVarValForm::EditVarVal()
{
    if (m_dataSet->isEmpty()) return;
    m_dataSet->edit();
    RunDialog();
}

void TDocVarValForm::DeleteVarVal()
{
    if (!m_panel || m_dataSet->isEmpty()) return;
    // Names may hold commas and blanks: they are compared whole, never split out of a list.
    const QStringList names = directories::SelectedTexts(*m_panel, QStringLiteral("VV_SNAME"));
    int row = 0;
    m_dataSet->disableControls();
    // The counter moves on only when a row is kept, because a removal brings the next row to the
    // same position. With A, B, C and A, B selected, row 0 removes A, then B, then keeps C, and
    // the loop ends at row 1.
    while (row < m_dataSet->recordCount()) {
        m_dataSet->setRecNo(row);
        if (names.contains(m_dataSet->asString(QStringLiteral("VV_SNAME")))) m_dataSet->remove();
        else ++row;
    }
    m_dataSet->enableControls();
}

// Replaces the whole list with the variables stored under the given table and key. The question is
// asked only when there are rows to lose.
void TDocVarValForm::ImportFrom(const QString& masterTable, int masterKey)
{
    if (!m_dataSet->isEmpty() &&
        core::messageDlg(QStringLiteral("Перед імпортом список змінних буде очищений. Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    auto q = D1->NewQuery();
    D1->OpenQuerySql(*q, kVvVarValSql, true, {}, {}, 0, QString(), {masterTable, QString::number(masterKey)},
                     {QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID")});
    // Tested before the clearing, so an empty source leaves the present list as it was.
    if (q->isEmpty()) {
        core::messageDlg(QStringLiteral("Список пустий"), core::MsgKind::Information, core::mbOK);
        return;
    }
    m_dataSet->disableControls();
    try {
        // The old rows must be gone before the new ones arrive, or equal names would break the
        // unique index.
        while (!m_dataSet->isEmpty()) {
            m_dataSet->first();
            m_dataSet->remove();
        }
        TD1::AppendAllRows(*q, *m_dataSet);
        // Written by the owner's save as its own new variables.
        TD1::SetFieldsOnAllRows(*m_dataSet,
                                {QStringLiteral("VV_KEY_ID"), QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID")},
                                {QVariant(), QVariant(), QVariant()});
    } catch (const data::KeyViolation&) {
        // This path leaves before the normal end, so it has to drop the unfinished row and switch
        // the controls back on itself.
        m_dataSet->cancel();
        m_dataSet->enableControls();
        core::messageDlg(QStringLiteral("Така змінна вже існує!"), core::MsgKind::Error, core::mbOK);
        return;
    }
    m_dataSet->enableControls();
    m_dataSet->first();
}

void TDocVarValForm::CopyFromPeriod()
{
    const int period = D2 ? D2->SelectPeriod(0, *m_settings) : 0;
    // Zero or less means no period was picked; a missing D2 is turned into 0 and ends here too.
    if (period <= 0) return;
    ImportFrom(QStringLiteral("PERIOD"), period);
}

void TDocVarValForm::CopyFromMyFirm()
{
    // Both choices must give a positive key before anything is read or cleared. The variables are
    // then looked up under the own firm's key.
    if (!D2) return;
    const int period = D2->SelectPeriod(0, *m_settings);
    if (period <= 0) return;
    const int firm = D2->SelectMyFirm(0, *m_settings);
    if (firm <= 0) return;
    ImportFrom(QStringLiteral("MY_FIRM"), firm);
}
