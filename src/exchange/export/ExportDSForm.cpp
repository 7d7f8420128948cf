/*
 * Lets the user export a document list either as a table to Excel or through a stored export
 * profile, and can also write tax XML for a list of tax invoices. The constructor wires actions to
 * buttons, then one of the Setup overloads supplies the data and must run before there is anything
 * to export. Both overloads end in SetupCommon, which opens the profile list and restores the last
 * choice. The two radio buttons decide which path Execute takes, and CanExecute applies the same
 * choice to enable it. Work started from an action runs inside expReported, so an error becomes a
 * message and the dialog stays open. Closing goes through done, which saves the state that
 * SetupCommon restored.
 */
#include "exchange/export/ExportDSForm.h"

#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/data/TableDict.h"
#include "core/startup/AppFiles.h"
#include "exchange/export/DocExportOptionsForm.h"
#include "exchange/export/ExportDocService.h"
#include "framework/dm2/TD2.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/QueryListModel.h"
#include "platform/Error.h"
#include "platform/db/Query.h"
#include "reports/excel/DatasetExport.h"
#include "reports/excel/RowSource.h"
#include "reports/taxxml/NalogXml.h"
#include "ui_ExportDSForm.h"

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace {

// A row qualifies by its key alone, whatever its table or period, or by period together with
// table. The filter variable switches the table test off when it is -1; any other value leaves
// EXP_MASTER_DOC to decide.
const char* const kExpProfileSql =
    "SELECT EC.*, PD.* FROM EXP_CONF EC  LEFT JOIN PERIOD PD ON (PD.PD_KEY_ID=EC.EXP_PERIOD_ID)  WHERE "
    "EXP_KEY_ID=:EXP_KEY_ID OR (((EXP_MASTER_DOC=:EXP_MASTER_DOC) OR (:FILTER_FEXP_MASTER_DOC = -1)) and "
    "EXP_PERIOD_ID=:EXP_PERIOD_ID)  ORDER BY EXP_SNAME COLLATE WIN1251_UA";

// Least height of the dialog, in pixels, while the profile list is visible; a taller dialog keeps
// its height.
constexpr int kProfileListHeight = 360;

// Failures of a button's work reach the user as a message; the dialog stays open.
template <class Work> void expReported(Work work)
{
    // AbortError ends the work silently, while the other two show their text. The text from what()
    // is read as UTF-8. An exception of any other type is not caught here.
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

TExportDSForm::TExportDSForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TExportDSForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("ExportDSForm"));

    // The same menu later serves the profile grid in OpenProfiles. Its actions are also added to
    // the dialog itself, so their shortcuts work while the menu is closed.
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("ProfilePopupMenu"));
    m_popup->addAction(ui->ExecuteAction);
    m_popup->addSeparator();
    m_popup->addActions({ui->NewConfAction, ui->CopyConfAction, ui->EditConfAction, ui->DeleteConfAction});
    m_popup->addSeparator();
    m_popup->addAction(ui->JournalAction);
    m_popup->addSeparator();
    m_popup->addAction(ui->ExportListAction);
    addActions(m_popup->actions());

    // The tax XML of the selected tax invoices: DECLAR files, or the transport file, whose
    // action the dialog keeps without a button.
    const std::pair<QAction*, QPushButton*> taxXml[] = {{ui->ExportXmlAction, ui->ExportXmlBtn},
                                                        {ui->ExportMeDocAction, ui->ExportMeDocBtn}};
    // The index is also the mode handed to ExportNalogXml: 0 for ExportXmlAction, 1 for
    // ExportMeDocAction. The lambdas copy it, because they run long after the loop has ended.
    // ShowTaxXmlState only reads the actions, so calling it from their changed signal starts no
    // loop.
    for (int mode = 0; mode < 2; ++mode) {
        auto [action, button] = taxXml[mode];
        core::SetActionUpdate(action, [this] { return CanExportTaxXml(); });
        core::SetActionExecute(action, [this, mode] { expReported([this, mode] { ExportTaxXml(mode); }); });
        connect(action, &QAction::changed, this, &TExportDSForm::ShowTaxXmlState);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
    }
    ui->ExportMeDocBtn->hide();
    ShowTaxXmlState();

    // Without a session there is no profile list to export.
    ui->ExportListAction->setEnabled(false);
    core::SetActionUpdate(ui->ExecuteAction, [this] { return CanExecute(); });
    core::SetActionExecute(ui->ExecuteAction, [this] { expReported([this] { Execute(); }); });
    connect(ui->ExecuteAction, &QAction::changed, this,
            [this] { ui->ExecuteBtn->setEnabled(ui->ExecuteAction->isEnabled()); });
    // The changed signal reports later changes only, so the button takes over the action's present
    // state once by hand.
    ui->ExecuteBtn->setEnabled(ui->ExecuteAction->isEnabled());
    ui->ExecuteBtn->setToolTip(ui->ExecuteAction->toolTip());
    connect(ui->ExecuteBtn, &QPushButton::clicked, ui->ExecuteAction, &QAction::trigger);
    connect(ui->CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
    // Choosing a kind of export re-evaluates "Виконати" at once.
    connect(ui->ExportListRadio, &QRadioButton::toggled, this, [this] { UpdateChoice(); });
    connect(ui->ExportSelectedRadio, &QRadioButton::toggled, this, [this] { UpdateChoice(); });
    UpdateChoice();
}

// Defined here, where Ui::TExportDSForm is a complete type, as the deletion of the owned ui object
// requires.
TExportDSForm::~TExportDSForm() = default;


// Keeps the query beside its row reader, because Execute compares it with the list panel's data
// set to decide whether the list must be fetched in full. The query, the panel and any settings
// passed are kept by address and must outlive their use by the dialog.
void TExportDSForm::Setup(TDocListGridForm* listPanel, const QString& tableName, const core::SettingsList* settings,
                          const QString& fileName, const QString& title, db::Query* dataSet,
                          const QStringList& captions, const QStringList& fieldNames)
{
    m_query = dataSet;
    m_rows = dataSet ? reports::RowsOf(*dataSet) : nullptr;
    SetupCommon(listPanel, tableName, settings, fileName, title, captions, fieldNames);
}

// Rows held in memory leave m_query null, so Execute skips the fetching step. A null data set in
// either overload leaves m_rows null, which disables the export of the list.
void TExportDSForm::Setup(TDocListGridForm* listPanel, const QString& tableName, const core::SettingsList* settings,
                          const QString& fileName, const QString& title, data::MemDataSet* dataSet,
                          const QStringList& captions, const QStringList& fieldNames)
{
    m_query = nullptr;
    m_rows = dataSet ? reports::RowsOf(*dataSet) : nullptr;
    SetupCommon(listPanel, tableName, settings, fileName, title, captions, fieldNames);
}

// The order matters: OpenProfiles reads the table name and settings, and RestoreFormState needs
// the opened profile query. The radio buttons are enabled or disabled before the restored choice
// is checked against them.
void TExportDSForm::SetupCommon(TDocListGridForm* listPanel, const QString& tableName,
                                const core::SettingsList* settings, const QString& fileName, const QString& title,
                                const QStringList& captions, const QStringList& fieldNames)
{
    // 1. The arguments.
    m_listPanel = listPanel;
    m_tableName = tableName;
    // An empty list owned by the form stands in for missing settings, so the other methods can
    // dereference m_settings without a test.
    if (!settings) m_noSettings = std::make_unique<core::SettingsList>();
    m_settings = settings ? settings : m_noSettings.get();
    m_fileName = fileName;
    m_title = title;
    m_fieldNames = fieldNames;
    m_captions = captions;
    // A column without a caption of its own is headed by its name.
    for (qsizetype k = m_captions.size(); k < m_fieldNames.size(); ++k) m_captions << m_fieldNames[k];
    // Surplus captions are cut, so both lists end with equal length and match by index. With
    // fields A, B, C and two captions, C heads its own column; with four captions, the fourth is
    // dropped.
    m_captions = m_captions.mid(0, m_fieldNames.size());

    // 2. The profiles of the current period for this table.
    OpenProfiles();

    // 3. A choice is offered only with its source.
    ui->ExportListRadio->setEnabled(m_rows != nullptr);
    ui->ExportSelectedRadio->setEnabled(m_listPanel != nullptr);

    // 5. The last choice, the bounds and the last profile.
    if (D1) {
        // The state is stored under the table name, so each table has its own. The list of objects
        // must stay the same as the one in done. The flag allows done to save only after a restore
        // has taken place.
        D1->RestoreFormState(m_tableName, {ui->ExportListRadio, ui->ExportSelectedRadio, this, m_profiles.get()});
        m_stateRestored = true;
    }
    // A choice that cannot be carried out is not kept from an earlier state.
    if (ui->ExportSelectedRadio->isChecked() && !ui->ExportSelectedRadio->isEnabled() && ui->ExportListRadio->isEnabled())
        ui->ExportListRadio->setChecked(true);
    // Called explicitly because a restore that leaves the radio buttons as they were emits no
    // toggled signal, while the sources behind CanExecute have just changed.
    UpdateChoice();
    core::UpdateAction(ui->ExportXmlAction);
    core::UpdateAction(ui->ExportMeDocAction);
    ShowTaxXmlState();
}

void TExportDSForm::ShowTaxXmlState()
{
    // An export that cannot run says why in its tool tip.
    const std::pair<QAction*, QPushButton*> taxXml[] = {{ui->ExportXmlAction, ui->ExportXmlBtn},
                                                        {ui->ExportMeDocAction, ui->ExportMeDocBtn}};
    for (auto [action, button] : taxXml) {
        button->setEnabled(action->isEnabled());
        // The tip is rebuilt from the action's status tip on each call, so the added reason never
        // piles up. The reason tells a list of another table from a tax invoice list without rows.
        QString tip = action->statusTip();
        if (!action->isEnabled())
            tip += m_tableName != QLatin1String("NALOG") ? QStringLiteral(" (лише у списку податкових накладних)")
                                                         : QStringLiteral(" (у списку немає податкових накладних)");
        button->setToolTip(tip);
    }
}

// Without D1 both m_profiles and m_profilePanel stay unset, which is why the other methods test
// them before use.
void TExportDSForm::OpenProfiles()
{
    if (!D1) return;
    m_profiles = D1->NewQuery();
    m_profiles->setObjectName(QStringLiteral("ExpConfQuery"));
    const int period = m_settings->intValue(QStringLiteral("PD_KEY_ID"), 0);
    // Values and names pair up by position. For table NALOG in period 5 the filter is 0, so only
    // that table's profiles of period 5 match; an empty table name gives -1 and admits the
    // profiles of every table in the period. The key is passed as a null value, since no single
    // profile is asked for.
    D1->OpenQuerySqlVar(*m_profiles, QString::fromLatin1(kExpProfileSql), true, {}, {}, 0, QString(),
                        {QVariant(), m_tableName, m_tableName.isEmpty() ? -1 : 0, period},
                        {QStringLiteral("EXP_KEY_ID"), QStringLiteral("EXP_MASTER_DOC"),
                         QStringLiteral("FILTER_FEXP_MASTER_DOC"), QStringLiteral("EXP_PERIOD_ID")});
    m_profilePanel = new TDocListGridForm(ui->ProfileGroup);
    m_profilePanel->SetupListGrid(ui->ProfileGroup, {QStringLiteral("EXP_SNAME")}, {QStringLiteral("Назва")}, {200}, m_popup,
                                  m_profiles.get(), ui->EditConfAction, ui->ExecuteAction, QStringLiteral("EXP_CONF"),
                                  QStringLiteral("EXP_KEY_ID"), QString(), false,
                                  QStringLiteral("Конфігурації експорту"), false, m_settings);
    core::SetActionRight(
        ui->ExportListAction, QStringLiteral("EXP_CONF"), core::akExport, [this] { return m_profilePanel->SelectedCount(); },
        [this]() -> const db::Query* { return m_profiles.get(); });
    core::SetActionExecute(ui->ExportListAction, [this] { expReported([this] { ExportProfileList(); }); });
    // Both callbacks look at the members when they are called, so the rights follow the current
    // selection and rows instead of those at setup.
    const auto count = [this] { return m_profilePanel->SelectedCount(); };
    const auto rows = [this]() -> const db::Query* { return m_profiles.get(); };
    // A new profile needs no existing row, so this action gets neither the count nor the rows.
    // Copying asks for the new and edit rights combined.
    core::SetActionRight(ui->NewConfAction, QStringLiteral("EXP_CONF"), core::akNew);
    core::SetActionRight(ui->CopyConfAction, QStringLiteral("EXP_CONF"), core::akNew | core::akEdit, count, rows);
    core::SetActionRight(ui->EditConfAction, QStringLiteral("EXP_CONF"), core::akEdit, count, rows);
    core::SetActionRight(ui->DeleteConfAction, QStringLiteral("EXP_CONF"), core::akDelete, count, rows);
    // Key 0 without copying means a new profile; copy and change pass the key of the current row
    // and differ only in the flag.
    core::SetActionExecute(ui->NewConfAction, [this] { expReported([this] { OpenEditor(0, false); }); });
    core::SetActionExecute(ui->CopyConfAction, [this] { expReported([this] { OpenEditor(CurrentProfile(), true); }); });
    core::SetActionExecute(ui->EditConfAction, [this] { expReported([this] { OpenEditor(CurrentProfile(), false); }); });
    core::SetActionExecute(ui->DeleteConfAction, [this] { expReported([this] { DeleteProfiles(); }); });
    core::SetActionRight(ui->JournalAction, QStringLiteral("EXP_CONF"), core::akEdit, count, rows);
    core::SetActionExecute(ui->JournalAction, [this] { expReported([this] { ShowJournal(); }); });
    core::UpdateActions(this);
    // Moving to another profile changes what the callbacks return, so the actions are evaluated
    // again.
    connect(m_profilePanel, &TDocListGridForm::currentRowChanged, this, [this] { core::UpdateActions(this); });
}

void TExportDSForm::UpdateChoice()
{
    const bool profiles = ui->ExportSelectedRadio->isChecked();
    ui->ProfileGroup->setVisible(profiles);
    // Short without the profile list, room for it with it.
    layout()->activate();
    // The layout was activated first so that the size hint already reflects the shown or hidden
    // group. With the list, a height of 200 grows to 360 and 500 stays 500; without it, the dialog
    // shrinks to its minimum hint.
    resize(width(), profiles ? qMax(height(), kProfileListHeight) : minimumSizeHint().height());
    core::UpdateAction(ui->ExecuteAction);
    core::UpdateAction(ui->ExportListAction);
}

// At most one profile may be selected, because ExportSelected runs just the current one. A missing
// profile panel does not block the action here; ExportSelected itself returns at once when D1 is
// absent.
bool TExportDSForm::CanExecute() const
{
    if (ui->ExportListRadio->isChecked()) return m_rows != nullptr;
    // The list panel counts its current row as selected, so an empty profile list passes (and
    // is told where profiles are made).
    return ui->ExportSelectedRadio->isChecked() && m_listPanel && (!m_profilePanel || m_profilePanel->SelectedCount() <= 1);
}

void TExportDSForm::ShowJournal()
{
    const int key = CurrentProfile();
    if (key == 0 || !D2) return;
    // The profile key goes into a copy, so the settings shared with the dialog's other work do not
    // gain it.
    core::SettingsList settings = *m_settings;
    TD1::SetSettingValue(QStringLiteral("EXP_KEY_ID"), QString::number(key), settings);
    D2->OpenTableList(QStringLiteral("EXP_CONF>IE_LOG_FILE"), true, &settings);
}

// Returns 0 when there is no current row: query not open, empty or past its end. ShowJournal
// treats 0 as nothing to show.
int TExportDSForm::CurrentProfile() const
{
    return m_profiles && m_profiles->isOpen() && !m_profiles->isEmpty() && !m_profiles->eof()
               ? m_profiles->field(QStringLiteral("EXP_KEY_ID")).asInteger()
               : 0;
}

void TExportDSForm::ExportSelected()
{
    if (!D1 || !m_listPanel) return;
    // With no profile to choose, the engine's "choose one from the list" would lead nowhere.
    if (!m_profiles || !m_profiles->isOpen() || m_profiles->isEmpty()) {
        core::messageDlg(QStringLiteral("Для цього списку в поточному періоді немає жодного профілю експорту.\r\n"
                                        "Профілі експорту створюються в меню «Служби → Експорт - настройки» "
                                        "(дія «Нова») або тут: «Нова» в меню списку «Перелік конфігурацій "
                                        "експорту» (права кнопка миші)."),
                         core::MsgKind::Information, core::mbOK);
        return;
    }
    // Each export uses a fresh service, apart from m_engine, which BuildSources keeps for the
    // editor.
    exchange::TExportDocService service;
    service.SetConnection(D1->Database(), D1->ReadTransaction(), D1->WriteTransaction());
    service.UserName = D1->GetCurrentUserName(*m_settings);
    // These are keys of the documents selected in the list, while the profile comes from
    // CurrentProfile. Both are needed: the one says what to export, the other how.
    const QString keys = m_listPanel->GetSelectedKeys(core::TableKeyColumn(m_tableName));
    // The engine tells success and refusal itself; the dialog stays open.
    if (service.Export(CurrentProfile(), keys))
        core::messageDlg(QStringLiteral("Експорт виконаний успішно!\r\nФайл: ") + service.LastFileName(),
                         core::MsgKind::Information, core::mbOK);
}

void TExportDSForm::BuildSources()
{
    // The list's rows may be a query or kept in memory: its selected keys tell either way.
    if (!D1 || !m_listPanel) return;
    // Only the first selected document serves as the sample: "12,15,20" gives 12. An empty
    // selection fails the conversion, and the method returns without touching m_sources.
    const QString keys = m_listPanel->GetSelectedKeys(core::TableKeyColumn(m_tableName));
    bool ok = false;
    const int first = keys.section(u',', 0, 0).toInt(&ok);
    if (!ok) return;
    if (!m_engine) {
        m_engine = std::make_unique<exchange::TExportDocService>();
        m_engine->SetConnection(D1->Database(), D1->ReadTransaction(), D1->WriteTransaction());
    }
    m_engine->BuildDocumentData(m_tableName, first, m_sources);
}

// The sources are built before every opening, so the editor's fields and captions come from the
// document selected at that moment.
void TExportDSForm::OpenEditor(int key, bool copy)
{
    BuildSources();
    exchange::TDocExportOptionsForm::Run(m_profiles.get(), m_sources, *m_settings, key, copy, m_tableName);
}

void TExportDSForm::DeleteProfiles()
{
    if (!D2 || !m_profilePanel) return;
    // Takes every selected profile, not just the current one; with no keys nothing is deleted.
    const QString keys = m_profilePanel->GetSelectedKeys(QStringLiteral("EXP_KEY_ID"));
    if (keys.isEmpty()) return;
    D2->DeleteToBin(m_profiles.get(), QStringLiteral("EXP_CONF"), true, false, *m_settings, keys, QStringLiteral("EXP_KEY_ID"));
}

// The whole list is fetched beforehand only if the panel shows the very query given to Setup. A
// panel on another data set, or rows held in memory, are left alone and m_rows is exported as it
// stands.
void TExportDSForm::Execute()
{
    if (ui->ExportSelectedRadio->isChecked()) {
        ExportSelected();
        return;
    }
    if (!ui->ExportListRadio->isChecked() || !m_rows) return;
    // The list shows every row it exports.
    if (m_listPanel && m_query && m_listPanel->GetDataSet() == m_query && m_listPanel->Model())
        m_listPanel->Model()->fetchAll();
    reports::ExcelExportArgs args;
    args.Title = m_title;
    args.MiddleCaptions = m_captions;
    args.MiddleFields = m_fieldNames;
    args.FileName = m_fileName;
    args.Settings = m_settings;
    m_lastFile = reports::ExportDatasetToExcel(*m_rows, args);
}

// Looks at the panel's own query, not at m_query or m_rows, because ExportTaxXml takes the invoice
// keys from the panel.
bool TExportDSForm::CanExportTaxXml() const
{
    return m_tableName == QLatin1String("NALOG") && m_listPanel && m_listPanel->GetDataSet() &&
           m_listPanel->GetDataSet()->isOpen() && !m_listPanel->GetDataSet()->isEmpty();
}

void TExportDSForm::ExportTaxXml(int mode)
{
    // Repeats the action's condition, which also guarantees a panel with an open, non-empty data
    // set for the lines below.
    if (!CanExportTaxXml()) return;
    db::Query* list = m_listPanel->GetDataSet();
    const QString keyField = QStringLiteral("N_KEY_ID");
    // Read before the export, because reopening the list afterwards loses the position and this
    // key is what finds the row again.
    const int current = list->field(keyField).asInteger();
    const QString keys = m_listPanel->GetSelectedKeys(keyField);
    if (keys.isEmpty()) return;
    reports::ExportNalogXml(keys, mode);
    // The list shows the new exported state and stays on its row.
    if (D1) D1->ReopenAndLocate(keyField, current, true, list);
}

// Exports the profile names from the dialog's own list, not the documents. The window title serves
// as both heading and file name.
void TExportDSForm::ExportProfileList()
{
    if (!m_profiles) return;
    reports::ExcelExportArgs args;
    args.Title = windowTitle();
    args.MiddleCaptions = {QStringLiteral("EXP_SNAME")};
    args.MiddleFields = {QStringLiteral("EXP_SNAME")};
    args.FileName = windowTitle();
    args.Settings = m_settings;
    m_lastFile = reports::ExportDatasetToExcel(*m_profiles, args);
}

// Routes Esc and the close button through done, with the program's own cancel code as the result.
void TExportDSForm::reject() { done(core::mrCancel); }

void TExportDSForm::done(int result)
{
    if (m_stateRestored && D1) {
        // Cleared before saving, so a second call of done does not save again, even if the first
        // attempt failed. Such a failure is reported by expReported, and the dialog still closes.
        m_stateRestored = false;
        expReported([this] {
            D1->SaveFormState(m_tableName, {ui->ExportListRadio, ui->ExportSelectedRadio, this, m_profiles.get()});
        });
    }
    QDialog::done(result);
}
