/*
 * Shows the rows of a caller's SHABLON query in a grid and lets the user add, copy, edit and
 * delete them or rebuild the standard report templates. The constructor ties the actions to rights
 * and handlers, but they have nothing to work on until OpenTemplateList binds the query, the kind
 * and the settings and builds the grid panel. Adding, copying and editing go through a modal
 * TShablonForm working on its own record; afterwards the panel is told that the data changed and
 * the actions are enabled anew. The rebuild is static and uses only the D1 connection, so it also
 * runs without a form.
 */
#include "reports/print/ListShablonReportForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "reports/print/ShablonForm.h"
#include "reports/print/TemplateColumns.h"
#include "ui_ListShablonReportForm.h"

#include <QBuffer>
#include <QMenu>

namespace {

// AND binds tighter than OR, so the row whose key equals :SH_KEY_ID is returned even when it is
// deleted or fails the other conditions. A value of -1 in :FILTER_FSH_DEF_NAME turns the name
// condition off.
const char* const kListShablonMastersSql =
    "SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  (SH.SH_IS_DELETED=0)  AND (SH.SH_IS_DEF=:SH_IS_DEF)  "
    "AND ((SH.SH_DEF_NAME=:SH_DEF_NAME) or (:FILTER_FSH_DEF_NAME = -1))  ORDER BY SH_DEF_NAME COLLATE WIN1251_UA, SH_NAME COLLATE WIN1251_UA, SH_KEY_ID";

// Runs an action's work and shows its failure as a message, so that no standard exception or
// VedError leaves the action's handler. AbortError ends the work without a message.
template <class Work> void listShablonReported(Work work)
{
    try {
        work();
    } catch (const AbortError&) {
    } catch (const VedError& e) {
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
}

} // namespace

// The query and the panel do not exist yet here. The lambdas therefore capture the form and read
// m_dataSet and m_panel on each call, so the actions follow whatever OpenTemplateList binds later;
// until then a count of 1 stands for the selection.
TListShablonReportForm::TListShablonReportForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TListShablonReportForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ListShablonReportForm"));
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("ShablonPopupMenu"));
    m_popup->addActions({ui->NewShablonAction, ui->CopyShablonAction, ui->EditShablonAction, ui->DeleteShablonAction});
    m_popup->addSeparator();
    m_popup->addAction(ui->CreateDefShablonAction);
    // The actions are added to the dialog as well as the menu, so their shortcuts work while the
    // menu is closed.
    addActions(m_popup->actions());
    const auto count = [this] { return m_panel ? m_panel->SelectedCount() : 1; };
    const auto dataSet = [this]() -> const db::Query* { return m_dataSet; };
    const auto hasRow = [this] { return m_dataSet && m_dataSet->isOpen() && !m_dataSet->isEmpty(); };
    const QString table = QStringLiteral("SHABLON");
    // Adding needs only a bound query, not a current row: the first template can be made from an
    // empty list.
    core::SetActionRight(ui->NewShablonAction, table, core::akNew, count, dataSet, [this] { return m_dataSet != nullptr; });
    core::SetActionRight(ui->CopyShablonAction, table, core::akNew | core::akEdit, count, dataSet, hasRow);
    // The editor takes one row, so a selection of several disables editing, while copying and
    // deleting stay available.
    core::SetActionRight(ui->EditShablonAction, table, core::akEdit, count, dataSet,
                         [hasRow, count] { return hasRow() && count() == 1; });
    core::SetActionRight(ui->DeleteShablonAction, table, core::akDelete, count, dataSet, hasRow);
    core::SetActionUpdate(ui->CreateDefShablonAction, [this] { return m_dataSet && m_dataSet->isOpen(); });
    core::SetActionExecute(ui->NewShablonAction, [this] { listShablonReported([this] { NewShablon(); }); });
    core::SetActionExecute(ui->CopyShablonAction, [this] { listShablonReported([this] { CopyShablon(); }); });
    core::SetActionExecute(ui->EditShablonAction, [this] { listShablonReported([this] { EditShablon(); }); });
    core::SetActionExecute(ui->DeleteShablonAction, [this] { listShablonReported([this] { DeleteShablon(); }); });
    core::SetActionExecute(ui->CreateDefShablonAction, [this] { listShablonReported([this] { CreateDefShablon(); }); });
    connect(ui->CloseBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
}

TListShablonReportForm::~TListShablonReportForm() = default;

QAction* TListShablonReportForm::NewShablonAction() const { return ui->NewShablonAction; }
QAction* TListShablonReportForm::CopyShablonAction() const { return ui->CopyShablonAction; }
QAction* TListShablonReportForm::EditShablonAction() const { return ui->EditShablonAction; }
QAction* TListShablonReportForm::DeleteShablonAction() const { return ui->DeleteShablonAction; }
QAction* TListShablonReportForm::CreateDefShablonAction() const { return ui->CreateDefShablonAction; }

// Escape and the window's close button arrive here, and they report Accepted just as the close
// button of the form does: the changes are already stored, so there is nothing to cancel.
void TListShablonReportForm::reject() { done(QDialog::Accepted); }

// Call it once, before the form is shown: each call creates a panel. The query and the settings
// are kept as pointers, not copied, so both must outlive the form. The handlers test m_dataSet
// only, which suffices because the settings and the panel are set here together with it.
void TListShablonReportForm::OpenTemplateList(db::Query* dataSet, const QString& kind, const core::SettingsList& settings)
{
    m_dataSet = dataSet;
    m_kind = kind;
    m_settings = &settings;
    m_panel = new TDocListGridForm(this);
    m_panel->setObjectName(QStringLiteral("DocListGridForm"));
    m_panel->SetupListGrid(ui->ShablonGB, reports::TemplateListFields(), reports::TemplateListCaptions(),
                           reports::TemplateListWidths(), m_popup, m_dataSet, ui->EditShablonAction, nullptr,
                           QStringLiteral("SHABLON"), QStringLiteral("SH_KEY_ID"), QString(), true, QString(), false,
                           m_settings);
    connect(m_panel, &TDocListGridForm::currentRowChanged, this, [this] { UpdateActions(); });
    connect(m_panel, &TDocListGridForm::selectionChanged, this, [this] { UpdateActions(); });
    m_panel->FocusGrid();
    UpdateActions();
}

void TListShablonReportForm::UpdateActions() { core::UpdateActions(m_popup->actions()); }

// Finds the template directory of the firm whose key the settings hold under M_KEY_ID. The result
// is empty without a connection or settings.
QString TListShablonReportForm::TemplateFolder() const
{
    if (!D1 || !m_settings) return QString();
    return D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {m_settings->value(QStringLiteral("M_KEY_ID"))},
                           QStringLiteral("M_TPL_DIR"), false);
}

// Opens the editor with key 0 and fills a fresh record before the dialog runs, so the user starts
// from a template that is neither deleted nor a master copy and has the list's kind. The dialog's
// result is not looked at: the grid is refreshed after a cancel too.
void TListShablonReportForm::NewShablon()
{
    if (!D1 || !m_dataSet) return;
    TShablonForm editor(this);
    editor.OpenTemplate(m_dataSet, 0, *m_settings, TemplateFolder());
    data::MemDataSet* r = editor.Record();
    r->append();
    r->setValue(QStringLiteral("SH_MF_ID"), 0);
    r->setValue(QStringLiteral("SH_PERIOD_ID"), 0);
    r->setValue(QStringLiteral("SH_IS_DELETED"), 0);
    r->setValue(QStringLiteral("SH_IS_DEF"), 0);
    r->setValue(QStringLiteral("SH_KIND"), m_kind);
    editor.HideMasterRadioGroup();
    editor.RestrictKinds(m_kind);
    core::execModal(editor);
    m_panel->DataSetChanged();
    UpdateActions();
}

// Loads the current row into the editor and strips what identifies it, so that the original stays
// untouched. The kinds are restricted by the row's own SH_KIND, not by m_kind, which serves new
// templates only.
void TListShablonReportForm::CopyShablon()
{
    if (!D1 || !m_dataSet || m_dataSet->isEmpty()) return;
    TShablonForm editor(this);
    editor.OpenTemplate(m_dataSet, m_dataSet->field(QStringLiteral("SH_KEY_ID")).asInteger(), *m_settings, TemplateFolder());
    data::MemDataSet* r = editor.Record();
    editor.HideMasterRadioGroup();
    editor.RestrictKinds(r->asString(QStringLiteral("SH_KIND")));
    r->edit();
    // Saving inserts: a new key, no default category or code.
    r->setValue(QStringLiteral("SH_KEY_ID"), QVariant());
    // CreateDefaultReportTemplates deletes working copies by SH_DEF_NAME "REPORT"; a copy without
    // that name survives the rebuild.
    r->setValue(QStringLiteral("SH_DEF_NAME"), QVariant());
    r->setValue(QStringLiteral("SH_DEF_CODE"), QVariant());
    core::execModal(editor);
    m_panel->DataSetChanged();
    UpdateActions();
}

void TListShablonReportForm::EditShablon()
{
    if (!D1 || !m_dataSet || m_dataSet->isEmpty()) return;
    TShablonForm editor(this);
    editor.OpenTemplate(m_dataSet, m_dataSet->field(QStringLiteral("SH_KEY_ID")).asInteger(), *m_settings, TemplateFolder());
    editor.HideMasterRadioGroup();
    editor.RestrictKinds(editor.Record()->asString(QStringLiteral("SH_KIND")));
    core::execModal(editor);
    m_panel->DataSetChanged();
    UpdateActions();
}

void TListShablonReportForm::DeleteShablon()
{
    if (!D2 || !m_dataSet || m_dataSet->isEmpty()) return;
    // The keys cover the whole selection, not just the current row.
    const QString keys = m_panel->GetSelectedKeys(QStringLiteral("SH_KEY_ID"));
    D2->DeleteToBin(m_dataSet, QStringLiteral("SHABLON"), true, false, *m_settings, keys, QStringLiteral("SH_KEY_ID"));
    m_panel->DataSetChanged();
    UpdateActions();
}

// Reads the master copies (SH_IS_DEF = -1, SH_DEF_NAME = "REPORT") and replaces the working copies
// made from them. Without a connection or any master it returns false before the deletion, so
// existing templates are not wiped when there is nothing to put in their place.
bool TListShablonReportForm::CreateDefaultReportTemplates()
{
    if (!D1) return false;
    auto masters = D1->NewQuery();
    D1->OpenQuerySql(*masters, QString::fromLatin1(kListShablonMastersSql), true, {}, {}, 0, QString(),
                     {QStringLiteral("-1"), QStringLiteral("REPORT")},
                     {QStringLiteral("SH_IS_DEF"), QStringLiteral("SH_DEF_NAME")});
    if (masters->isEmpty()) return false;
    // The masters are fetched completely before the transaction deletes from and inserts into the
    // same table they come from.
    masters->fetchAll();
    try {
        D1->StartWrite();
        // Both conditions matter: SH_IS_DEF = 0 spares the masters, and the name spares the
        // templates users made themselves.
        D1->DeleteRecord(QStringLiteral("SHABLON"), {QStringLiteral("SH_DEF_NAME"), QStringLiteral("SH_IS_DEF")},
                         {QStringLiteral("REPORT"), 0}, false, true);
        // SH_KEY_ID is left out because a copy cannot share its master's key, and SH_IS_DEF
        // because it is set to 0 below rather than copied.
        const QStringList copied{QStringLiteral("SH_IS_DELETED"), QStringLiteral("SH_DEF_NAME"), QStringLiteral("SH_DEF_CODE"),
                                 QStringLiteral("SH_PERIOD_ID"),  QStringLiteral("SH_MF_ID"),    QStringLiteral("SH_KIND"),
                                 QStringLiteral("SH_NAME"),       QStringLiteral("SH_FILENAME"), QStringLiteral("SH_USERNAME")};
        for (masters->first(); !masters->eof(); masters->next()) {
            QStringList fields{QStringLiteral("SH_IS_DEF")};
            QVariantList values{0};
            for (const QString& f : copied) {
                fields << f;
                values << masters->field(f).asVariant();
            }
            QByteArray file = masters->field(QStringLiteral("SH_FILE")).isNull()
                                  ? QByteArray()
                                  : masters->field(QStringLiteral("SH_FILE")).asBytes();
            // The buffer reads straight from the byte array, so both must live until InsertRecord
            // returns. A null SH_FILE becomes an empty stream.
            QBuffer buffer(&file);
            buffer.open(QIODevice::ReadOnly);
            D1->InsertRecord(QStringLiteral("SHABLON"), fields, values, false, QStringLiteral("SH_FILE"), &buffer);
        }
        D1->CommitWrite();
        return true;
    } catch (const std::exception&) {
        // The old working copies stay as they were.
        D1->RollbackWrite();
        return false;
    }
}

void TListShablonReportForm::CreateDefShablon()
{
    if (core::messageDlg(QStringLiteral("Увага! Стандартні шаблони будуть стерті і створені нові за умовчанням. При цьому "
                                        "інші шаблони, створені користувачами не будуть змінені і залишаться. Продовжити?"),
                         core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    CreateDefaultReportTemplates();
    // The list is reloaded whether or not the rebuild succeeded; after a rollback it shows the old
    // templates again.
    if (D1 && m_dataSet) D1->RefreshDataSet(*m_dataSet);
    if (m_panel) m_panel->DataSetChanged();
    UpdateActions();
}
