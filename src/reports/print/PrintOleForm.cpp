/*
 * Lets the user pick a template and a printer for a document and prints or previews it through
 * PrintDocumentByTemplate. RunPrintDialog creates the form, calls Setup to open the matching
 * templates and build the grid, then either runs the template at once or shows the form modally.
 * The actions' update functions decide what is enabled from the query, the printer list and
 * m_busy, so UpdateActions has to follow each change of these. RunTemplate collects the run's
 * messages and passes failures on; the action handlers display them. One instance exists at a
 * time, owned by a static holder.
 */
#include "reports/print/PrintOleForm.h"

#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "platform/office/DocumentOutput.h"
#include "platform/office/OfficeProcess.h"
#include "platform/print/Printers.h"
#include "reports/print/ShablonForm.h"
#include "reports/print/TemplateColumns.h"
#include "reports/templates/PrintByTemplate.h"
#include "ui_PrintOleForm.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>

namespace {

// Owns the current dialog. In direct mode it can keep the form alive after RunPrintDialog returns,
// for OpenPrintOleForm to hand out.
std::unique_ptr<TPrintOleForm>& printOleHolder()
{
    static std::unique_ptr<TPrintOleForm> form;
    return form;
}

} // namespace

// Order counts here: the printer list is filled before its signals are connected and before canRun
// reads it, and the closing UpdateActions sets the first state of the actions. Without D1 the
// query stays null, which the other methods test for.
TPrintOleForm::TPrintOleForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TPrintOleForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("PrintOleForm"));
    ui->PageControl1->setCurrentWidget(ui->TSShablon);
    ui->Splitter1->setStretchFactor(0, 1);
    ui->Splitter1->setSizes({560, 220});
    addActions({ui->PrintAction, ui->PreviewAction, ui->EditShablonAction, ui->RefreshShablonAction});
    m_officeStatus = new QLabel(this);
    m_officeStatus->setObjectName(QStringLiteral("OfficeStatusLabel"));
    m_officeStatus->setWordWrap(true);
    m_officeStatus->hide();
    if (QLayout* below = ui->MsgLabel->parentWidget()->layout()) {
        if (auto* box = qobject_cast<QBoxLayout*>(below)) {
            // The status goes right below the message label: with the label at index 2 it is
            // inserted at 3. An index of -1, when the label is not directly in this layout, puts
            // it at the end.
            const int at = box->indexOf(ui->MsgLabel);
            box->insertWidget(at < 0 ? box->count() : at + 1, m_officeStatus);
        } else {
            below->addWidget(m_officeStatus);
        }
    }
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("DocShablonPopupMenu"));
    m_popup->addActions({ui->EditShablonAction, ui->RefreshShablonAction});
    if (D1) {
        m_templates = D1->NewQuery();
        m_templates->setObjectName(QStringLiteral("PrintOleForm_Q_DocShablonDS"));
    }
    FillPrinters();
    m_busy = false;

    // The placeholder row of FillPrinters counts as having no printer. m_busy blocks a second run
    // while one is under way.
    const auto canRun = [this] {
        return m_templates && m_templates->isOpen() && !m_templates->isEmpty() &&
               ui->PrintersListBox->findItems(NoPrinterText(), Qt::MatchExactly).isEmpty() && !m_busy;
    };
    // This update function also writes the message that explains a disabled Print, so the text is
    // renewed together with the action. A running print disables the action without any message.
    core::SetActionUpdate(ui->PrintAction, [this, canRun] {
        QString message;
        if (!m_templates || !m_templates->isOpen() || m_templates->isEmpty())
            message = QStringLiteral("Друк недоступний, так як немає доступних шаблонів");
        else if (!ui->PrintersListBox->findItems(NoPrinterText(), Qt::MatchExactly).isEmpty())
            message = QStringLiteral("Друк недоступний, так як відсутні принтери");
        ui->MsgLabel->setText(message);
        ui->MsgLabel->setVisible(!message.isEmpty());
        return canRun();
    });
    core::SetActionUpdate(ui->PreviewAction, canRun);
    core::SetActionRight(ui->EditShablonAction, QStringLiteral("SHABLON"), core::akEdit,
                         [this] { return m_panel ? m_panel->SelectedCount() : 1; },
                         [this]() -> const db::Query* { return m_templates.get(); },
                         [this] {
                             return m_templates && m_templates->isOpen() && !m_templates->isEmpty() && m_panel &&
                                    m_panel->SelectedCount() == 1;
                         });
    // Refreshing needs only a connection, so it stays available when the template list is empty or
    // closed.
    core::SetActionRight(ui->RefreshShablonAction, QStringLiteral("SHABLON"), core::akOpen, {}, {},
                         [] { return D1 && D1->IsConnected(); });

    // Wraps each action's work: failures become messages, AbortError stays silent, and the actions
    // are updated in either case.
    const auto reported = [this](const std::function<void()>& work) {
        try {
            work();
        } catch (const AbortError&) {
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        } catch (const std::exception& e) {
            core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
        }
        UpdateActions();
    };
    // The flags reach PrintDocumentByTemplate unchanged: 5 for printing, 6 for the preview, and 4
    // from the direct mode of RunPrintDialog.
    core::SetActionExecute(ui->PrintAction, [this, reported] { reported([this] { RunTemplate(5); }); });
    core::SetActionExecute(ui->PreviewAction, [this, reported] { reported([this] { RunTemplate(6); }); });
    core::SetActionExecute(ui->EditShablonAction, [this, reported] { reported([this] { EditShablon(); }); });
    core::SetActionExecute(ui->RefreshShablonAction, [this, reported] { reported([this] { RefreshShablon(); }); });
    // The buttons are not bound to the actions by Qt, so their enabled state is copied on each
    // change. The call after the connections sets the first state, since the signal reports only
    // later changes.
    for (auto [button, action] : {std::pair{ui->PrintBtn, ui->PrintAction}, {ui->PreviewBtn, ui->PreviewAction}}) {
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
        button->setEnabled(action->isEnabled());
    }
    connect(ui->ExitBtn, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(ui->BitBtn1, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(QStringLiteral("TPrintOleForm"));
    });
    core::updateHelpControl(ui->BitBtn1);
    // clicked comes from the user only; setChecked in FillPrinters does not raise it and so cannot
    // move the printer selection.
    connect(ui->PdfCB, &QCheckBox::clicked, this, [this](bool checked) { PdfClicked(checked); });
    connect(ui->PrintersListBox, &QListWidget::currentRowChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

TPrintOleForm::~TPrintOleForm() = default;

QString TPrintOleForm::NoPrinterText() { return QStringLiteral("принтер відсутній"); }
QString TPrintOleForm::OfficeStartingText() { return QStringLiteral("Запуск LibreOffice… Зачекайте, будь ласка."); }

QListWidget* TPrintOleForm::PrintersListBox() const { return ui->PrintersListBox; }
QCheckBox* TPrintOleForm::PdfCB() const { return ui->PdfCB; }
QLabel* TPrintOleForm::MsgLabel() const { return ui->MsgLabel; }
QAction* TPrintOleForm::PrintAction() const { return ui->PrintAction; }
QAction* TPrintOleForm::PreviewAction() const { return ui->PreviewAction; }
QAction* TPrintOleForm::EditShablonAction() const { return ui->EditShablonAction; }
QAction* TPrintOleForm::RefreshShablonAction() const { return ui->RefreshShablonAction; }

// Fills the list and selects the default printer, or the first one if the default is not listed.
// If AvailablePrinters throws, the local list is still empty, and the form ends up with the
// placeholder row and printing disabled.
void TPrintOleForm::FillPrinters()
{
    printing::PrinterList printers;
    try {
        printers = printing::AvailablePrinters();
    } catch (const std::exception&) {
        // The list stays as it is.
    }
    ui->PrintersListBox->clear();
    ui->PrintersListBox->addItems(printers.names);
    m_defaultPrinter = printers.defaultName;
    if (ui->PrintersListBox->count() == 0) {
        ui->PrintersListBox->addItem(NoPrinterText());
        ui->PrintersListBox->setCurrentRow(0);
        ui->PdfCB->setEnabled(false);
        return;
    }
    const auto current = ui->PrintersListBox->findItems(m_defaultPrinter, Qt::MatchExactly);
    ui->PrintersListBox->setCurrentRow(current.isEmpty() ? 0 : ui->PrintersListBox->row(current.first()));
    // The box can be used only if the PDF printer is in the list, because ticking it merely
    // selects that row.
    ui->PdfCB->setEnabled(!ui->PrintersListBox->findItems(printing::PdfPrinterName(), Qt::MatchExactly).isEmpty());
    ui->PdfCB->setChecked(printing::IsPdfPrinter(SelectedPrinter()));
}

// Ticking selects the PDF printer and unticking returns to the default one. A name that is not in
// the list leaves the selection alone.
void TPrintOleForm::PdfClicked(bool checked)
{
    const QString wanted = checked ? printing::PdfPrinterName() : m_defaultPrinter;
    const auto items = ui->PrintersListBox->findItems(wanted, Qt::MatchExactly);
    if (!items.isEmpty()) ui->PrintersListBox->setCurrentItem(items.first());
}

QString TPrintOleForm::SelectedPrinter() const
{
    const QListWidgetItem* item = ui->PrintersListBox->currentItem();
    return item ? item->text() : QString();
}

// Must run once before RunTemplate. The settings are kept by pointer and have to outlive the form.
// The templates are opened and positioned before the grid is attached to the query, and the
// caption of the table serves as the template kind to look for.
void TPrintOleForm::Setup(int templateKey, int periodId, int firmId, const QString& table, const QString& fileName,
                          const QString& keyField, const QString& ownerTable, const core::SettingsList& settings)
{
    m_fileName = fileName;
    m_ownerTable = ownerTable;
    m_keyField = keyField;
    m_settings = &settings;
    if (!D1 || !m_templates) return;
    D1->OpenTemplatesOfKind(*m_templates, periodId, firmId, core::TableCaption(table));
    // Key 0 means no preferred template: the query stays on the row where it opened.
    if (templateKey != 0) m_templates->locate(QStringLiteral("SH_KEY_ID"), templateKey);
    m_panel = new TDocListGridForm(this);
    m_panel->setObjectName(QStringLiteral("DocListGridForm"));
    m_panel->SetupListGrid(ui->ShablonHost, reports::TemplateListFields(), reports::TemplateListCaptions(),
                           reports::TemplateListWidths(), m_popup, m_templates.get(),
                           ui->EditShablonAction, ui->PrintAction, QStringLiteral("SHABLON"),
                           QStringLiteral("SH_KEY_ID"), QString(), false, QString(), false, m_settings);
    connect(m_panel, &TDocListGridForm::currentRowChanged, this, [this] { UpdateActions(); });
    connect(m_panel, &TDocListGridForm::selectionChanged, this, [this] { UpdateActions(); });
    UpdateActions();
}

void TPrintOleForm::UpdateActions()
{
    core::UpdateActions(QList<QAction*>{ui->PrintAction, ui->PreviewAction, ui->EditShablonAction,
                                        ui->RefreshShablonAction});
}

// Runs the current template with the selected printer. The output lines go to m_log and the error
// memo on success and on failure alike, and an exception from the run is passed on after the form
// is ready again.
void TPrintOleForm::RunTemplate(unsigned flags)
{
    if (!D1 || !m_templates) return;
    m_busy = true;
    // Disables Print and Preview before the long work starts.
    UpdateActions();
    const QString printer = SelectedPrinter();
    const QString path = TD1::ExtractTemplateFile(*m_templates);
    // A document printed without a file name of its own goes to PDF under its template's name.
    const QString templateName = m_fileName.isEmpty() ? m_templates->field(QStringLiteral("SH_NAME")).asString() : QString();
    const printing::PdfNameHint pdfName(templateName);
    // Shown without a file name of its own, it carries the report's name too.
    const office::ShownNameHint shownName(templateName);
    QStringList lines;
    // The office's first start takes seconds on this window's thread: the status is
    // painted before it begins and taken away when it ends.
    struct StatusWhileStarting {
        office::StartNotice previous;
        // Puts its own notice in place of the current one and remembers the earlier one, which the
        // destructor puts back on every way out, exceptions included. The notice captures this
        // object, so it must not outlive it.
        explicit StatusWhileStarting(QLabel* label)
        {
            previous = office::SetStartNotice([label, this](bool starting) {
                // An earlier notice is still called, so an outer listener hears of the start as
                // well.
                if (previous) previous(starting);
                label->setText(starting ? OfficeStartingText() : QString());
                label->setVisible(starting);
                // No event loop runs during the start, so the label has to be painted at once. In
                // direct mode the dialog is not shown, the label is not visible and the repaint is
                // skipped.
                if (starting && label->isVisible()) label->repaint();
            });
        }
        ~StatusWhileStarting() { office::SetStartNotice(std::move(previous)); }
    } status(m_officeStatus);
    try {
        reports::PrintDocumentByTemplate(flags, D1->RQ1(), path, m_fileName, printer, &lines, m_ownerTable, m_keyField,
                                         m_settings, m_templates->field(QStringLiteral("SH_NAME")).asString());
    } catch (...) {
        // A failed run is told by the caller; the dialog stays ready for another try,
        // with this template or another.
        m_log << lines;
        if (!lines.isEmpty()) ui->MemoErrors->appendPlainText(lines.join(u'\n'));
        m_busy = false;
        UpdateActions();
        throw;
    }
    m_log << lines;
    if (!lines.isEmpty()) ui->MemoErrors->appendPlainText(lines.join(u'\n'));
    m_busy = false;
    UpdateActions();
}

// Opens the current template in the editor. If Setup has not supplied settings, an empty list
// stands in; it is a local of this method because the editor refers to it while it runs.
void TPrintOleForm::EditShablon()
{
    if (!D1 || !m_templates || m_templates->isEmpty()) return;
    const core::SettingsList none;
    const core::SettingsList& settings = m_settings ? *m_settings : none;
    const QString folder = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")},
                                           {settings.value(QStringLiteral("M_KEY_ID"))}, QStringLiteral("M_TPL_DIR"), false);
    TShablonForm editor(this);
    editor.OpenTemplate(m_templates.get(), m_templates->field(QStringLiteral("SH_KEY_ID")).asInteger(), settings, folder);
    core::execModal(editor);
    if (m_panel) m_panel->DataSetChanged();
}

void TPrintOleForm::RefreshShablon()
{
    if (!D1 || !m_templates) return;
    // The key is read before the reopening loses the current row; 0 is passed when there is no row
    // to return to.
    const int key = m_templates->isOpen() && !m_templates->isEmpty() ? m_templates->field(QStringLiteral("SH_KEY_ID")).asInteger() : 0;
    D1->ReopenAndLocate(QStringLiteral("SH_KEY_ID"), key, true, m_templates.get());
}

// Accepting, rejecting and closing the window all end here, so the query is reset on each of these
// ways. The panel is told afterwards, so that it does not go on showing rows of the reset query.
void TPrintOleForm::done(int result)
{
    if (D1 && m_templates) D1->ResetQuery(*m_templates);
    if (m_panel) m_panel->DataSetChanged();
    QDialog::done(result);
}

namespace reports {

// Null when no dialog is held.
TPrintOleForm* OpenPrintOleForm() { return printOleHolder().get(); }

// The old form is destroyed before the new one is built, so two never exist together. With direct
// set, the template runs without showing the dialog, and closeAfter decides whether the form is
// dropped afterwards; a form that is kept lasts until the next call. Otherwise the dialog runs
// modally and is always released.
void RunPrintDialog(int templateKey, int periodKey, int myFirmKey, const QString& table, const QString& caption,
                    const QString& keyField, const QString& templateKind, const core::SettingsList& settings,
                    bool direct, bool closeAfter)
{
    // A dialog the direct mode left open goes now.
    printOleHolder().reset();
    printOleHolder() = std::make_unique<TPrintOleForm>(QApplication::activeWindow());
    TPrintOleForm& form = *printOleHolder();
    // The names change on the way: caption becomes Setup's fileName and templateKind its
    // ownerTable. A non-empty caption therefore keeps the template's name out of the name hints in
    // RunTemplate.
    form.Setup(templateKey, periodKey, myFirmKey, table, caption, keyField, templateKind, settings);
    if (direct) {
        try {
            form.RunTemplate(4);
        } catch (...) {
            // Without closeAfter the form survives a failure too, along with the messages it
            // collected.
            if (closeAfter) printOleHolder().reset();
            throw;
        }
        if (closeAfter) printOleHolder().reset();
        return;
    }
    // Frees the form when the function is left, also by an exception from the modal run. The
    // reference form is dead from then on.
    struct Release {
        ~Release() { printOleHolder().reset(); }
    } release;
    core::execModal(form);
}

} // namespace reports
