/*
 * Edits one own firm as a card: its requisites, employees, accounts, templates and variables are
 * kept in memory datasets until the firm is saved. OpenMyFirm loads the session and binds the
 * controls and panels to it, InitMyFirm fills in defaults, and the commands of the pages then
 * change these datasets. For a save, CheckFields decides whether the card is complete,
 * WriteDetails stores the detail sets under the firm's key, and AfterSave turns the record into a
 * stored one. With m_unattended set the same checks and writes serve a caller without a visible
 * window, which gets the reason of a refusal through m_lastError. RunMyFirmEditor puts the steps
 * in order for a new, copied or edited firm.
 */
#include "directories/ownfirms/MyFirmForm.h"
#include "ui_MyFirmForm.h"

#include "core/data/ConstUnit.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/session/WindowAction.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/jurfirms/JurFirms.h"
#include "directories/ownfirms/OwnFirmRules.h"
#include "directories/varval/VarVal.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/templates/TemplateFileEditor.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QToolButton>

using namespace directories;

namespace {

// The first entry is the default currency InitMyFirm gives to a firm, so a new order changes that
// default. The constructor takes the entries by index, and a fifth currency would have to be added
// there too.
const QStringList kMffCurrencies{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};

// OpenMyFirm supplies M_KEY_ID alone, so the firm is found by the first branch of the condition,
// which does not look at the deleted mark.
const char* const kMffMyFirmSql =
    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID and "
    "VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM MF  LEFT JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE ((MF.M_KEY_ID=:M_KEY_ID)  "
    "OR (((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR (:FILTER_FM_KEY_ID = -1) )  AND (M_IS_DELETED=0)) )  "
    "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";
const char* const kMffEmployeesSql =
    "SELECT * FROM MY_FIRM_CONTACT WHERE MFC_MF_ID=:M_KEY_ID ORDER BY MFC_CONTACT COLLATE WIN1251_UA, MFC_KEY_ID";
// The main account is marked -1 and the others 0, so ascending order puts the main one first.
const char* const kMffAccountsSql =
    "SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, MFB_KEY_ID";
// AND binds tighter than OR, so a row matched by SH_KEY_ID passes without the other conditions.
// The rest must belong to the firm or to its period. OpenMyFirm sets both filters to -1, which
// lets deleted templates and every kind through. The period branch also brings in templates owned
// by other firms, and WriteDetails has to give those back.
const char* const kMffTemplatesSql =
    "SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  ((SH.SH_MF_ID=:M_KEY_ID) OR "
    "(SH.SH_PERIOD_ID=:PD_KEY_ID)) AND ((SH.SH_IS_DELETED=:SH_IS_DELETED) or (:FILTER_FSH_IS_DELETED = -1))  AND "
    "((SH.SH_KIND=:SH_KIND) or (:FILTER_FSH_KIND = -1))  AND (SH.SH_IS_DEF=:SH_IS_DEF)  ORDER BY SH_NAME COLLATE WIN1251_UA, SH_KEY_ID";
// VARVAL holds variables for more than one master table, so a key has to be paired with the table
// name.
const char* const kMffVariablesSql =
    "SELECT VV.* FROM VARVAL VV  WHERE VV.VV_MASTER_TABLE=:VV_MASTER_TABLE and  VV.VV_MASTER_ID=:VV_MASTER_ID ORDER BY "
    "VV_SNAME COLLATE WIN1251_UA";

bool mffIsCtrlEnter(const QKeyEvent* event)
{
    // The Enter key of the keypad counts too. The test looks at the Ctrl bit alone, so
    // Ctrl+Shift+Enter also passes.
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier);
}

bool mffIsEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

void mffPostIfEditing(data::MemDataSet& ds)
{
    // Skipping the post outside Edit and Insert lets callers use this whatever state the dataset
    // is in.
    if (mffIsEditing(ds)) ds.post();
}

// The folder part of a stored path, for a dialog to start in.
QString mffFolderOf(const QString& path)
{
    if (path.isEmpty()) return QString();
    // "/docs/tpl/" is returned as it is, while "/docs/tpl" is taken for a file path and gives
    // "/docs". A folder stored without a closing slash therefore opens the dialog one level up.
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')) ? path : QFileInfo(path).path();
}

} // namespace

// --- the editor ------------------------------------------------------------------------------

TMyFirmForm::TMyFirmForm(QWidget* parent)
    : TDirectoryEditForm(QStringLiteral("MyFirmForm"),
                         {QStringLiteral("MY_FIRM"), QStringLiteral("M_KEY_ID"), QStringLiteral("MFIRM_KEY_GEN"),
                          QStringLiteral("M_USERNAME"), QStringLiteral("M_CHNG_DDATE"), QString(), {}},
                         parent),
      ui(std::make_unique<Ui::TMyFirmForm>())
{
    ui->setupUi(this);
    const QList<QPair<TDBEdit*, const char*>> edits{
        {ui->SNameDBEdit, "M_SNAME"},     {ui->LNameDBEdit, "M_LNAME"},       {ui->AddressDBEdit, "M_ADDRESS"},
        {ui->TelDBEdit, "M_TEL"},         {ui->UstavDBEdit, "M_USTAV"},       {ui->NalogSysDBEdit, "M_NALOGSYS"},
        {ui->CodeDBEdit, "M_CODE"},       {ui->NalogDBEdit, "M_NALOG"},       {ui->SvidDBEdit, "M_SVID_NO"},
        {ui->VatDBEdit, "M_VAT_VAL"},     {ui->NRDBEdit, "M_NR_VAL"},         {ui->DirDBEdit, "M_DIR"},
        {ui->BuchDBEdit, "M_BUCH"},       {ui->KasirDBEdit, "M_KASIR"},       {ui->DocDirDBEdit, "M_DOC_DIR"},
        {ui->TplDirDBEdit, "M_TPL_DIR"},  {ui->P1NameDBEdit, "M_P1_NAME"},    {ui->P2NameDBEdit, "M_P2_NAME"},
        {ui->P3NameDBEdit, "M_P3_NAME"},  {ui->P4NameDBEdit, "M_P4_NAME"},    {ui->P5NameDBEdit, "M_P5_NAME"},
    };
    // This sets the field names alone; the datasets are attached in OpenMyFirm, when the session
    // has been loaded.
    for (const auto& [edit, field] : edits) edit->SetDataField(QString::fromLatin1(field));
    const QList<QPair<TDBComboBox*, const char*>> params{{ui->P1DBComboBox, "M_P1"}, {ui->P2DBComboBox, "M_P2"},
                                                         {ui->P3DBComboBox, "M_P3"}, {ui->P4DBComboBox, "M_P4"},
                                                         {ui->P5DBComboBox, "M_P5"}};
    for (const auto& [combo, field] : params) combo->SetDataField(QString::fromLatin1(field));
    ui->BuchDataDBMemo->SetDataField(QStringLiteral("M_BUCHDATA"));
    ui->LockedDBCheckBox->SetDataField(QStringLiteral("M_LOCKED"));
    ui->SkladControlDBCheckBox->SetDataField(QStringLiteral("M_SKLAD_CONTROL"));
    ui->SkladAllControlDBCheckBox->SetDataField(QStringLiteral("M_SKLADALL_CONTROL"));
    ui->SaveDocDBCheckBox->SetDataField(QStringLiteral("M_SAVE_DOC"));
    ui->JurFirmCB->SetDataField(QStringLiteral("M_JUR_ID"));
    ui->VatRateCB->SetDataField(QStringLiteral("M_VAT_RATE"));
    ui->CurrTovarCB->SetDataField(QStringLiteral("M_TOVAR_CURRENCY"));
    ui->CurrTovarCB->SetListItems(kMffCurrencies, {kMffCurrencies[0], kMffCurrencies[1], kMffCurrencies[2], kMffCurrencies[3]});
    ui->DpiCB->SetDataField(QStringLiteral("M_DPI_ID"));
    // The names come from the employees' cards; what is typed here would be lost to the next card.
    for (TDBEdit* e : {ui->DirDBEdit, ui->BuchDBEdit, ui->KasirDBEdit}) e->SetAlwaysReadOnly(true);
    // A click into either folder field opens its chooser, see eventFilter.
    ui->DocDirDBEdit->installEventFilter(this);
    ui->TplDirDBEdit->installEventFilter(this);
    connect(ui->CodeDBEdit, &TDBEdit::Exited, this, &TMyFirmForm::CodeExit);
    // The tax group and the rate combo are left when the focus goes elsewhere.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The focus may rest on an inner widget of a box, so descendants count as inside. A null
        // widget, which Qt reports when the application loses the focus, counts as outside.
        const auto within = [](QWidget* box, QWidget* w) { return w && (w == box || box->isAncestorOf(w)); };
        // This runs before the group is checked, so TaxGroupExit already compares the percentage
        // of the newly chosen rate.
        if (within(ui->VatRateCB, old) && !within(ui->VatRateCB, now)) VatRateExit();
        // The group is left when the focus lands on another widget of this same window. A combo's
        // popup, a message box or another application taking the focus does not count, so the
        // values remembered on entry stay and no question is asked then.
        if (!m_inTaxGroup && within(ui->TaxGB, now)) {
            TaxGroupEnter();
        } else if (m_inTaxGroup && !within(ui->TaxGB, now) && now && now->window() == this) {
            TaxGroupExit();
        }
    });
    // The actions have to be made first: the save button is connected to SaveMyFirmAction, which
    // is null until then.
    CreateActions();
    WireButtons(nullptr, ui->CancelBtn, ui->HelpBtn);
    // The button triggers the action instead of calling the handler, so a disabled action blocks
    // the button just as it blocks Ctrl+S.
    connect(ui->SaveBtn, &QPushButton::clicked, SaveMyFirmAction, &QAction::trigger);
    ui->PageControl1->setCurrentIndex(0);
}

TMyFirmForm::~TMyFirmForm()
{
    // The session and the panels go after this part of the form: nothing of theirs may
    // call back into it meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    for (QObject* sender : {static_cast<QObject*>(m_employeesPanel), static_cast<QObject*>(m_accountsPanel),
                            static_cast<QObject*>(m_templatesPanel)})
        if (sender) disconnect(sender, nullptr, this, nullptr);
    // The detail sets are numbered from 1 to ChildCount and number 0 comes before them, hence the
    // <=.
    for (int i = 0; i <= Session()->ChildCount(); ++i)
        if (data::MemDataSet* ds = Session()->ClientDataSet(i)) disconnect(ds, nullptr, this, nullptr);
    // A late UpdateActions then finds no action whose check would read the form.
    m_actions.clear();
}

// The numbers follow the order of the statements given to MakeSqlList in OpenMyFirm: after the
// firm come employees, accounts, templates and variables. A change of that order has to be
// repeated here, in InitMyFirm's loop and in the parameter lists.
data::MemDataSet* TMyFirmForm::Employees() const { return Session()->ClientDataSet(1); }
data::MemDataSet* TMyFirmForm::Accounts() const { return Session()->ClientDataSet(2); }
data::MemDataSet* TMyFirmForm::Templates() const { return Session()->ClientDataSet(3); }
data::MemDataSet* TMyFirmForm::Variables() const { return Session()->ClientDataSet(4); }

int TMyFirmForm::FirmKey() const
{
    // 0 is returned for a missing, closed or empty record; a firm that has not been stored yet has
    // no key either. Callers test for > 0 before they show the key.
    data::MemDataSet* r = Record();
    return r && r->isActive() && !r->isEmpty() ? r->asInteger(QStringLiteral("M_KEY_ID")) : 0;
}

// Makes the actions with their checks and puts them on buttons and into the context menus. It must
// run before SetupPanels, which hands the menus and the edit actions to the grids.
void TMyFirmForm::CreateActions()
{
    // Makes one action, stores it in its member and adds it to m_actions, the list UpdateActions
    // goes through. The member is set before make returns, so the menus below can use it.
    const auto make = [this](QAction** slot, const char* name, const char* caption, const char* shortcut,
                             std::function<bool()> enabled, void (TMyFirmForm::*run)()) {
        auto* a = core::NewWindowAction(this, name, caption, nullptr, shortcut, Qt::WindowShortcut);
        addAction(a);
        // The shared conditions are tested first, and enabled() is not called while the session
        // object or an active record is missing. The checks passed in rely on that and use D1
        // without testing it.
        core::SetActionUpdate(a, [this, enabled = std::move(enabled)] {
            return D1 && Record() && Record()->isActive() && enabled();
        });
        if (run) {
            // A command may change the rows or the current one, so all the checks are made again
            // after it.
            core::SetActionExecute(a, [this, run] {
                (this->*run)();
                UpdateActions();
            });
        }
        *slot = a;
        m_actions << a;
        return a;
    };
    // The rights rule of a page: on its table, against its dataset and its selected rows.
    const auto right = [this](const QString& code, unsigned kinds, std::function<data::MemDataSet*()> ds,
                              std::function<TDocListGridForm*()> panel) {
        // The dataset and the panel are given as functions and asked at each check, because
        // neither exists when the actions are made. Without a panel one selected row is assumed.
        return [=] {
            TDocListGridForm* p = panel();
            return D1->CheckActionRight(code, p ? p->SelectedCount() : 1, kinds, ds());
        };
    };
    const QString myFirm = QStringLiteral("MY_FIRM");
    const QString shablon = QStringLiteral("SHABLON");
    const auto employees = [this] { return Employees(); };
    const auto employeesPanel = [this] { return m_employeesPanel; };
    const auto accounts = [this] { return Accounts(); };
    const auto accountsPanel = [this] { return m_accountsPanel; };
    const auto templates = [this] { return Templates(); };
    const auto templatesPanel = [this] { return m_templatesPanel; };
    // Asked at each check instead of once, so an editor registered later still enables the three
    // actions that need it: new, copy and edit.
    const auto fileEditor = [] { return framework::HasTemplateFileEditor(); };

    make(&SaveMyFirmAction, "SaveMyFirmAction", "Записати", "Ctrl+S", [] { return true; }, nullptr);
    // Saving gets its handler here, outside the wrapper in make, so UpdateActions does not follow
    // it.
    core::SetActionExecute(SaveMyFirmAction, [this] { SaveBtnClick(); });
    make(&OpenJurFirmMyFirmAction, "OpenJurFirmMyFirmAction", "...", nullptr,
         [] { return D1->CheckActionRight(QStringLiteral("JUR_FIRM"), 1, core::akOpen, nullptr); },
         &TMyFirmForm::OpenJurFirms);
    // Employees and accounts have no right of their own: the right on MY_FIRM decides, checked
    // against the page's dataset and selection.
    make(&NewContactAction, "NewContactAction", "Новий", nullptr,
         right(myFirm, core::akNew | core::akSave, employees, employeesPanel), &TMyFirmForm::NewContact);
    make(&EditContactAction, "EditContactAction", "Редагувати", nullptr,
         right(myFirm, core::akEdit | core::akSave, employees, employeesPanel), &TMyFirmForm::EditContact);
    make(&DeleteContactAction, "DeleteContactAction", "Стерти", nullptr,
         right(myFirm, core::akDelete | core::akSave, employees, employeesPanel), &TMyFirmForm::DeleteContact);
    make(&NewAccountAction, "NewAccountAction", "Новий", nullptr,
         right(myFirm, core::akNew | core::akSave, accounts, accountsPanel), &TMyFirmForm::NewAccount);
    make(&EditAccountAction, "EditAccountAction", "Редагувати", nullptr,
         right(myFirm, core::akEdit | core::akSave, accounts, accountsPanel), &TMyFirmForm::EditAccount);
    make(&DeleteAccountAction, "DeleteAccountAction", "Стерти", nullptr,
         right(myFirm, core::akEdit | core::akSave, accounts, accountsPanel), &TMyFirmForm::DeleteAccount);
    const auto accountRight = right(myFirm, core::akEdit | core::akSave, accounts, accountsPanel);
    // Besides the right this needs a current account that is not the main one yet, that is, one
    // whose mark differs from -1.
    make(&MakeMainBankAction, "MakeMainBankAction", "Головний ", nullptr,
         [this, accountRight] {
             data::MemDataSet* a = Accounts();
             return accountRight() && a && !a->isEmpty() && a->asInteger(QStringLiteral("MFB_MAIN_BANK")) != -1;
         },
         &TMyFirmForm::MakeMainBank);
    make(&GetDocDirAction, "GetDocDirAction", "...", nullptr, [] { return true; }, &TMyFirmForm::GetDocDir);
    make(&GetTemplateDirAction, "GetTemplateDirAction", "...", nullptr, [] { return true; }, &TMyFirmForm::GetTemplateDir);
    make(&SelectDpiAction, "SelectDpiAction", "Вибрати ДПІ", nullptr, [] { return true; }, &TMyFirmForm::SelectDpi);

    const auto templateRight = [=](unsigned kinds) { return right(shablon, kinds, templates, templatesPanel); };
    const auto newRight = templateRight(core::akNew);
    const auto copyRight = templateRight(core::akNew | core::akEdit);
    const auto editRight = templateRight(core::akEdit);
    make(&NewShablonAction, "NewShablonAction", "Новий", nullptr, [=] { return fileEditor() && newRight(); },
         &TMyFirmForm::NewShablon);
    make(&CopyShablonAction, "CopyShablonAction", "Копія", nullptr, [=] { return fileEditor() && copyRight(); },
         &TMyFirmForm::CopyShablon);
    make(&EditShablonAction, "EditShablonAction", "Редагувати", nullptr, [=] { return fileEditor() && editRight(); },
         &TMyFirmForm::EditShablon);
    make(&DeleteShablonAction, "DeleteShablonAction", "Стерти", nullptr, templateRight(core::akDelete),
         &TMyFirmForm::DeleteShablon);
    make(&ClearAllShablonAction, "ClearAllShablonAction", "Стерти всі", nullptr, templateRight(core::akDelete),
         &TMyFirmForm::ClearAllShablon);
    make(&CreateDefShablonAction, "CreateDefShablonAction", "За умовчанням", nullptr, templateRight(core::akNew),
         &TMyFirmForm::CreateDefShablon);
    make(&ImportShablonAction, "ImportShablonAction", "Імпортувати", nullptr, templateRight(core::akNew),
         &TMyFirmForm::ImportShablon);
    make(&LoadAllFilesAction, "LoadAllFilesAction", "Імпорт з диску", nullptr,
         templateRight(core::akNew | core::akSave), &TMyFirmForm::LoadAllFiles);
    make(&AllToPeriodShablonAction, "AllToPeriodShablonAction", "Всі до \"Періоду\"", nullptr,
         templateRight(core::akSave), &TMyFirmForm::AllToPeriodShablon);
    make(&AllToMyFirmShablonAction, "AllToMyFirmShablonAction", "Всі до \"Нашої фірми\"", nullptr,
         templateRight(core::akSave), &TMyFirmForm::AllToMyFirmShablon);

    ui->JurFirmBtn->setDefaultAction(OpenJurFirmMyFirmAction);
    ui->DocDirBtn->setDefaultAction(GetDocDirAction);
    ui->TplDirBtn->setDefaultAction(GetTemplateDirAction);
    // A button's text comes from the icon text, which drops a trailing "...".
    for (QAction* a : {OpenJurFirmMyFirmAction, GetDocDirAction, GetTemplateDirAction}) a->setIconText(a->text());
    for (QToolButton* b : {ui->JurFirmBtn, ui->DocDirBtn, ui->TplDirBtn}) b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A push button takes no default action as a tool button does, so its text and click are
    // connected by hand.
    ui->SelectDpiBtn->setText(SelectDpiAction->text());
    connect(ui->SelectDpiBtn, &QPushButton::clicked, SelectDpiAction, &QAction::trigger);

    m_employeesMenu = new QMenu(this);
    m_employeesMenu->setObjectName(QStringLiteral("ContactPopupMenu"));
    m_employeesMenu->addActions({NewContactAction, EditContactAction, DeleteContactAction});
    m_accountsMenu = new QMenu(this);
    m_accountsMenu->setObjectName(QStringLiteral("BankPopupMenu"));
    m_accountsMenu->addActions({NewAccountAction, EditAccountAction, DeleteAccountAction, MakeMainBankAction});
    m_templatesMenu = new QMenu(this);
    m_templatesMenu->setObjectName(QStringLiteral("ShablonPopupMenu"));
    m_templatesMenu->addActions({NewShablonAction, CopyShablonAction, EditShablonAction, DeleteShablonAction,
                                 ClearAllShablonAction});
    m_templatesMenu->addSeparator();
    m_templatesMenu->addActions({CreateDefShablonAction, ImportShablonAction, LoadAllFilesAction});
    m_templatesMenu->addSeparator();
    m_templatesMenu->addActions({AllToPeriodShablonAction, AllToMyFirmShablonAction});
    // The current row and the selection may have changed since the last check, so the rights are
    // asked again just before a menu opens.
    for (QMenu* m : {m_employeesMenu, m_accountsMenu, m_templatesMenu})
        connect(m, &QMenu::aboutToShow, this, &TMyFirmForm::UpdateActions);
}

void TMyFirmForm::UpdateActions() { core::UpdateActions(m_actions); }

// Loads the firm with the given key, or an empty session for key 0, and connects the form to it.
// The session has to be open first: the controls, the panels and the variables list all take their
// datasets from it.
void TMyFirmForm::OpenMyFirm(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The templates query needs the period as a parameter, while the firm's row is still to be
    // read by the same OpenSession call. So the period is looked up beforehand; a new firm has
    // none.
    const QString period = key > 0 ? D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {key},
                                                     QStringLiteral("M_PERIOD_ID"), false)
                                   : QString();
    const QString k = QString::number(key);
    // Statements, parameter names and values are three parallel lists, in the order firm,
    // employees, accounts, templates, variables. An entry moved in one list has to move in the
    // other two. For the templates the values mean: this firm, its period, SH_IS_DEF = 0, and -1
    // to switch both filters off.
    OpenSession(listDataSet, key, settings,
                TClientDS::MakeSqlList(QString::fromLatin1(kMffMyFirmSql), QString::fromLatin1(kMffEmployeesSql),
                                       QString::fromLatin1(kMffAccountsSql), QString::fromLatin1(kMffTemplatesSql),
                                       QString::fromLatin1(kMffVariablesSql)),
                TClientDS::MakeRows5({QStringLiteral("M_KEY_ID")}, {QStringLiteral("M_KEY_ID")}, {QStringLiteral("M_KEY_ID")},
                                     {QStringLiteral("M_KEY_ID"), QStringLiteral("PD_KEY_ID"), QStringLiteral("SH_IS_DEF"),
                                      QStringLiteral("FILTER_FSH_IS_DELETED"), QStringLiteral("FILTER_FSH_KIND")},
                                     {QStringLiteral("VV_MASTER_TABLE"), QStringLiteral("VV_MASTER_ID")}),
                TClientDS::MakeRows5({k}, {k}, {k}, {k, period, QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-1")},
                                     {QStringLiteral("MY_FIRM"), k}));
    BindControls(ui->RequisitesTab, Record());
    BindControls(ui->DpiTab, Record());
    // Check boxes and lookup combos are found by type across the form, so one added to any page is
    // bound here without a line of its own.
    for (TDBCheckBox* c : findChildren<TDBCheckBox*>()) c->SetDataSource(Record());
    for (TDBLookupComboBox* c : findChildren<TDBLookupComboBox*>()) c->SetDataSource(Record());
    LoadLookups();
    // A new account is the main one when it is the first.
    connect(Accounts(), &data::MemDataSet::rowInserted, this, [this] {
        data::MemDataSet* a = Accounts();
        if (!a->isNull(QStringLiteral("MFB_MAIN_BANK"))) return;
        // The count already includes the inserted row: the first account sees 1 and is marked -1,
        // the second sees 2 and gets 0. A mark that is already set is kept by the test above.
        a->setValue(QStringLiteral("MFB_MAIN_BANK"), a->recordCount() == 1 ? -1 : 0);
    });
    // The panels read the datasets and FirmKey, so they are built after the session has been
    // opened and bound.
    SetupPanels();
    ui->KeyDBText->setText(key > 0 ? k : QString());
    ui->PageControl1->setCurrentIndex(0);
    UpdateActions();
}

void TMyFirmForm::LoadLookups()
{
    // The query is kept as a member and stays open after the list is filled, because VatRateExit
    // looks up the percentage of a rate in it.
    if (!m_tax) m_tax = D1->CreateQuery(this, QStringLiteral("TaxDS"));
    D1->OpenQuerySql(*m_tax, QStringLiteral("SELECT * FROM TAX ORDER BY TX_SNAME COLLATE WIN1251_UA, TX_KEY_ID"), true, {}, {}, 0, QString(),
                     {}, {});
    ui->VatRateCB->LoadList(*m_tax, QStringLiteral("TX_CODE_RATE_ID"), QStringLiteral("TX_SNAME"));
    ui->JurFirmCB->SetListTable(QStringLiteral("JUR_FIRM"));
    // A new database has none of either: the boxes say where they are made.
    ui->JurFirmCB->SetEmptyListText(QStringLiteral("Юридичних фірм ще немає: додайте кнопкою «...»"));
    ui->DpiCB->SetEmptyListText(QStringLiteral("Інспекцій ще немає: додайте кнопкою «Вибрати ДПІ»"));
    LoadJurFirms();
    LoadDpis();
}

void TMyFirmForm::LoadJurFirms()
{
    // A lookup that is missing or closed empties the box, so no choices from an earlier load stay
    // in it.
    if (db::Query* jur = D1->LookupDataSet(QStringLiteral("JurFirmDS")); jur && jur->isOpen())
        ui->JurFirmCB->LoadList(*jur, QStringLiteral("JF_KEY_ID"), QStringLiteral("JF_SNAME"));
    else ui->JurFirmCB->SetListItems({}, {});
}

void TMyFirmForm::LoadDpis()
{
    if (db::Query* dpi = D1->LookupDataSet(QStringLiteral("DpiDS")); dpi && dpi->isOpen())
        ui->DpiCB->LoadList(*dpi, QStringLiteral("DD_KEY_ID"), QStringLiteral("DD_NAME_STI"));
    else ui->DpiCB->SetListItems({}, {});
}

// Builds the three grids and the variables list inside their group boxes. For each grid the
// fields, captions and widths are parallel lists: a column added to one needs an entry at the same
// place in the other two.
void TMyFirmForm::SetupPanels()
{
    const core::SettingsList* settings = &Settings();
    m_employeesPanel = new TDocListGridForm(this);
    m_employeesPanel->SetupListGrid(
        ui->ContactGB,
        {QStringLiteral("MFC_CONTACT"), QStringLiteral("MFC_POSITION"), QStringLiteral("MFC_TAB_NUM"), QStringLiteral("MFC_TEL"),
         QStringLiteral("MFC_FAX"), QStringLiteral("MFC_MOBILE"), QStringLiteral("MFC_EMAIL"), QStringLiteral("MFC_NOTES")},
        {QStringLiteral("Контакт"), QStringLiteral("Посада"), QStringLiteral("Таб. номер"), QStringLiteral("Телефон"),
         QStringLiteral("Факс"), QStringLiteral("Мобільний"), QStringLiteral("EMAIL"), QStringLiteral("Примітки")},
        {250, 100, 80, 160, 150, 150, 150, 250}, m_employeesMenu, Employees(), EditContactAction, nullptr,
        QStringLiteral("MY_FIRM_CONTACT"), QStringLiteral("MFC_KEY_ID"), QString(), false, QString(), true, settings);
    m_accountsPanel = new TDocListGridForm(this);
    m_accountsPanel->SetupListGrid(
        ui->BankGB,
        {QStringLiteral("MFB_MAIN_BANK"), QStringLiteral("MFB_SNAME"), QStringLiteral("MFB_CURRENCY"),
         QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_MFO"), QStringLiteral("MFB_BANK")},
        {QStringLiteral("Г"), QStringLiteral("Примітка"), QStringLiteral("Валюта"), QStringLiteral("Рахунок"),
         QStringLiteral("МФО"), QStringLiteral("Банк")},
        // An IBAN (29 characters) is shown whole, as the note that takes it.
        {10, 240, 60, 240, 70, 300}, m_accountsMenu, Accounts(), EditAccountAction, nullptr,
        QStringLiteral("MY_FIRM_BANK"), QStringLiteral("MFB_KEY_ID"), QString(), false, QString(), true, settings);
    m_templatesPanel = new TDocListGridForm(this);
    m_templatesPanel->SetupListGrid(
        ui->ShablonGB,
        {QStringLiteral("SH_PERIOD_ID"), QStringLiteral("SH_IS_DELETED"), QStringLiteral("SH_KIND"), QStringLiteral("SH_NAME"),
         QStringLiteral("SH_FILENAME"), QStringLiteral("SH_USERNAME"), QStringLiteral("SH_CHNG_DDATE"),
         QStringLiteral("SH_CRT_DDATE")},
        {QStringLiteral("П"), QStringLiteral("x"), QStringLiteral("Документ"), QStringLiteral("Назва"), QStringLiteral("Файл"),
         QStringLiteral("Змінив"), QStringLiteral("Змінено"), QStringLiteral("Створено")},
        {10, 10, 150, 200, 180, 70, 130, 130}, m_templatesMenu, Templates(), EditShablonAction, nullptr,
        QStringLiteral("SHABLON"), QStringLiteral("SH_KEY_ID"), QString(), false, QString(), true, settings);
    // The rights check uses the number of selected rows and MakeMainBankAction looks at the
    // current row, so both signals have to lead to a new check.
    for (TDocListGridForm* p : {m_employeesPanel, m_accountsPanel, m_templatesPanel}) {
        connect(p, &TDocListGridForm::currentRowChanged, this, &TMyFirmForm::UpdateActions);
        connect(p, &TDocListGridForm::selectionChanged, this, &TMyFirmForm::UpdateActions);
    }
    m_varVal = new TDocVarValForm(this);
    // For a new firm the key passed here is still 0; the real one is put on the variables by
    // WriteDetails.
    m_varVal->EmbedInto(ui->VarValGB, Variables(), QStringLiteral("MY_FIRM"), FirmKey(), Settings());
}

// Fills in what the firm lacks; with newFirm set it starts from an emptied session and one
// appended record. For a stored firm the present values stay, except M_SHABLON_DEF_NAME, which
// TemplateSetCode writes again whenever it runs.
void TMyFirmForm::InitMyFirm(bool newFirm, int periodKey)
{
    data::MemDataSet* r = Record();
    if (!r) return;
    if (newFirm) {
        Session()->EmptyTables();
        r->append();
        for (int i = 1; i <= 3; ++i) {
            data::MemDataSet* ds = Session()->ClientDataSet(i);
            const QString key = i == 1 ? QStringLiteral("MFC_KEY_ID") : i == 2 ? QStringLiteral("MFB_KEY_ID") : QStringLiteral("SH_KEY_ID");
            if (ds) TD1::SetFieldsOnAllRows(*ds, {key}, {QVariant()});
        }
        // A firm without a key is what WriteDetails takes for a new one.
        r->setValue(QStringLiteral("M_KEY_ID"), QVariant());
    }
    EditRow(*r);
    // The test is for null, so a stored 0 or an empty text counts as a given value and is kept.
    const auto setDefault = [r](const char* field, const QVariant& value) {
        const QString name = QString::fromLatin1(field);
        if (r->isNull(name)) r->setValue(name, value);
    };
    setDefault("M_SNAME", QStringLiteral("ФІРМА... ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    setDefault("M_LOCKED", 0);
    setDefault("M_SKLAD_CONTROL", 0);
    setDefault("M_SKLADALL_CONTROL", -1);
    setDefault("M_IS_DELETED", 0);
    setDefault("M_TOVAR_CURRENCY", kMffCurrencies.first());
    if (periodKey > 0) setDefault("M_PERIOD_ID", periodKey);
    setDefault("M_VAT_RATE", QStringLiteral("+"));
    // This has to be noted before the default is set, because afterwards a defaulted 20 looks the
    // same as a stored 20. A stored 7 leaves the flag false and stays 7; a null becomes 20 and
    // then the percentage of the firm's rate, if TAX has one.
    const bool vatDefaulted = r->isNull(QStringLiteral("M_VAT_VAL"));
    setDefault("M_VAT_VAL", 20);
    setDefault("M_NR_VAL", 0);
    // The rate's own percentage replaces the default 20; a stored percentage stays.
    if (vatDefaulted) VatRateExit();
    EditRow(*r);
    // The default folder depends on the template set, which is worked out from M_VAT_VAL and
    // M_NR_VAL, so this step must come after both. An empty text counts as missing here, as well
    // as null.
    if (r->isNull(QStringLiteral("M_TPL_DIR")) || r->asString(QStringLiteral("M_TPL_DIR")).isEmpty())
        r->setValue(QStringLiteral("M_TPL_DIR"), ownfirms::DefaultTemplateFolder(TemplateSetCode()));
    EditRow(*r);
    if (r->isNull(QStringLiteral("M_DOC_DIR")) || r->asString(QStringLiteral("M_DOC_DIR")).isEmpty())
        r->setValue(QStringLiteral("M_DOC_DIR"), ownfirms::DefaultDocFolder());
    setDefault("M_SAVE_DOC", 0);
    r->post();
    // An edited firm keeps its own templates; a new one starts with the default set for its tax
    // values.
    if (newFirm) LoadDefaultTemplates(TemplateSetCode());
    ui->KeyDBText->setText(FirmKey() > 0 ? QString::number(FirmKey()) : QString());
    UpdateActions();
}

// Works out the set from the VAT and NR values, and also stores it in M_SHABLON_DEF_NAME. The
// record is not posted here, so a caller may find it still in edit. Without a record the code is
// empty.
QString TMyFirmForm::TemplateSetCode()
{
    data::MemDataSet* r = Record();
    if (!r) return QString();
    EditRow(*r);
    const QString code = TD1::TemplateSetCode(r->asFloat(QStringLiteral("M_VAT_VAL")), r->asFloat(QStringLiteral("M_NR_VAL")));
    r->setValue(QStringLiteral("M_SHABLON_DEF_NAME"), code);
    return code;
}

void TMyFirmForm::LoadDefaultTemplates(const QString& code)
{
    if (Templates()) ownfirms::LoadDefaultTemplateRows(*Templates(), code);
    UpdateActions();
}

// --- checks and the write ----------------------------------------------------------------

void TMyFirmForm::Refuse(const QString& reason) { m_lastError = reason; }

void TMyFirmForm::ShowPage(QWidget* page)
{
    // Without a visible window the page is left as it is.
    if (!m_unattended) ui->PageControl1->setCurrentWidget(page);
}

// Returns whether the firm was written and makes sure that false comes with a reason in
// m_lastError. The checks give theirs through Refuse; a failure that gave none, such as an error
// in the write, gets a general text. The old reason is cleared first so that it cannot be taken
// for a new one.
bool TMyFirmForm::SaveMyFirm()
{
    m_lastError.clear();
    const bool saved = SaveRecord();
    if (!saved && m_lastError.isEmpty())
        m_lastError = QStringLiteral("Запис не виконано: причину показано в повідомленні.");
    return saved;
}

// Goes through the record, required fields, code, templates, accounts and employees, and stops at
// the first failure with its reason passed to Refuse. It is not a pure check: it may load the
// default templates and fill M_BUCHDATA.
bool TMyFirmForm::CheckFields()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) {
        Refuse(QStringLiteral("Немає запису нашої фірми."));
        return false;
    }
    // Controls, fields and captions are parallel lists; a new required field needs an entry at the
    // same place in all three.
    const QList<QWidget*> controls{ui->SNameDBEdit, ui->LNameDBEdit, ui->CodeDBEdit, ui->CurrTovarCB};
    const QStringList fields{QStringLiteral("M_SNAME"), QStringLiteral("M_LNAME"), QStringLiteral("M_CODE"),
                             QStringLiteral("M_TOVAR_CURRENCY")};
    const QStringList captions{QStringLiteral("Коротка назва"), QStringLiteral("Повна назва"), QStringLiteral("Код ЄДРПОУ"),
                               QStringLiteral("Валюта товарів")};
    if (m_unattended) {
        // Nothing to focus in a window nobody sees: the caller is told which field it is.
        for (int i = 0; i < fields.size(); ++i) {
            if (!TD1::IsFieldEmpty(*r, fields[i])) continue;
            Refuse(QStringLiteral("Потрібно заповнити поле «") + captions[i] + QStringLiteral("»."));
            return false;
        }
    } else if (!TD1::CheckRequiredFields(*r, controls, fields)) {
        Refuse(QStringLiteral("Потрібно заповнити це поле"));
        return false;
    }
    // A code that is not 8 or 10 digits is no code: refused, whatever the check-digit setting.
    const QString code = r->asString(QStringLiteral("M_CODE"));
    if (m_unattended ? !directories::IsFirmCodeForm(code) : !directories::CheckFirmCodeForm(code, ui->CodeDBEdit)) {
        Refuse(QStringLiteral("Невірний код ЄДРПОУ!"));
        return false;
    }
    // With no templates the default set is loaded and the save is refused once, so that the user
    // sees the filled page. On the next save the list is no longer empty and the check passes.
    // CreateDefShablon asks nothing here, as there are no rows to replace.
    if (Templates()->isEmpty()) {
        CreateDefShablon();
        // A database without default sets has nothing to give: the firm goes without
        // templates rather than never being written.
        if (!Templates()->isEmpty()) {
            ShowPage(ui->ShablonTab);
            const QString text = QStringLiteral("Пустий перелік шаблонів. Спробуйте ще раз!");
            core::messageDlg(text, core::MsgKind::Error, core::mbOK);
            Refuse(text);
            return false;
        }
    }
    if (Accounts()->isEmpty()) {
        ShowPage(ui->BankTab);
        const QString text = QStringLiteral("Введіть хоча б один розрахунковий рахунок!");
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
        Refuse(text);
        return false;
    }
    if (Employees()->isEmpty()) {
        ShowPage(ui->ContactTab);
        const QString text = QStringLiteral("Введіть працівників фірми: директора, бухгалтера, касира!");
        core::messageDlg(text, core::MsgKind::Error, core::mbOK);
        Refuse(text);
        return false;
    }
    // The text is made from the record and the accounts, so it comes after the check that an
    // account exists. A text the user typed stays; one of blanks alone is replaced.
    if (r->asString(QStringLiteral("M_BUCHDATA")).trimmed().isEmpty()) {
        EditRow(*r);
        r->setValue(QStringLiteral("M_BUCHDATA"), ownfirms::RequisitesText(*r, Accounts()));
        r->post();
    }
    // The wizard checked the code when it was typed; a question here could not lead back.
    if (!m_unattended) CodeExit();
    return true;
}

// Stores the four detail sets under key, the number of the written firm, and for a new firm
// creates its document counters. All of it uses the query of the running write, so an error on the
// way undoes the firm as well.
void TMyFirmForm::WriteDetails(int key, db::Query& aux)
{
    data::MemDataSet* r = Record();
    // The record still holds its old key at this point, null or 0 for a new or copied firm.
    // AfterSave puts the stored key in later, so this test works here and not after it.
    const bool isNew = r->asInteger(QStringLiteral("M_KEY_ID")) == 0;
    db::Query& write = D1->WriteQuery();
    // The owners must be noted before the templates are written, because WriteDetail puts this
    // firm's key into SH_MF_ID of the rows it stores.
    const ownfirms::OtherFirmsTemplates others = ownfirms::FindOtherFirmsTemplates(*Templates(), key);
    TClientDS* s = Session();
    s->WriteDetail(key, QString(), QString(), *Employees(), QStringLiteral("MFC_MF_ID"), QStringLiteral("MFC_KEY_ID"),
                   QStringLiteral("MY_FIRM_CONTACT"), aux, write, {}, {});
    s->WriteDetail(key, QString(), QString(), *Accounts(), QStringLiteral("MFB_MF_ID"), QStringLiteral("MFB_KEY_ID"),
                   QStringLiteral("MY_FIRM_BANK"), aux, write, {}, {});
    s->WriteDetail(key, QString(), QString(), *Templates(), QStringLiteral("SH_MF_ID"), QStringLiteral("SH_KEY_ID"),
                   QStringLiteral("SHABLON"), aux, write, {}, {});
    // The page shows other firms' period-wide templates too: they are written as edited, but
    // stay theirs.
    ownfirms::RestoreOtherFirmsTemplates(others, write);
    // Unlike the three sets above, variables are tied to their master by table name and key
    // together, so the name and its field are passed as well.
    s->WriteDetail(key, QStringLiteral("MY_FIRM"), QStringLiteral("VV_MASTER_TABLE"), *Variables(),
                   QStringLiteral("VV_MASTER_ID"), QStringLiteral("VV_KEY_ID"), QStringLiteral("VARVAL"), aux, write, {}, {},
                   QStringLiteral("VARVAL_KEY_GEN"));
    // Inside this write: a firm never exists without its counters, nor counters without it.
    if (isNew)
        D2->CreateDocNumRows(QStringLiteral("MY_FIRM"), key, ownfirms::NumberedTables(), 0, QStringLiteral("_номер_"),
                             Settings());
    // The same query object serves the entire write, so it is closed before its text is changed
    // and left closed for the next user. The procedure runs after every detail set has been
    // written.
    write.close();
    write.setSql(QStringLiteral("execute procedure MYFIRM_MAIN_UPD"));
    write.exec();
    write.close();
}

void TMyFirmForm::AfterSave(int key)
{
    data::MemDataSet* r = Record();
    // The record is the stored firm from now on: a second save updates it.
    EditRow(*r);
    // With the key in place, WriteDetails no longer sees a new firm at the next save and does not
    // create the counters again.
    r->setValue(QStringLiteral("M_KEY_ID"), key);
    r->post();
    ui->KeyDBText->setText(QString::number(key));
    try {
        RefreshLookup(QStringLiteral("MyFirmDS"));
        RefreshLookup(QStringLiteral("JurFirmDS"));
    } catch (const std::exception&) {
        // The firm is written; choices that could not be read again come with the next reopen.
    }
}

QString TMyFirmForm::CloseQuestion() const { return QStringLiteral("В документ були внесені зміни !\n\rЗаписати?"); }

void TMyFirmForm::done(int result)
{
    // Closes the dialog directly, past the handling of the close in TDirectoryEditForm, as nobody
    // is there to answer a question.
    if (m_unattended) {
        QDialog::done(result);
        return;
    }
    TDirectoryEditForm::done(result);
}

void TMyFirmForm::keyPressEvent(QKeyEvent* event)
{
    // Enter without Ctrl is handled here, since QDialog would otherwise press the default button.
    // Ctrl+Enter goes on to the base form.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !mffIsCtrlEnter(event)) {
        // Enter moves on, as in every field of the card.
        event->accept();
        focusNextChild();
        return;
    }
    TDirectoryEditForm::keyPressEvent(event);
}

bool TMyFirmForm::eventFilter(QObject* watched, QEvent* event)
{
    // The folder fields work like buttons: releasing any mouse button over one starts its action.
    // Going through the action keeps its enabled check in force, and the event is passed on
    // afterwards so the field still gets it.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == ui->DocDirDBEdit) TD1::ExecuteAction(GetDocDirAction);
        else if (watched == ui->TplDirDBEdit) TD1::ExecuteAction(GetTemplateDirAction);
    }
    return TDirectoryEditForm::eventFilter(watched, event);
}

// --- requisites page -----------------------------------------------------------------------

void TMyFirmForm::CodeExit()
{
    // Checks the code in three steps: its form, then the setting, then the check digit. The form
    // is tested first, so the setting cannot switch that part off.
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    if (!directories::CheckFirmCodeForm(r->asString(QStringLiteral("M_CODE")), ui->CodeDBEdit)) return;
    // "0" switches the check-digit test off; any other value, an empty one included, leaves it on.
    if (Settings().value(QStringLiteral("Настройки: перевірка коду")) == QLatin1String("0")) return;
    if (core::CheckEdrpouCode(r->asString(QStringLiteral("M_CODE")))) return;
    // Yes puts the focus back on the code, No leaves it as typed. The code itself is not changed
    // here.
    if (core::messageDlg(QStringLiteral("Ви ввели невірний код підприємства! Певернутись для виправлення?\n\r  "),
                         core::MsgKind::Warning, core::mbYesNo) == core::mrYes)
        TD1::FocusControl(ui->CodeDBEdit);
}

void TMyFirmForm::VatRateExit()
{
    data::MemDataSet* r = Record();
    if (!r || !m_tax || !m_tax->isOpen()) return;
    const QString rate = r->isEmpty() ? QString() : r->asString(QStringLiteral("M_VAT_RATE"));
    // A rate that is not in TAX, or has no value there, gives null, and the percentage already in
    // the record stays.
    const QVariant value = m_tax->lookup({QStringLiteral("TX_CODE_RATE_ID")}, {rate}, QStringLiteral("TX_VALUE"));
    if (value.isNull()) return;
    EditRow(*r);
    r->setValue(QStringLiteral("M_VAT_VAL"), value.toDouble());
}

void TMyFirmForm::TaxGroupEnter()
{
    // From here to TaxGroupExit moves inside the group are ignored. What is remembered is whether
    // VAT and NR were zero, not their amounts.
    m_inTaxGroup = true;
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    m_taxVat = r->asFloat(QStringLiteral("M_VAT_VAL")) != 0;
    m_taxNr = r->asFloat(QStringLiteral("M_NR_VAL")) != 0;
}

void TMyFirmForm::TaxGroupExit()
{
    // Cleared before anything else: the question below moves the focus, and its return to this
    // window must not start a second exit.
    m_inTaxGroup = false;
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return;
    // Pending changes are posted first, so that the comparison works on a finished record.
    mffPostIfEditing(*r);
    const bool vat = r->asFloat(QStringLiteral("M_VAT_VAL")) != 0;
    const bool nr = r->asFloat(QStringLiteral("M_NR_VAL")) != 0;
    // What counts is a change between zero and non-zero: VAT from 20 to 7 asks nothing, from 20 to
    // 0 it does.
    if (vat == m_taxVat && nr == m_taxNr) return;
    m_taxVat = vat;
    m_taxNr = nr;
    if (core::messageDlg(QStringLiteral("Ви змінили тип підприємства по податкам, \n\rтому потрібно відповідно змінити "
                                        "систему шаблонів. \n\rЗробити це автоматично ?"),
                         core::MsgKind::Information, core::mbOKCancel) != core::mrOk)
        return;
    // OK replaces the set for the old tax type by the one for the new values; after Cancel the
    // templates stay and the tax values stay changed.
    LoadDefaultTemplates(TemplateSetCode());
}

void TMyFirmForm::GetDocDir()
{
    data::MemDataSet* r = Record();
    QString folder;
    // A cancelled dialog leaves the record untouched; it is put into edit after a folder has been
    // chosen.
    if (!ChooseFolder(this, QStringLiteral("Вкажіть папку з документами"), mffFolderOf(r->asString(QStringLiteral("M_DOC_DIR"))),
                      folder))
        return;
    EditRow(*r);
    r->setValue(QStringLiteral("M_DOC_DIR"), folder);
    r->post();
}

void TMyFirmForm::GetTemplateDir()
{
    // Works as GetDocDir does, for M_TPL_DIR. This folder is also given to the template editor and
    // is where LoadAllFiles starts.
    data::MemDataSet* r = Record();
    QString folder;
    if (!ChooseFolder(this, QStringLiteral("Вкажіть папку з шаблонами"), mffFolderOf(r->asString(QStringLiteral("M_TPL_DIR"))),
                      folder))
        return;
    EditRow(*r);
    r->setValue(QStringLiteral("M_TPL_DIR"), folder);
    r->post();
}

void TMyFirmForm::SelectDpi()
{
    data::MemDataSet* r = Record();
    const int chosen = D2->SelectDpi(r->isEmpty() ? 0 : r->asInteger(QStringLiteral("M_DPI_ID")), Settings());
    // Inspections added or changed in the chooser show in the box at once.
    LoadDpis();
    // A cancelled choice keeps the firm's inspection; the list has been read again by then.
    if (chosen <= 0) return;
    EditRow(*r);
    r->setValue(QStringLiteral("M_DPI_ID"), chosen);
    r->post();
}

void TMyFirmForm::OpenJurFirms()
{
    {
        // The inner block destroys the list window before the lookup is read again below.
        TListJurFirmForm list(this);
        // A widget with a parent is drawn inside that parent unless it has a window flag;
        // Qt::Dialog makes the list a window of its own.
        list.setWindowFlags(list.windowFlags() | Qt::Dialog);
        list.OpenList(QStringLiteral("JUR_FIRM"), core::TableCaption(QStringLiteral("JUR_FIRM")), {}, {}, {}, {}, Settings());
        core::execModal(list);
    }
    // Entities added meanwhile can be chosen at once.
    RefreshLookup(QStringLiteral("JurFirmDS"));
    // The refreshed lookup does not reach the box by itself; its items are loaded again here.
    LoadJurFirms();
}

// --- employees and accounts ------------------------------------------------------------------

void TMyFirmForm::RunContactDialog()
{
    // Expects the current row to be in Insert or Edit already, which NewContact and EditContact
    // see to. Accepting posts the row; otherwise cancel drops an appended row or brings back the
    // old values of an edited one.
    data::MemDataSet* e = Employees();
    TMyFirmContactForm form(this);
    form.OpenContact(e, Settings());
    if (core::execModal(form) == QDialog::Accepted) {
        mffPostIfEditing(*e);
        // The director, accountant and cashier fields are read-only on the card, so an accepted
        // employee is the moment to bring them up to date.
        ownfirms::CopyResponsibleNames(*Record(), *e);
        Record()->post();
    } else {
        e->cancel();
    }
}

void TMyFirmForm::NewContact()
{
    // The row is appended before the dialog opens, because the dialog edits the current row of the
    // dataset.
    Employees()->append();
    RunContactDialog();
}

void TMyFirmForm::EditContact()
{
    if (Employees()->isEmpty()) return;
    Employees()->edit();
    RunContactDialog();
}

void TMyFirmForm::DeleteContact()
{
    // The row leaves the memory set without a question; the table follows when the firm is saved.
    if (!Employees()->isEmpty()) Employees()->remove();
}

void TMyFirmForm::RunAccountDialog(bool isNew)
{
    data::MemDataSet* a = Accounts();
    TMyFirmAccountForm form(this);
    form.OpenAccount(a, Settings());
    // The defaults of a new account come after OpenAccount, when the form has its dataset.
    if (isNew) form.InitNewAccount();
    // The same rule as for employees: accepting posts, and anything else takes back the append or
    // the edit.
    if (core::execModal(form) == QDialog::Accepted) mffPostIfEditing(*a);
    else a->cancel();
}

void TMyFirmForm::NewAccount()
{
    // Appending fires rowInserted, so the main mark is already set when the dialog opens.
    Accounts()->append();
    RunAccountDialog(true);
}

void TMyFirmForm::EditAccount()
{
    if (Accounts()->isEmpty()) return;
    Accounts()->edit();
    RunAccountDialog(false);
}

void TMyFirmForm::DeleteAccount()
{
    if (!Accounts()->isEmpty()) Accounts()->remove();
}

// Leaves exactly one main account. With the marks -1, 0, 0 and the third row current, all three
// become 0 and then the third becomes -1.
void TMyFirmForm::MakeMainBank()
{
    data::MemDataSet* a = Accounts();
    if (a->isEmpty()) return;
    // A row still in edit is finished first, as the steps below go through every row.
    mffPostIfEditing(*a);
    const QString index = a->indexName();
    a->disableControls();
    // In natural order the current row keeps its place while every row is rewritten.
    if (!index.isEmpty()) a->setIndexName(QString());
    // The position is read after the index has been taken off, because a row number means a place
    // in the present order. Reading it earlier could mark another account.
    const int current = a->recNo();
    TD1::SetFieldsOnAllRows(*a, {QStringLiteral("MFB_MAIN_BANK")}, {0});
    a->setRecNo(current);
    a->edit();
    a->setValue(QStringLiteral("MFB_MAIN_BANK"), -1);
    a->post();
    // The index comes back when the last mark is posted, so the rows are sorted once, by their
    // final values, before the controls are enabled again.
    if (!index.isEmpty()) a->setIndexName(index);
    a->enableControls();
}

// --- templates page --------------------------------------------------------------------------

void TMyFirmForm::RunTemplateEditor()
{
    // As with the other dialogs, the current row must be in Insert or Edit on entry. A new or
    // copied template that is not accepted disappears again with cancel.
    data::MemDataSet* t = Templates();
    const int result = framework::RunTemplateFileEditor(*t, Record()->asString(QStringLiteral("M_TPL_DIR")), Settings());
    if (result == QDialog::Accepted) mffPostIfEditing(*t);
    else t->cancel();
}

void TMyFirmForm::NewShablon()
{
    data::MemDataSet* t = Templates();
    t->append();
    // For a firm not stored yet this is 0; the real key is put in when WriteDetails stores the
    // templates.
    t->setValue(QStringLiteral("SH_MF_ID"), FirmKey());
    // Period 0 keeps the template to this firm, and SH_IS_DEF must be 0 because the query of this
    // page asks for that value.
    for (const char* f : {"SH_PERIOD_ID", "SH_IS_DELETED", "SH_IS_DEF"}) t->setValue(QString::fromLatin1(f), 0);
    RunTemplateEditor();
}

void TMyFirmForm::CopyShablon()
{
    data::MemDataSet* t = Templates();
    if (t->isEmpty()) return;
    // The values are read before append, which makes a blank row the current one.
    const QVariant kind = t->value(QStringLiteral("SH_KIND"));
    const QString name = t->asString(QStringLiteral("SH_NAME")) + QStringLiteral("_2");
    const QVariant fileName = t->value(QStringLiteral("SH_FILENAME"));
    const QVariant file = t->value(QStringLiteral("SH_FILE"));
    const int size = t->fieldDef(QStringLiteral("SH_NAME")).size;
    t->append();
    t->setValue(QStringLiteral("SH_FILE"), file);
    // The name is cut to the width of the field: with 10 characters, "ABCDEFGHI" plus "_2" becomes
    // "ABCDEFGHI_". A size of 0 is taken as no limit.
    t->setValue(QStringLiteral("SH_NAME"), size > 0 ? name.left(size) : name);
    t->setValue(QStringLiteral("SH_KIND"), kind);
    t->setValue(QStringLiteral("SH_FILENAME"), fileName);
    t->setValue(QStringLiteral("SH_MF_ID"), FirmKey());
    for (const char* f : {"SH_PERIOD_ID", "SH_IS_DELETED", "SH_IS_DEF"}) t->setValue(QString::fromLatin1(f), 0);
    // Not a standard template: the copy may be deleted.
    t->setValue(QStringLiteral("SH_DEF_CODE"), QVariant());
    t->setValue(QStringLiteral("SH_DEF_NAME"), QVariant());
    RunTemplateEditor();
}

void TMyFirmForm::EditShablon()
{
    if (Templates()->isEmpty()) return;
    Templates()->edit();
    RunTemplateEditor();
}

// There are three outcomes: a standard template is refused, an unused one is removed, and one used
// by documents stays in the table and is marked as deleted.
void TMyFirmForm::DeleteShablon()
{
    data::MemDataSet* t = Templates();
    if (t->isEmpty()) return;
    if (!t->asString(QStringLiteral("SH_DEF_NAME")).isEmpty()) {
        core::messageDlg(QStringLiteral("Стандартний шаблон стерти неможливо."), core::MsgKind::Error, core::mbOK);
        return;
    }
    // 0 means the row has no stored key, and the condition below then skips the question to the
    // database.
    const int key = t->asInteger(QStringLiteral("SH_KEY_ID"));
    // A template not stored yet cannot be used by any document.
    if (!key || D1->CheckTemplatesUnused(QString(), QString::number(key), Settings())) {
        if (core::messageDlg(QStringLiteral("Стерти вибраний шаблон?"), core::MsgKind::Confirmation, core::mbYesNo) ==
            core::mrYes)
            t->remove();
        return;
    }
    if (core::messageDlg(QStringLiteral("Відключити доступ до шаблону в документах?"), core::MsgKind::Confirmation,
                         core::mbYesNo) != core::mrYes)
        return;
    t->edit();
    // The row is kept because documents still refer to it. It also stays in this list, as the
    // page's query is opened with the deleted filter off.
    t->setValue(QStringLiteral("SH_IS_DELETED"), -1);
    t->post();
}

void TMyFirmForm::ClearAllShablon()
{
    if (core::messageDlg(QStringLiteral("Стерти всі шаблони?"), core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    data::MemDataSet* t = Templates();
    t->disableControls();
    // The first row is removed until none is left, so there is no stepping through a set that
    // shrinks. With the controls disabled the grid is not redrawn for each row.
    while (!t->isEmpty()) {
        t->first();
        t->remove();
    }
    t->enableControls();
}

void TMyFirmForm::CreateDefShablon()
{
    // The question is asked when there are rows to lose. CheckFields calls this with an empty list
    // and gets the default set without one.
    if (!Templates()->isEmpty() &&
        core::messageDlg(QStringLiteral("Стерти всі шаблони?"), core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
        return;
    LoadDefaultTemplates(TemplateSetCode());
}

void TMyFirmForm::ImportShablon()
{
    const int chosen = D2->SelectMyFirm(0, Settings());
    if (chosen <= 0) return;
    // Only the templates page is read again: what was typed on the other pages stays.
    auto q = D1->NewQuery();
    const QString period = Record()->asString(QStringLiteral("M_PERIOD_ID"));
    // The same statement as in OpenMyFirm, but with the chosen firm and this firm's period. In
    // this call the values come before their names, and the two lists must keep the same order.
    D1->OpenQuerySql(*q, QString::fromLatin1(kMffTemplatesSql), true, {}, {}, 0, QString(),
                     {QString::number(chosen), period.isEmpty() ? QStringLiteral("-10") : period, QStringLiteral("0"),
                      QStringLiteral("-1"), QStringLiteral("-1")},
                     {QStringLiteral("M_KEY_ID"), QStringLiteral("PD_KEY_ID"), QStringLiteral("SH_IS_DEF"),
                      QStringLiteral("FILTER_FSH_IS_DELETED"), QStringLiteral("FILTER_FSH_KIND")});
    data::MemDataSet* t = Templates();
    t->disableControls();
    // The present templates are dropped after the query has opened, so an error in opening it
    // leaves them in place.
    t->emptyDataSet();
    for (; !q->eof(); q->next()) {
        t->append();
        // The copied rows take three values of their own: no key, so that they are stored as new
        // templates, period 0, and this firm as owner. The other firm's rows are not touched.
        TD1::CopyRecordFields(*q, *t, {QStringLiteral("SH_KEY_ID"), QStringLiteral("SH_PERIOD_ID"), QStringLiteral("SH_MF_ID")},
                              {QVariant(), 0, FirmKey()});
        t->post();
    }
    t->enableControls();
    t->first();
}

void TMyFirmForm::LoadAllFiles()
{
    QString folder;
    if (!ChooseFolder(this, QStringLiteral("Виберіть каталог з файлами шаблонів"),
                      mffFolderOf(Record()->asString(QStringLiteral("M_TPL_DIR"))), folder))
        return;
    QStringList missing;
    // True means nothing is left to report. Otherwise the names of the files not found are shown,
    // one to a line.
    if (TD1::LoadTemplateFiles(*Templates(), folder, &missing)) return;
    core::messageDlg(QStringLiteral("Помилка. Один з файлів шаблонів відсутній") + QStringLiteral(":\r\n") +
                         missing.join(QStringLiteral("\r\n")),
                     core::MsgKind::Error, core::mbYes);
}

void TMyFirmForm::AllToPeriodShablon()
{
    // The period comes from the settings the card was opened with, not from the record. Without
    // one it is 0, the same value AllToMyFirmShablon sets.
    TD1::SetFieldsOnAllRows(*Templates(), {QStringLiteral("SH_PERIOD_ID")},
                            {Settings().intValue(QStringLiteral("PD_KEY_ID"), 0)});
}

void TMyFirmForm::AllToMyFirmShablon()
{
    TD1::SetFieldsOnAllRows(*Templates(), {QStringLiteral("SH_PERIOD_ID")}, {0});
}

// --- opener --------------------------------------------------------------------------------

namespace directories {

// Opens the card for the list, the registry or any other caller and returns the result of the
// modal window. The mode decides which key is loaded and how the record is prepared before it is
// shown.
int RunMyFirmEditor(db::Query* listDataSet, int key, MyFirmOpen mode, const QStringList& presetNames,
                    const QStringList& presetValues, const core::SettingsList& settings)
{
    // The form deletes itself on closing, so it lives on the heap and must not be touched after
    // execModal returns.
    auto* form = new TMyFirmForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    const int period = settings.intValue(QStringLiteral("PD_KEY_ID"), 0);
    // A new firm ignores the key it was called with, so nothing of the current row is loaded.
    const int openKey = mode == MyFirmOpen::New ? 0 : key;
    form->OpenMyFirm(listDataSet, openKey, settings);
    switch (mode) {
    case MyFirmOpen::New:
        // InitMyFirm empties the session first, so presets applied before it would be lost.
        // Applied after it, they replace the defaults.
        form->InitMyFirm(true, period);
        ApplyPresets(*form->Session(), presetNames, presetValues);
        break;
    case MyFirmOpen::Copy: {
        // The source firm was loaded under its own key, with all its detail sets; what follows
        // cuts the loaded rows loose from it. InitMyFirm is not called, so the values of the
        // source are taken as they are.
        ApplyPresets(*form->Session(), presetNames, presetValues);
        data::MemDataSet* r = form->Record();
        EditRow(*r);
        // Key 0 makes WriteDetails treat the copy as a new firm and create its counters.
        r->setValue(QStringLiteral("M_KEY_ID"), 0);
        // "Alfa" is copied as "Alfa_", which tells the two apart in the list.
        r->setValue(QStringLiteral("M_SNAME"), r->asString(QStringLiteral("M_SNAME")) + QLatin1Char('_'));
        r->post();
        // Every detail row is written anew for the copy.
        TD1::SetFieldsOnAllRows(*form->Employees(), {QStringLiteral("MFC_KEY_ID")}, {QVariant()});
        TD1::SetFieldsOnAllRows(*form->Accounts(), {QStringLiteral("MFB_KEY_ID")}, {QVariant()});
        TD1::SetFieldsOnAllRows(*form->Templates(), {QStringLiteral("SH_KEY_ID")}, {QVariant()});
        TD1::SetFieldsOnAllRows(*form->Variables(), {QStringLiteral("VV_KEY_ID")}, {QVariant()});
        break;
    }
    case MyFirmOpen::Edit:
        // Whatever the firm lacks, it is edited as itself, never replaced by a blank one.
        form->InitMyFirm(false, period);
        break;
    }
    return core::execModal(*form);
}

} // namespace directories
