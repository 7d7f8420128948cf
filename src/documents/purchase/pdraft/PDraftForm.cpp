/*
 * Edits one payment order: payer, payee, sum, purpose and the incoming invoices it pays. A header
 * change reaches HeaderChanged, which copies party details, writes the date in words or runs
 * SplitTotal; from there BuildTaxLine and SplitPurpose bring the tax line and the printed purpose
 * up to date. Attaching an invoice fills the header, while removing one replaces the values the
 * user left alone. Leaving the payee fields looks the firm up or offers to add it. On saving, the
 * sum, purpose and payee are checked, a payment is created if the order has none, and the invoice
 * links are rewritten.
 */
#include "documents/purchase/pdraft/PDraftForm.h"
#include "ui_PDraftForm.h"

#include "core/controls/DBControls.h"
#include "core/data/DocTotals.h"
#include "core/data/MoreSum.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/common/DirectoryHelpers.h"
#include "documents/purchase/common/KeyLists.h"
#include "documents/purchase/common/PaymentShare.h"
#include "documents/purchase/schetin/SchetInForm.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace purchase {

namespace {

// The query starts from the links, so a link whose invoice is marked deleted still gives a row,
// with the SIN_ columns NULL. That is why the code takes an invoice's key from TS_SLAVE_ID and not
// from SIN_KEY_ID.
const char* const kPDraftInvoicesSql =
    "SELECT S.*, U.*, F.*, TS.*  FROM TBL_SLAVE TS  LEFT JOIN SCHETIN S ON (S.SIN_KEY_ID=TS_SLAVE_ID) AND "
    "(TS_SLAVE_TABLE='SCHETIN') AND (S.SIN_IS_DELETED=0)  LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=S.SIN_F_ID)  LEFT JOIN "
    "USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE ((TS_MASTER_ID=:TS_MASTER_ID)  AND "
    "(TS_MASTER_TABLE=:TS_MASTER_TABLE)  AND (TS_SLAVE_TABLE='SCHETIN'))  ORDER BY SIN_DDATE DESC , SIN_KEY_ID DESC ";
// Gives one row per goods line of each attached invoice, and a single row with empty goods columns
// for an invoice without lines. ApplyInvoicesToOrder later reloads the same set from a query of
// its own, so the two should keep giving the same columns.
const char* const kPDraftInvoiceGoodsSql =
    "SELECT SIN.*, OPT.* FROM SCHETIN SIN  LEFT JOIN DOC_TOVAR OPT ON (SIN.SIN_KEY_ID=OPT.TT_DOC_ID) AND "
    "(OPT.TT_DOC_TABLE='SCHETIN') WHERE (SIN_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
    "TS.TS_MASTER_ID=:TS_MASTER_ID AND TS.TS_MASTER_TABLE=:TS_MASTER_TABLE AND TS.TS_SLAVE_TABLE=:TS_SLAVE_TABLE))  "
    "ORDER BY SIN_DDATE DESC , SIN_KEY_ID DESC ";
// Unlike the two queries above it is not limited to SCHETIN, so the link to the payment made from
// the order comes with it.
const char* const kPDraftLinksSql =
    "SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_MASTER_TABLE=:TS_MASTER_TABLE) AND (TS_MASTER_ID=:TS_MASTER_ID)  "
    "ORDER BY TS_KEY_ID";

struct PDraftInvoiceColumn {
    const char* field;
    const char* caption;
    int width;
};
const PDraftInvoiceColumn kPDraftInvoiceColumns[] = {
    {"SIN_ACTIVE", "А", 10},       {"SIN_DDATE", "Дата", 60},           {"SIN_TYPE", "Тип", 60},
    {"SIN_NUMBER", "Номер", 100},  {"F_SNAME", "Фірма", 140},           {"SIN_TOTAL", "Сума", 80},
    {"SIN_TOTAL_NET", "Без ПДВ", 80}, {"SIN_VAT", "ПДВ", 70},           {"U_SNAME", "Відповідальний К", 100},
    {"SIN_USERNAME", "Змінив", 70}, {"SIN_CHNG_DDATE", "Змінено", 130},
};

// Runs a function when the focus leaves a control or a group of controls.
class PDraftExitWatcher : public QObject {
public:
    // Focus taken by another window (a question, a message, a combo's list) does not leave
    // the field: the user comes back to it. Nor does focus going to passes (the editor's
    // «Відмінити»): whoever drops the order is not stopped by what it holds.
    PDraftExitWatcher(QWidget* watched, std::function<void()> left, QWidget* passes = nullptr)
        : QObject(watched), m_watched(watched), m_passes(passes), m_left(std::move(left))
    {
        // The signal is sent for each focus change in the whole application, so the handler must
        // sort out the moves that concern its own control. The watcher is a child of that control
        // and goes away with it.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            const auto inside = [this](QWidget* w) { return w && (w == m_watched || m_watched->isAncestorOf(w)); };
            // For a group box its child controls count as inside, so going from one field of the
            // group to the next is no exit. A null "now" means that no widget of the application
            // has the focus any more, as when the user switches to another program; that is not an
            // exit either.
            if (!inside(old) || !now || inside(now)) return;
            if (now->window() != m_watched->window() || (m_passes && now == m_passes)) return;
            m_left();
        });
    }

private:
    QWidget* m_watched;
    QWidget* m_passes;
    std::function<void()> m_left;
};

// Key 0 means "none" and is written as NULL. The difference matters in FirmDataGBExit, which
// offers to add a firm for a NULL payee but not for 0.
QVariant pdraftKeyOrNull(int key) { return key ? QVariant(key) : QVariant(); }

// The text with a place to break after each character of a run too long for a line (a
// purpose typed without blanks): the warning wraps inside the dialog's width instead of
// widening the dialog past the screen.
QString pdraftWrappable(const QString& text)
{
    constexpr int kRun = 20;
    QString out;
    out.reserve(text.size() * 2);
    int run = 0;
    for (QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        // The counter is not reset after a break, so from the 20th character of a run on, each
        // further character gets a zero-width space after it. A word of 25 characters gets six of
        // them, after characters 20 to 25. A blank sets the counter back to 0, and ordinary words
        // stay untouched.
        if (run >= kRun) out += QChar(0x200B);
    }
    return out;
}

} // namespace

TPDraftForm::TPDraftForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("PDRAFT")), parent), ui(std::make_unique<Ui::TPDraftForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("PDraftForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.templateBox = ui->ShablonCB;
    c.help = ui->BitBtn1;
    SetCommonControls(c);
    ui->UsageWarnLabel->setStyleSheet(QStringLiteral("color: #a00000"));
    // The watchers of the single fields are made before that of the group. Qt calls slots in the
    // order they were connected, so when one move of the focus leaves both a field and the group,
    // the firm or account is looked up first and FirmDataGBExit then judges the result.
    new PDraftExitWatcher(ui->UsageDBMemo, [this] { UsageDBMemoExit(); });
    new PDraftExitWatcher(ui->F_CodeDBEdit, [this] { F_CodeDBEditExit(); });
    new PDraftExitWatcher(ui->F_BankDBEdit, [this] { F_BankDBEditExit(); });
    new PDraftExitWatcher(ui->FirmDataGB, [this] { FirmDataGBExit(); }, ui->CancelBtn);
    // The actions are made once, before a document can be opened: OpenKind puts them in the menu
    // of the invoices page, and UpdateInvoiceActions uses them without testing for null.
    CreateInvoiceActions();
}

TPDraftForm::~TPDraftForm()
{
    // The focus moves while the form's parts are taken down, after this part of it is
    // gone: the watchers of its fields may not call back into it meanwhile.
    for (QObject* o : findChildren<QObject*>())
        if (dynamic_cast<PDraftExitWatcher*>(o)) disconnect(qApp, nullptr, o, nullptr);
    // The panel shows the data set of Invoices(), which is taken from the session, so it is
    // removed before the document is closed.
    delete m_invoicePanel;
    m_invoicePanel = nullptr;
    CloseDocument();
}

int TPDraftForm::EditPDraft(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TPDraftForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TPDraftForm::NewFromInvoices(const QString& keys, const core::SettingsList& settings)
{
    if (!TD2::CheckMyFirmReady(settings)) return QDialog::Rejected;
    // The unique_ptr returned here is a temporary that lives to the end of the whole statement, so
    // the form exists for as long as the modal run lasts and is destroyed right after it.
    return core::execModal(*PrepareFromInvoices(keys, settings));
}

// Prepares a new order without showing it. The order of the calls matters: opening with key 0
// gives an empty document, InitNewDocument sets its starting values and empties the attached
// invoices, and after that the invoices may be added. Added sooner, they would be wiped out by
// InitKind.
std::unique_ptr<TPDraftForm> TPDraftForm::PrepareFromInvoices(const QString& keys, const core::SettingsList& settings)
{
    auto form = std::make_unique<TPDraftForm>(VEDMainForm);
    form->OpenDocument(nullptr, 0, settings);
    form->InitNewDocument(true);
    form->AddInvoices(keys);
    data::MemDataSet& h = *form->Header();
    EditCurrentRow(h);
    QString dis;
    TD2::AppendQuoted({QStringLiteral("P_MF_ID")}, dis);
    // ApplyInvoicesToOrder stores the same value, but not when no invoice could be attached;
    // writing it here covers that case too.
    h.setValue(QStringLiteral("P_DIS_FIELDS"), dis);
    return form;
}

// The numbers follow the order in which Layout adds its sets: invoices, goods, links. A set
// inserted there in front of another shifts the ones after it, and these three accessors must
// follow. Each returns null while no session is open.
data::MemDataSet* TPDraftForm::Invoices() const { return Session() ? Session()->ClientDataSet(1) : nullptr; }
data::MemDataSet* TPDraftForm::InvoiceGoods() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
data::MemDataSet* TPDraftForm::MasterLinks() const { return Session() ? Session()->ClientDataSet(3) : nullptr; }

TPurchaseDocForm::SessionLayout TPDraftForm::Layout(int key) const
{
    SessionLayout layout;
    const QString k = QString::number(key);
    layout.sets << DetailSet{QString::fromUtf8(kPDraftInvoicesSql),
                             {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                             {QStringLiteral("PDRAFT"), k}};
    layout.sets << DetailSet{QString::fromUtf8(kPDraftInvoiceGoodsSql),
                             {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID"),
                              QStringLiteral("TS_SLAVE_TABLE")},
                             {QStringLiteral("PDRAFT"), k, QStringLiteral("SCHETIN")}};
    layout.sets << DetailSet{QString::fromUtf8(kPDraftLinksSql),
                             {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_MASTER_ID")},
                             {QStringLiteral("PDRAFT"), k}};
    // The order is the master of its links: the frame's slave-side link set is not used.
    layout.goodsIndex = 0;
    layout.linksIndex = 0;
    return layout;
}

// Collects the settings that shape the purpose text. A setting that is absent leaves the default
// of PurposeSettings in force, while one that is present but empty replaces it with an empty text.
// Wrapping is on when its setting is absent or holds -1.
pdraft::PurposeSettings TPDraftForm::PurposeSettingsOf() const
{
    pdraft::PurposeSettings s;
    const core::SettingsList& set = Settings();
    const auto value = [&set](const char* key, const QString& def) {
        const QString k = QString::fromUtf8(key);
        return set.contains(k) ? set.value(k) : def;
    };
    s.wrap80 = value("ПД: переносити текст в призначенні", QStringLiteral("-1")) == QLatin1String("-1");
    s.vatPrefix = value("ПД: префікс до ПДВ при наявності", s.vatPrefix);
    s.noVatText = value("ПД: префікс до ПДВ при відсутності", s.noVatText);
    s.budgetSymbols = value("ПД: бюджетні символи", s.budgetSymbols);
    return s;
}

// Connects the controls to the header record of the document just opened and builds the invoices
// page. It may run again for another document: the old panel is deleted before a new one is made,
// and the header is connected so that a repeated run adds no second handler.
void TPDraftForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    bind(ui->MF_NameDBEdit, "P_MF_LNAME");
    bind(ui->MF_CodeDBEdit, "P_MF_CODE");
    bind(ui->MF_AccountDBEdit, "P_MF_ACCOUNT");
    bind(ui->MF_MfoDBEdit, "P_MF_MFO");
    bind(ui->MF_BankDBEdit, "P_MF_BANK");
    bind(ui->MF_CurrencyDBEdit, "P_MF_CURRENCY");
    bind(ui->F_CodeDBEdit, "P_F_B_CODE");
    bind(ui->F_NameDBEdit, "P_F_LNAME");
    bind(ui->F_AccountDBEdit, "P_F_ACCOUNT");
    bind(ui->F_MfoDBEdit, "P_F_MFO");
    bind(ui->F_BankDBEdit, "P_F_BANK");
    bind(ui->AccountCB, "P_F_ACC_ID");
    bind(ui->UsageDBMemo, "P_USAGEALL");
    bind(ui->TaxDBEdit, "P_USAGE5VAT");
    bind(ui->AddTaxCB, "P_USAGE5VAT_ADD");
    bind(ui->BudgetCB, "P_BUDGET");
    bind(ui->DateWrdDBEdit, "P_DATE_WRD");
    bind(ui->TotalWrdDBEdit, "P_TOTAL_WRD");
    // The payer's details are copied from the own firm and its account, the tax line and
    // the words are made from the sum and the date (again on saving): shown, never typed.
    for (TDBEdit* shown : {ui->MF_NameDBEdit, ui->MF_CodeDBEdit, ui->MF_AccountDBEdit, ui->MF_MfoDBEdit,
                           ui->MF_BankDBEdit, ui->MF_CurrencyDBEdit, ui->TaxDBEdit, ui->DateWrdDBEdit,
                           ui->TotalWrdDBEdit})
        shown->SetAlwaysReadOnly(true);
    bind(ui->ActiveCB, "P_ACTIVE");
    bind(ui->PrintedCB, "P_IS_PRINTED");
    bind(ui->ExportedCB, "P_IS_EXPORTED");
    bind(ui->NotesDBMemo, "P_NOTES");
    sales::LoadResponsibleUsers(*ui->MasterUserCB);
    bind(ui->MasterUserCB, "P_MASTER_USER");
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    if (D1) {
        D1->AttachTypeComboTree(ui->TypeEdit, h, QStringLiteral("P_TYPE"), QStringLiteral("PDraftType"), period);
        D1->AttachTypeComboTree(ui->StateEdit, h, QStringLiteral("P_STATE"), QStringLiteral("PDraftState"), period);
    }
    // The invoices page: the list panel over the attached invoices.
    delete m_invoicePanel;
    QStringList fields, captions;
    QList<int> widths;
    for (const PDraftInvoiceColumn& col : kPDraftInvoiceColumns) {
        fields << QString::fromLatin1(col.field);
        captions << QString::fromUtf8(col.caption);
        widths << col.width;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SIPopupMenu"));
    for (QAction* a : {AddSchetInAction, RemoveSchetInAction, NewSchetInAction, EditSchetInAction, DeleteSchetInAction})
        menu->addAction(a);
    connect(menu, &QMenu::aboutToShow, this, &TPDraftForm::UpdateInvoiceActions);
    m_invoicePanel = new TDocListGridForm(this);
    m_invoicePanel->SetupListGrid(ui->TSSchetIn, fields, captions, widths, menu, Invoices(), EditSchetInAction, nullptr,
                                  QStringLiteral("SCHETIN"), QStringLiteral("SIN_KEY_ID"),
                                  QStringLiteral("SIN_ACTIVE"), false, QString(), false, &Settings());
    // Without the unique connection, a second run on the same header would call HeaderChanged
    // twice for each change. Qt can recognise the repetition because a member function is
    // connected here and not a lambda.
    connect(h, &data::MemDataSet::dataChanged, this, &TPDraftForm::HeaderChanged, Qt::UniqueConnection);
    FillAccountList();
    UpdateInvoiceActions();
}

void TPDraftForm::CreateInvoiceActions()
{
    // Builds an action and wraps its work so that UpdateInvoiceActions follows each run, because
    // attaching or removing an invoice changes which of the actions make sense. A handler that
    // returns early still gets this refresh.
    const auto make = [this](const char* name, const char* caption, const char* hint, const char* shortcut,
                             std::function<void()> run) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        if (hint) a->setToolTip(QString::fromUtf8(hint));
        if (shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        addAction(a);
        connect(a, &QAction::triggered, this, [this, run = std::move(run)] {
            run();
            UpdateInvoiceActions();
        });
        return a;
    };
    // A result of 0 or less means that no bank was chosen, and the payee's bank and MFO stay as
    // they were. A chosen bank fills these two fields in the order itself; the account key is not
    // touched here.
    GetMFOAction = make("GetMFOAction", "База банків", "Відкрити базу банків", "Ctrl+M", [this] {
        if (!D2) return;
        const int bank = D2->SelectBank(0, Settings());
        if (bank <= 0) return;
        QString name;
        TD2::BankName(bank, name);
        const QString mfo = TD2::BankMfo(bank);
        data::MemDataSet& h = *Header();
        EditCurrentRow(h);
        h.setValue(QStringLiteral("P_F_BANK"), name);
        h.setValue(QStringLiteral("P_F_MFO"), mfo);
    });
    ui->GetMFOBtn->setDefaultAction(GetMFOAction);
    AddSchetInAction = make("AddSchetInAction", "Додати", "Додати вхідний рахунок", nullptr, [this] {
        const QString attached = AttachedKeys();
        // Two groups of invoices are kept out of the choice: those the database already links to
        // some payment order, and those attached in this window, whose links are not written until
        // the order is saved. With none attached the list is "0", since an empty IN list is not
        // valid SQL.
        const QString cond =
            QStringLiteral(" (not EXISTS (SELECT TS_SLAVE_ID FROM TBL_SLAVE LOCTS  WHERE LOCTS.TS_MASTER_TABLE='PDRAFT'  "
                           "AND LOCTS.TS_SLAVE_TABLE='SCHETIN'  AND LOCTS.TS_SLAVE_ID=TS.TS_SLAVE_ID))  AND (QKEY_ID NOT "
                           "IN (") +
            (attached.isEmpty() ? QStringLiteral("0") : attached) + QStringLiteral(")) ");
        // A key left over from an earlier choice would otherwise be attached if the window closed
        // without setting a new one.
        D1->SetSelectedKey(-1);
        if (!D2->SelectSlaveDocs(QString(), QString(), Settings().value(QStringLiteral("M_KEY_ID")), QString(),
                                 QString(), QStringLiteral("SCHETIN"), cond, false, false, false, Settings()))
            return;
        if (D1->SelectedKey() > 0) AddInvoices(QString::number(D1->SelectedKey()));
    });
    RemoveSchetInAction = make("RemoveSchetInAction", "Видалити", "Відкріпити рахунок від доручення", nullptr,
                               [this] { RemoveCurrentInvoice(); });
    NewSchetInAction = make("NewSchetInAction", "Новий", "Новий вхідний рахунок", nullptr, [this] {
        TSchetInForm form(this);
        form.OpenDocument(nullptr, 0, Settings());
        form.InitNewDocument(true);
        // The new invoice starts with the payee already chosen in the order, so that the two name
        // the same firm. It is attached after an accepted form that has a written key; a cancelled
        // form leaves the order as it was.
        if (const int firm = Header()->asInteger(QStringLiteral("P_F_ID"))) {
            EditCurrentRow(*form.Header());
            form.Header()->setValue(QStringLiteral("SIN_F_ID"), firm);
        }
        if (core::execModal(form) == QDialog::Accepted && form.WrittenKey() > 0)
            AddInvoices(QString::number(form.WrittenKey()));
    });
    EditSchetInAction = make("EditSchetInAction", "Редагувати", "Редагувати вхідний рахунок", nullptr, [this] {
        data::MemDataSet* inv = Invoices();
        if (!inv || inv->isEmpty()) return;
        const int key = inv->asInteger(QStringLiteral("TS_SLAVE_ID"));
        TSchetInForm form(this);
        form.OpenDocument(nullptr, key, Settings());
        if (core::execModal(form) != QDialog::Accepted) return;
        // The attached row shows what was saved.
        inv->remove();
        AddInvoices(QString::number(key));
    });
    DeleteSchetInAction = make("DeleteSchetInAction", "Стерти", "Стерти вхідний рахунок з бази", nullptr, [this] {
        data::MemDataSet* inv = Invoices();
        if (!inv || inv->isEmpty() || !D2) return;
        const QString key = inv->asString(QStringLiteral("TS_SLAVE_ID"));
        // The row leaves the page after the invoice has been deleted in the database; if the
        // deletion is refused or fails, the invoice stays attached.
        if (!D2->DeleteSchetIn(key, nullptr, Settings())) return;
        RemoveCurrentInvoice();
    });
}

// Sets what can be done at the moment, and copes with a form that has no document yet, when both
// data sets are null. The bank choice needs a payee, and the actions on an existing invoice need
// at least one attached row.
void TPDraftForm::UpdateInvoiceActions()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* inv = Invoices();
    const bool any = inv && inv->isActive() && !inv->isEmpty();
    GetMFOAction->setEnabled(h && h->isActive() && !h->isEmpty() && h->asInteger(QStringLiteral("P_F_ID")) > 0 &&
                             D2);
    AddSchetInAction->setEnabled(D2 && h);
    RemoveSchetInAction->setEnabled(any);
    NewSchetInAction->setEnabled(h != nullptr);
    EditSchetInAction->setEnabled(any);
    DeleteSchetInAction->setEnabled(any && D2);
}

// Gives the keys of the attached invoices as text such as "12,15", or an empty text when there are
// none. The rows are read by number, so the current row of the page does not move. Each key passes
// through a conversion to a number and must be above 0, which is why the text can be put straight
// into an IN list; a caller must still handle the empty case.
QString TPDraftForm::AttachedKeys() const
{
    data::MemDataSet* inv = Invoices();
    QStringList keys;
    if (!inv || !inv->isActive()) return QString();
    const int field = inv->fieldIndex(QStringLiteral("TS_SLAVE_ID"));
    for (int row = 0; row < inv->recordCount(); ++row) {
        const int key = inv->value(row, field).toInt();
        if (key > 0) keys << QString::number(key);
    }
    return keys.join(QLatin1Char(','));
}

// Gives a new or copied order its starting values. The printed and exported flags are cleared, so
// a copy of a printed order begins as unprinted, and the responsible user becomes the current one.
// The rates set here hold until an invoice is attached, whose own rates then replace them.
void TPDraftForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    // A copy keeps no attached invoices and no links.
    for (data::MemDataSet* ds : {Invoices(), InvoiceGoods(), MasterLinks()})
        if (ds && ds->isActive()) ds->emptyDataSet();
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    h.setValue(QStringLiteral("P_VAT_RATE"), QStringLiteral("+"));
    h.setValue(QStringLiteral("P_VAT_VAL"), 20);
    h.setValue(QStringLiteral("P_NR_VAL"), 0);
    h.setValue(QStringLiteral("P_IS_EXPORTED"), 0);
    h.setValue(QStringLiteral("P_IS_PRINTED"), 0);
    h.setValue(QStringLiteral("P_BUDGET"), 0);
    h.setValue(QStringLiteral("P_USAGE5VAT_ADD"),
               Settings().value(QStringLiteral("ПД: додавати строку ПДВ до призначення")) == QLatin1String("-1") ? -1
                                                                                                                : 0);
    h.setValue(QStringLiteral("P_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    // The details come first because the sum in words needs the currency, which CopyPartyDetails
    // takes from the own account.
    CopyPartyDetails();
    DateToWords();
    SplitTotal();
}

QWidget* TPDraftForm::KindControl(const QString& field) const
{
    if (field == QLatin1String("P_F_B_CODE")) return ui->F_CodeDBEdit;
    if (field == QLatin1String("P_F_BANK")) return ui->F_BankDBEdit;
    if (field == QLatin1String("P_F_LNAME")) return ui->F_NameDBEdit;
    if (field == QLatin1String("P_F_ACCOUNT")) return ui->F_AccountDBEdit;
    if (field == QLatin1String("P_F_MFO")) return ui->F_MfoDBEdit;
    if (field == QLatin1String("P_USAGEALL")) return ui->UsageDBMemo;
    return nullptr;
}

// Decides what follows from a change of one header field. The handlers write to the header
// themselves and would be called again by their own writes, so m_reacting turns such nested calls
// away; each branch therefore has to call all the steps it needs. The flag is lowered on an
// exception too, or the header would stop reacting for good.
void TPDraftForm::HeaderChanged(const QString& field)
{
    if (m_reacting) return;
    const QString f = field.toUpper();
    m_reacting = true;
    try {
        if (f == QLatin1String("P_F_ID") || f == QLatin1String("P_F_ACC_ID") || f == QLatin1String("P_MF_ID") ||
            f == QLatin1String("P_MF_ACC_ID")) {
            if (f == QLatin1String("P_F_ID")) {
                // The order of steps is fixed: the list of accounts is filled for the new payee,
                // an account is picked, and then its details are copied. Picking the account
                // changes P_F_ACC_ID while m_reacting is up, so that change starts nothing by
                // itself and CopyPartyDetails must come after it.
                FillAccountList();
                TakePayeeMainAccount();
            }
            CopyPartyDetails();
            // A different own account may be in another currency, and the sum in words names it.
            if (f == QLatin1String("P_MF_ACC_ID")) SplitTotal();
        } else if (f == QLatin1String("P_TOTAL") && HeaderNumber(*Header(), f) < 0) {
            // Refused where it is typed, the sum before it back in the field. The message
            // waits until the typed text is written: a dialog shown while the edit writes it
            // would let the edit write it again as it loses the focus to the dialog.
            const QString refusal = pdraft::AmountRefusal(Header()->value(f));
            EditCurrentRow(*Header());
            // m_lastTotal is the last sum at or above zero that SplitTotal saw. If 100 was in the
            // field and -5 is typed, 100 comes back and SplitTotal works from it again. The
            // refusal text was made beforehand, while the typed value was still there.
            Header()->setValue(f, m_lastTotal);
            SplitTotal();
            // Giving the form as the context object means that the delayed call is dropped if the
            // form is destroyed before the event loop gets to it.
            QTimer::singleShot(0, this, [this, refusal] {
                core::messageDlg(refusal, core::MsgKind::Error, core::mbOK);
                TD1::FocusControl(ui->TotalDBE);
            });
        } else if (f == QLatin1String("P_TOTAL") || f == QLatin1String("P_VAT_VAL") || f == QLatin1String("P_NR_VAL") ||
                   f == QLatin1String("P_BUDGET") || f == QLatin1String("P_VAT_RATE") ||
                   f == QLatin1String("P_USAGE5VAT_ADD")) {
            SplitTotal();
        } else if (f == QLatin1String("P_DDATE")) {
            DateToWords();
        }
    } catch (...) {
        m_reacting = false;
        throw;
    }
    m_reacting = false;
    UpdateInvoiceActions();
}

void TPDraftForm::TakePayeeMainAccount()
{
    // A payee chosen is paid to its main account, as its card names it, unless the account
    // chosen is one of its own already. An account of the payee before it goes with it.
    data::MemDataSet& h = *Header();
    const int firm = h.asInteger(QStringLiteral("P_F_ID"));
    const int account = h.asInteger(QStringLiteral("P_F_ACC_ID"));
    if (firm <= 0 || !D1) return;
    // The owner of the chosen account is looked up, not assumed: when it is the present payee the
    // choice stands, even if that account is not the main one.
    if (account > 0 && D1->LookupField(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_KEY_ID")}, {account},
                                       QStringLiteral("FB_F_ID"), false)
                               .toInt() == firm)
        return;
    const int main = TD2::GetFirmMainBank(firm);
    // With neither a main account nor a chosen one there is nothing to replace, and bank details
    // typed by hand stay. AddNewFirm relies on this: it makes the new firm the payee before that
    // firm has any account.
    if (main == 0 && account <= 0) return;
    EditCurrentRow(h);
    h.setValue(QStringLiteral("P_F_ACC_ID"), pdraftKeyOrNull(main));
    if (main == 0)
        for (const char* f : {"P_F_ACCOUNT", "P_F_BANK", "P_F_MFO"}) h.setValue(QString::fromLatin1(f), QString());
}

// Offers the accounts of the present payee as "name | account", with their keys in a parallel
// list. The main account carries -1 and the others 0, so sorting by FB_MAIN_BANK puts the main one
// on top. Without a payee the list becomes empty, so no account of an earlier firm can be picked.
void TPDraftForm::FillAccountList()
{
    data::MemDataSet* h = Header();
    const int firm = h && h->isActive() && !h->isEmpty() ? h->asInteger(QStringLiteral("P_F_ID")) : 0;
    QStringList names;
    QVariantList keys;
    if (firm > 0 && D1) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT FB_KEY_ID, FB_SNAME, FB_ACCOUNT FROM FIRM_BANK WHERE FB_F_ID=:F ORDER BY "
                                 "FB_MAIN_BANK, FB_SNAME COLLATE WIN1251_UA, FB_KEY_ID"));
        q->setParam(QStringLiteral("F"), firm);
        q->open();
        for (; !q->eof(); q->next()) {
            names << q->field(1).asString() + QStringLiteral(" | ") + q->field(2).asString();
            keys << q->field(0).asInteger();
        }
    }
    ui->AccountCB->SetListTable(QStringLiteral("FIRM"));
    ui->AccountCB->SetListItems(names, keys);
}

// Copies names, codes and bank details from the directories into the order's own fields. Each of
// the four parts works by itself: it writes when its key is set and the record is found, and
// otherwise leaves the fields alone. The shared list "out" is emptied between the parts, so that
// no value of one lookup can pass into the next.
void TPDraftForm::CopyPartyDetails()
{
    data::MemDataSet* hp = Header();
    if (!hp || !hp->isActive() || hp->isEmpty() || !D1) return;
    data::MemDataSet& h = *hp;
    EditCurrentRow(h);
    QStringList out;
    if (const int mf = h.asInteger(QStringLiteral("P_MF_ID")))
        if (D1->LookupFields(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {mf},
                             {QStringLiteral("M_LNAME"), QStringLiteral("M_CODE")}, out)) {
            h.setValue(QStringLiteral("P_MF_LNAME"), out.value(0));
            h.setValue(QStringLiteral("P_MF_CODE"), out.value(1));
        }
    out.clear();
    if (const int acc = h.asInteger(QStringLiteral("P_MF_ACC_ID")))
        if (D1->LookupFields(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")}, {acc},
                             {QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_BANK"), QStringLiteral("MFB_MFO"),
                              QStringLiteral("MFB_CURRENCY")},
                             out)) {
            h.setValue(QStringLiteral("P_MF_ACCOUNT"), out.value(0));
            h.setValue(QStringLiteral("P_MF_BANK"), out.value(1));
            h.setValue(QStringLiteral("P_MF_MFO"), out.value(2));
            h.setValue(QStringLiteral("P_MF_CURRENCY"), out.value(3));
        }
    // Typed payee details stay as typed while no firm or account is chosen.
    out.clear();
    if (const int firm = h.asInteger(QStringLiteral("P_F_ID")); firm > 0)
        if (D1->LookupFields(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                             {QStringLiteral("F_LNAME"), QStringLiteral("F_B_CODE")}, out)) {
            h.setValue(QStringLiteral("P_F_LNAME"), out.value(0));
            h.setValue(QStringLiteral("P_F_B_CODE"), out.value(1));
        }
    out.clear();
    if (const int acc = h.asInteger(QStringLiteral("P_F_ACC_ID")); acc > 0)
        if (D1->LookupFields(QStringLiteral("FIRM_BANK"), {QStringLiteral("FB_KEY_ID")}, {acc},
                             {QStringLiteral("FB_ACCOUNT"), QStringLiteral("FB_BANK"), QStringLiteral("FB_MFO")}, out)) {
            h.setValue(QStringLiteral("P_F_ACCOUNT"), out.value(0));
            h.setValue(QStringLiteral("P_F_BANK"), out.value(1));
            h.setValue(QStringLiteral("P_F_MFO"), out.value(2));
        }
}

void TPDraftForm::DateToWords()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    EditCurrentRow(*h);
    const QVariant date = h->value(QStringLiteral("P_DDATE"));
    // An order without a date gets an empty text, so the words of an earlier date do not stay
    // behind.
    h->setValue(QStringLiteral("P_DATE_WRD"), date.isNull() ? QString() : core::DateInWordsUkr(date.toDateTime().date()));
}

// Recomputes everything that depends on the sum: net, VAT, P_NR, the sum in words, the tax line
// and the purpose lines. It is run after a change of the sum, rates, own account or invoices and
// again before saving. It takes the sum from the header and never changes P_TOTAL itself.
void TPDraftForm::SplitTotal()
{
    data::MemDataSet* hp = Header();
    if (!hp || !hp->isActive() || hp->isEmpty()) return;
    data::MemDataSet& h = *hp;
    EditCurrentRow(h);
    // Paid for invoices, the order carries their VAT in its share (their lines may be at
    // several rates), or what the invoices' other payments left of it when it completes
    // them; with none attached it is split at the order's rates.
    const PaymentShare share = InvoicesShare();
    EditCurrentRow(h);
    if (share.byDocuments) {
        h.setValue(QStringLiteral("P_TOTAL_NET"), share.amounts.net);
        h.setValue(QStringLiteral("P_VAT"), share.amounts.vat);
        h.setValue(QStringLiteral("P_NR"), share.amounts.tax);
    } else {
        TD1::SplitGrossTotal(QStringLiteral("P_TOTAL"), QStringLiteral("P_TOTAL_NET"),
                             HeaderNumber(h, QStringLiteral("P_VAT_VAL")), HeaderNumber(h, QStringLiteral("P_NR_VAL")),
                             QStringLiteral("P_VAT"), QStringLiteral("P_NR"), h, Settings());
    }
    ShowVatBasis(PaymentShareText(share));
    // A setting that was never stored counts as switched on; a stored one must hold -1 to be on.
    const bool full = !Settings().contains(QStringLiteral("Настройки: повністю валюта в сумі")) ||
                      Settings().value(QStringLiteral("Настройки: повністю валюта в сумі")) == QLatin1String("-1");
    // A sum below zero has no words: it is refused where it is typed and on saving.
    const double total = HeaderNumber(h, QStringLiteral("P_TOTAL"));
    h.setValue(QStringLiteral("P_TOTAL_WRD"),
               total < 0 ? QString()
                         : core::SumInWordsUkr(platform::DecimalText(total, 2, 2),
                                               h.asString(QStringLiteral("P_MF_CURRENCY")), full));
    // A negative sum is not remembered, so that HeaderChanged always has an acceptable sum to put
    // back.
    if (total >= 0) m_lastTotal = h.value(QStringLiteral("P_TOTAL"));
    // The tax line reads P_VAT and P_NR, so it can be made only after the split above has written
    // them.
    BuildTaxLine();
    // The net, VAT and ПзР figures beside the sum follow the split.
    CalcTotals();
}

// Asks how much of the attached invoices' VAT falls on this order's sum. The invoices are passed
// under their table name, and the order's own table and key go along to tell it from the other
// payments of the same invoices. Nothing is written to the header, so ShownKind can use the result
// for comparison alone.
PaymentShare TPDraftForm::InvoicesShare() const
{
    data::MemDataSet& h = *Header();
    PaidDocuments invoices;
    for (const QString& key : AttachedKeys().split(QLatin1Char(','), Qt::SkipEmptyParts))
        invoices[QStringLiteral("SCHETIN")] << key.toInt();
    if (!D1) return {};
    auto q = D1->NewQuery();
    return SharePayment(*q, HeaderNumber(h, QStringLiteral("P_TOTAL")), invoices, QStringLiteral("PDRAFT"),
                        h.asInteger(QStringLiteral("P_KEY_ID")), core::DocumentRounding(Settings()));
}

void TPDraftForm::ShownKind()
{
    // An order opened again is not recomputed: it says where its VAT came from when its
    // invoices still give that VAT.
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    const PaymentShare share = InvoicesShare();
    // Both figures must agree to within half of a hundredth: a stored VAT of 20.00 and a computed
    // 20.004 count as the same, while 20.01 does not. When they differ, the note on the origin of
    // the VAT is left empty, because the stored figure no longer follows from the invoices.
    const bool same = share.byDocuments &&
                      qAbs(share.amounts.vat - HeaderNumber(*h, QStringLiteral("P_VAT"))) < 0.005 &&
                      qAbs(share.amounts.tax - HeaderNumber(*h, QStringLiteral("P_NR"))) < 0.005;
    ShowVatBasis(same ? PaymentShareText(share) : QString());
}

// Makes the line about taxes from the figures already in the header; P_BUDGET at -1 marks a budget
// payment. SplitPurpose follows straight away, since the tax line can be part of the purpose and a
// new line changes how the text is divided.
void TPDraftForm::BuildTaxLine()
{
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    h.setValue(QStringLiteral("P_USAGE5VAT"),
               pdraft::TaxLine(h.asString(QStringLiteral("P_VAT_RATE")), HeaderNumber(h, QStringLiteral("P_VAT")),
                               HeaderNumber(h, QStringLiteral("P_NR")), h.asInteger(QStringLiteral("P_BUDGET")) == -1,
                               PurposeSettingsOf()));
    SplitPurpose();
}

// Divides the purpose, with the tax line when P_USAGE5VAT_ADD is -1, into the four fields P_USAGE1
// to P_USAGE4 and the whole text for printing. It also sets the warning under the memo, so the
// user sees what will not fit while still typing the order and not first on saving.
void TPDraftForm::SplitPurpose()
{
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    const pdraft::PurposeLines p =
        pdraft::SplitPurpose(h.asString(QStringLiteral("P_USAGEALL")), h.asInteger(QStringLiteral("P_USAGE5VAT_ADD")) == -1,
                             h.asString(QStringLiteral("P_USAGE5VAT")), PurposeSettingsOf());
    for (int i = 0; i < 4; ++i) h.setValue(QStringLiteral("P_USAGE%1").arg(i + 1), p.lines[i]);
    h.setValue(QStringLiteral("P_USAGE_PRINT"), p.print);
    // Said as the printout does it: the print templates print the purpose whole.
    const QString note = pdraft::PurposeNote(p);
    ui->UsageWarnLabel->setText(pdraftWrappable(note));
    // Red only for what is lost from the printout.
    ui->UsageWarnLabel->setStyleSheet(p.unprinted.isEmpty() ? QString() : QStringLiteral("color: #a00000"));
    // The tooltip names the text that will be missing from the printout if there is any, and
    // otherwise what the division into lines has lost.
    ui->UsageWarnLabel->setToolTip(p.unprinted.isEmpty() ? p.lost : p.unprinted);
}

// Takes up a typed purpose when the memo is left, because HeaderChanged does not react to
// P_USAGEALL. An ordinary purpose is simply divided again. One recognised as a budget payment
// switches the tax line off and the budget mark on; a change of these two fields passes through
// HeaderChanged to SplitTotal, which divides the purpose in its turn.
void TPDraftForm::UsageDBMemoExit()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    // The memo's text reaches the record before it is read.
    if (!Session()->CommitTyped()) return;
    if (!pdraft::IsBudgetPurpose(h->asString(QStringLiteral("P_USAGEALL")), PurposeSettingsOf())) {
        SplitPurpose();
        return;
    }
    EditCurrentRow(*h);
    h->setValue(QStringLiteral("P_USAGE5VAT_ADD"), 0);
    h->setValue(QStringLiteral("P_BUDGET"), -1);
}

// Looks for a firm with the typed code among those not deleted. If one is found, it becomes the
// payee and its main account is taken, or NULL if it has none. An empty code changes nothing, so
// clearing the field does not drop the payee.
void TPDraftForm::F_CodeDBEditExit()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    if (!Session()->CommitTyped()) return;
    const QString code = h->asString(QStringLiteral("P_F_B_CODE")).trimmed();
    if (code.isEmpty()) return;
    const QString firm = D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_B_CODE"), QStringLiteral("F_IS_DELETED")},
                                         {code, 0}, QStringLiteral("F_KEY_ID"), true);
    EditCurrentRow(*h);
    if (firm.toInt() > 0) {
        h->setValue(QStringLiteral("P_F_ID"), firm.toInt());
        h->setValue(QStringLiteral("P_F_ACC_ID"), pdraftKeyOrNull(TD2::GetFirmMainBank(firm.toInt())));
    } else {
        // The payee is set to NULL and not to 0, because FirmDataGBExit offers to add a new firm
        // when the field is NULL and passes over a 0.
        h->setValue(QStringLiteral("P_F_ID"), QVariant());
    }
}

void TPDraftForm::F_BankDBEditExit()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    if (!Session()->CommitTyped()) return;
    const QString account = h->asString(QStringLiteral("P_F_ACCOUNT")).trimmed();
    const int firm = h->asInteger(QStringLiteral("P_F_ID"));
    if (account.isEmpty()) return;
    const QString key = firm > 0 ? D1->LookupField(QStringLiteral("FIRM_BANK"),
                                                   {QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT")},
                                                   {firm, account}, QStringLiteral("FB_KEY_ID"), true)
                                 : QString();
    EditCurrentRow(*h);
    // A known account of this payee gives its key. An unknown one, or any account while no payee
    // is chosen, gives an empty text, which turns into 0 and then NULL; with a payee present, that
    // NULL is what makes FirmDataGBExit offer to add the account.
    h->setValue(QStringLiteral("P_F_ACC_ID"), pdraftKeyOrNull(key.toInt()));
}

// Checks the payee as a whole and offers to add what the directories lack. False means that the
// caller should not go on: the typed text could not be taken, the code or account was refused, or
// adding a record failed. Declining the offer still gives true, since an order may be paid to a
// firm that is not in the directory. CheckKindBeforeWrite uses the same method on saving.
bool TPDraftForm::FirmDataGBExit()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return true;
    if (!Session()->CommitTyped()) return false;
    if (!CheckPayeeDetails()) return false;
    // While any of the five details is empty no question is asked: a firm or an account would be
    // added incomplete.
    for (const char* f : {"P_F_B_CODE", "P_F_LNAME", "P_F_ACCOUNT", "P_F_BANK", "P_F_MFO"})
        if (h->asString(QString::fromLatin1(f)).trimmed().isEmpty()) return true;
    const QString name = h->asString(QStringLiteral("P_F_LNAME"));
    const QString quoted = QLatin1Char('\'') + QString(name).replace(QLatin1Char('\''), QStringLiteral("''")) +
                           QLatin1Char('\'');
    // The payee's key and five details joined into one text identify what the user said no to. The
    // same question is then not repeated each time the group is left or the order saved, while a
    // change in any one of the details makes a different text and the question comes again.
    QString payee = h->asString(QStringLiteral("P_F_ID"));
    for (const char* f : {"P_F_B_CODE", "P_F_LNAME", "P_F_ACCOUNT", "P_F_BANK", "P_F_MFO"})
        payee += QLatin1Char('\n') + h->asString(QString::fromLatin1(f)).trimmed();
    if (payee == m_declinedPayee) return true;
    if (h->isNull(QStringLiteral("P_F_ID")) || h->asInteger(QStringLiteral("P_F_ID")) == 0) {
        if (!h->isNull(QStringLiteral("P_F_ID"))) return true;
        if (core::messageDlg(QStringLiteral("Додати нову фірму ") + quoted + QStringLiteral(" до бази?"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes)
            return AddNewFirm();
        m_declinedPayee = payee;
    } else if (h->isNull(QStringLiteral("P_F_ACC_ID")) || h->asInteger(QStringLiteral("P_F_ACC_ID")) == 0) {
        if (core::messageDlg(QStringLiteral("Додати новий рахунок до фірми ") + quoted + QStringLiteral("?"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes)
            return AddFirmAccount(h->asInteger(QStringLiteral("P_F_ID")));
        m_declinedPayee = payee;
    }
    return true;
}

bool TPDraftForm::CheckPayeeDetails()
{
    // The payee's code and account as the counterparty's card checks them, before a firm
    // is offered to be added and before the order is saved: the bank gets nothing that
    // card would refuse.
    data::MemDataSet& h = *Header();
    const QString code = h.asString(QStringLiteral("P_F_B_CODE")).trimmed();
    if (!code.isEmpty() && !directories::FirmCodeAccepted(code, Settings(), ui->F_CodeDBEdit, &m_keptCode)) {
        // The main page is brought to the front first, because the order may be saved while
        // another page is showing and the refused field would not be visible.
        ui->PCParams->setCurrentWidget(ui->TSMain);
        TD1::FocusControl(ui->F_CodeDBEdit);
        return false;
    }
    const QString account = h.asString(QStringLiteral("P_F_ACCOUNT")).trimmed();
    const QString mfo = h.asString(QStringLiteral("P_F_MFO")).trimmed();
    // Without its MFO an account cannot be checked yet; the save asks for the MFO first.
    if (!account.isEmpty() && !mfo.isEmpty() &&
        !directories::AccountAccepted(mfo, account, Settings(), ui->F_AccountDBEdit, &m_keptAccount)) {
        ui->PCParams->setCurrentWidget(ui->TSMain);
        TD1::FocusControl(ui->F_AccountDBEdit);
        return false;
    }
    return true;
}

// Adds the payee typed in the order as a firm and goes on to add its account. The key is taken
// from the generator ahead of the insert, because the header and the account record need it as
// well. If the insert fails, the header has not been changed yet.
bool TPDraftForm::AddNewFirm()
{
    data::MemDataSet& h = *Header();
    const int key = D1->GetGeneratorValue(QStringLiteral("FIRM_KEY_GEN"), true);
    // The new firm is named as the order names it, in every one of its names.
    const QString name = h.asString(QStringLiteral("P_F_LNAME"));
    if (!D1->InsertRecord(QStringLiteral("FIRM"),
                          {QStringLiteral("F_KEY_ID"), QStringLiteral("F_SNAME"), QStringLiteral("F_LNAME"),
                           QStringLiteral("F_RNAME"), QStringLiteral("F_IS_DELETED"), QStringLiteral("F_B_CODE"),
                           QStringLiteral("F_MASTER_USER")},
                          {key, name.left(250), name, name, 0, h.asString(QStringLiteral("P_F_B_CODE")),
                           pdraftKeyOrNull(Settings().value(QStringLiteral("U_KEY_ID")).toInt())},
                          true))
        return false;
    EditCurrentRow(h);
    // The account is emptied before the payee is set. Setting P_F_ID runs TakePayeeMainAccount,
    // which finds no main account for the new firm; with an old account still in the field it
    // would clear the typed account, bank and MFO, and AddFirmAccount needs exactly these for the
    // record it inserts.
    h.setValue(QStringLiteral("P_F_ACC_ID"), QVariant());
    h.setValue(QStringLiteral("P_F_ID"), key);
    // The header's firm list is re-read so that its box shows the new payee.
    if (TDocHeaderForm* header = HeaderPanel()) {
        header->UpdateActions();
        if (header->RefreshFirmHeaderAction) header->RefreshFirmHeaderAction->trigger();
    }
    return AddFirmAccount(key);
}

// Stores the typed bank details as a new account of the firm and makes it the order's account. The
// typed details do not include a currency, so the new account takes that of the payer's account.
// The account number also serves as its short name.
bool TPDraftForm::AddFirmAccount(int firmKey)
{
    data::MemDataSet& h = *Header();
    const int key = D1->GetGeneratorValue(QStringLiteral("FBANK_KEY_GEN"), true);
    // An account marked -1 is the firm's main one. If the lookup finds one, the new account is
    // written with 0; the first account of a firm is written with -1 and becomes the main one.
    const QString main = D1->LookupField(QStringLiteral("FIRM_BANK"),
                                         {QStringLiteral("FB_F_ID"), QStringLiteral("FB_MAIN_BANK")}, {firmKey, -1},
                                         QStringLiteral("FB_KEY_ID"), false);
    const QString account = h.asString(QStringLiteral("P_F_ACCOUNT"));
    if (!D1->InsertRecord(QStringLiteral("FIRM_BANK"),
                          {QStringLiteral("FB_KEY_ID"), QStringLiteral("FB_F_ID"), QStringLiteral("FB_ACCOUNT"),
                           QStringLiteral("FB_BANK"), QStringLiteral("FB_MFO"), QStringLiteral("FB_CURRENCY"),
                           QStringLiteral("FB_SNAME"), QStringLiteral("FB_MAIN_BANK")},
                          {key, firmKey, account, h.asString(QStringLiteral("P_F_BANK")),
                           h.asString(QStringLiteral("P_F_MFO")), h.asString(QStringLiteral("P_MF_CURRENCY")), account,
                           main.toInt() > 0 ? 0 : -1},
                          true))
        return false;
    if (HeaderPanel() && HeaderPanel()->FDS()) D1->RefreshDataSet(*HeaderPanel()->FDS());
    EditCurrentRow(h);
    h.setValue(QStringLiteral("P_F_ID"), firmKey);
    // The list must contain the new account before its key is written, or the box would hold a key
    // for which it has no line to show.
    FillAccountList();
    h.setValue(QStringLiteral("P_F_ACC_ID"), key);
    return true;
}

// Adds one invoice to the page without writing anything to the database; its link is stored when
// the order is saved. A key with no invoice behind it adds no row.
void TPDraftForm::LoadAttachedInvoice(int key)
{
    data::MemDataSet& inv = *Invoices();
    // The invoice's own row, shaped as the attached rows are.
    auto s = D1->NewQuery();
    s->setSql(QStringLiteral("SELECT S.*, U.*, F.* FROM SCHETIN S LEFT JOIN FIRM_VIEW F ON (F.F_KEY_ID=S.SIN_F_ID) "
                             "LEFT JOIN USERS U ON U.U_KEY_ID=F.F_MASTER_USER WHERE S.SIN_KEY_ID=:K"));
    s->setParam(QStringLiteral("K"), key);
    s->open();
    if (s->isEmpty()) return;
    inv.append();
    inv.setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("SCHETIN"));
    inv.setValue(QStringLiteral("TS_SLAVE_ID"), key);
    inv.setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("PDRAFT"));
    // The columns are matched by name, so fields of the query that the page's set lacks are passed
    // over. Names that begin with TS_ are excluded to protect the link values set just above.
    for (int i = 0; i < s->fieldCount(); ++i) {
        const db::Field f = s->field(i);
        if (inv.hasField(f.name()) && !f.name().startsWith(QLatin1String("TS_"))) inv.setValue(f.name(), f.asVariant());
    }
    inv.post();
}

// Takes a list of keys such as "12,15". The attached keys are read afresh for each one, so a
// repeat within the list is caught as well: "12,12" adds a single row. The order is recomputed
// once, after the last key, and not after each of them.
void TPDraftForm::AddInvoices(const QString& keys)
{
    for (const QString& k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int key = k.trimmed().toInt();
        if (key > 0 && !AttachedKeys().split(QLatin1Char(',')).contains(QString::number(key))) LoadAttachedInvoice(key);
    }
    InvoicesChanged();
}

// Removes the current invoice from the order but not from the database. What the invoices gave the
// order is noted while the row is still there, because KeepTypedValues can recognise a typed value
// only by comparing the header with that earlier fill.
void TPDraftForm::RemoveCurrentInvoice()
{
    data::MemDataSet* inv = Invoices();
    if (!inv || inv->isEmpty()) return;
    // What the order took from its invoices before; a value that is no longer that was typed.
    const QList<QPair<QString, QVariant>> before = InvoiceFill();
    inv->remove();
    try {
        // With false only the goods are reloaded. Filling the header here would overwrite what the
        // user typed; which values may follow the remaining invoices is decided in the next step.
        ApplyInvoicesToOrder(false);
        if (!inv->isEmpty()) KeepTypedValues(before, InvoiceFill());
        // With no invoice left the amount is no longer theirs: its VAT goes by the rates.
        else SplitTotal();
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
    if (m_invoicePanel) m_invoicePanel->DataSetChanged();
    UpdateInvoiceActions();
}

void TPDraftForm::InvoicesChanged()
{
    try {
        ApplyInvoicesToOrder(true);
    } catch (const std::exception& e) {
        core::messageDlg(QString::fromUtf8(e.what()), core::MsgKind::Error, core::mbOK);
    }
    if (m_invoicePanel) m_invoicePanel->DataSetChanged();
    UpdateInvoiceActions();
}

// Computes the values the attached invoices give the order, without writing them. The sum covers
// all the rows; the purpose, payee, own account and rates come from the current row alone. With no
// invoice the list is empty. ApplyInvoicesToOrder writes the pairs, and RemoveCurrentInvoice
// compares two such lists.
QList<QPair<QString, QVariant>> TPDraftForm::InvoiceFill() const
{
    QList<QPair<QString, QVariant>> fill;
    data::MemDataSet* inv = Invoices();
    if (!inv || !inv->isActive() || inv->isEmpty()) return fill;
    const QString category = D1->LookupField(QStringLiteral("TOVAR_CAT"), {QStringLiteral("TC_KEY_ID")},
                                             {inv->asInteger(QStringLiteral("SIN_CAT_ID"))}, QStringLiteral("TC_SNAME"),
                                             false);
    const QDateTime date = inv->value(QStringLiteral("SIN_DDATE")).toDateTime();
    // The text ends with the invoice's type, number and date: an invoice numbered 17 of 5 March
    // 2024 gives "17 від 05.03.2024". Without a valid date nothing stands after "від".
    fill.append({QStringLiteral("P_USAGEALL"),
                 QStringLiteral("Плата за ") + category + QStringLiteral(" згідно ") +
                     inv->asString(QStringLiteral("SIN_TYPE")) + QLatin1Char(' ') +
                     inv->asString(QStringLiteral("SIN_NUMBER")) + QStringLiteral(" від ") +
                     (date.isValid() ? date.date().toString(QStringLiteral("dd.MM.yyyy")) : QString())});
    const int firm = inv->asInteger(QStringLiteral("SIN_F_ID"));
    fill.append({QStringLiteral("P_F_ID"), pdraftKeyOrNull(firm)});
    fill.append({QStringLiteral("P_F_ACC_ID"), pdraftKeyOrNull(TD2::GetFirmMainBank(firm))});
    // An invoice that names no own account adds no pair, so the account already chosen in the
    // order is kept and not emptied.
    if (const int acc = inv->asInteger(QStringLiteral("SIN_MF_ACC_ID"))) fill.append({QStringLiteral("P_MF_ACC_ID"), acc});
    fill.append({QStringLiteral("P_VAT_RATE"), inv->asString(QStringLiteral("SIN_VAT_RATE"))});
    fill.append({QStringLiteral("P_VAT_VAL"), inv->value(QStringLiteral("SIN_VAT_VAL"))});
    fill.append({QStringLiteral("P_NR_VAL"), inv->value(QStringLiteral("SIN_NR_VAL"))});
    // The order pays what the attached invoices come to.
    double total = 0;
    const int field = inv->fieldIndex(QStringLiteral("SIN_TOTAL"));
    for (int row = 0; row < inv->recordCount(); ++row) total += inv->value(row, field).toDouble();
    // The sum is rounded after the adding, which removes the small binary remainders of the
    // doubles: 100.10 and 50.25 give 150.35.
    fill.append({QStringLiteral("P_TOTAL"), core::RoundToDigits(total, 2)});
    return fill;
}

namespace {
// Compares a header value with a filled one, whose types may differ. NULL equals only NULL. Two
// values that both read as numbers are compared as numbers, so 20 and "20.00" are the same; the
// rest is compared as text without the blanks at the ends.
bool pdraftSameValue(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    bool numA = false, numB = false;
    const double x = a.toDouble(&numA), y = b.toDouble(&numB);
    if (numA && numB) return qAbs(x - y) < 1e-9;
    return a.toString().trimmed() == b.toString().trimmed();
}
} // namespace

// Brings the order into line with the remaining invoices while sparing what the user typed. A
// value counts as untouched when it still equals the one in "before"; it is then replaced by its
// counterpart in "now".
void TPDraftForm::KeepTypedValues(const QList<QPair<QString, QVariant>>& before,
                                  const QList<QPair<QString, QVariant>>& now)
{
    data::MemDataSet& h = *Header();
    const auto valueIn = [](const QList<QPair<QString, QVariant>>& fill, const QString& field, bool& found) {
        for (const auto& [f, v] : fill)
            if (f == field) {
                found = true;
                return v;
            }
        found = false;
        return QVariant();
    };
    // Values that go together: the payee is its firm with that firm's account, the rates
    // one set. A group the user changed in any part stays as it is.
    const QList<QStringList> groups{{QStringLiteral("P_USAGEALL")},
                                    {QStringLiteral("P_TOTAL")},
                                    {QStringLiteral("P_F_ID"), QStringLiteral("P_F_ACC_ID")},
                                    {QStringLiteral("P_MF_ACC_ID")},
                                    {QStringLiteral("P_VAT_RATE"), QStringLiteral("P_VAT_VAL"), QStringLiteral("P_NR_VAL")}};
    for (const QStringList& group : groups) {
        bool filled = true;
        for (const QString& field : group) {
            bool found = false;
            const QVariant was = valueIn(before, field, found);
            // One differing field is enough to keep its whole group. If the invoice gave a rate of
            // 20 and the user made it 7, the VAT mark and the other rate stay as well. A field
            // absent from the earlier fill counts as the user's own.
            filled = filled && found && pdraftSameValue(h.value(field), was);
        }
        if (!filled) continue;
        for (const QString& field : group) {
            bool found = false;
            const QVariant value = valueIn(now, field, found);
            // A field the new fill does not contain keeps its value, as happens with the own
            // account when the invoice now current names none.
            if (!found || pdraftSameValue(h.value(field), value)) continue;
            EditCurrentRow(h);
            h.setValue(field, value);
        }
    }
    FillAccountList();
    // Run even when no value was replaced, because the order's VAT depends on which invoices are
    // attached and one of them has just gone.
    SplitTotal();
}

// Brings the goods set up to date with the attached invoices and, when fill is true, writes their
// values into the header. The goods are reloaded in either case, including the case of no invoice,
// when the key list is "0" and the set ends up empty.
void TPDraftForm::ApplyInvoicesToOrder(bool fill)
{
    data::MemDataSet* goods = InvoiceGoods();
    const QString keys = AttachedKeys();
    if (goods && goods->isActive()) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT S.*, T.* FROM SCHETIN S  LEFT JOIN DOC_TOVAR T ON (S.SIN_KEY_ID=T.TT_DOC_ID) "
                                 "AND (T.TT_DOC_TABLE='SCHETIN')  WHERE S.SIN_KEY_ID IN (") +
                  (keys.isEmpty() ? QStringLiteral("0") : keys) +
                  QStringLiteral(")  AND (S.SIN_IS_DELETED=0)  ORDER BY TT_SNAME COLLATE WIN1251_UA"));
        q->open();
        // The set is emptied after the query has been opened, so an error while opening it leaves
        // the former goods in place.
        goods->emptyDataSet();
        goods->loadRowsFromQuery(*q);
    }
    // With no invoice left the order stays as the user last had it.
    data::MemDataSet* inv = Invoices();
    if (!fill || !inv || inv->isEmpty()) return;
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    for (const auto& [field, value] : InvoiceFill()) h.setValue(field, value);
    QString dis;
    TD2::AppendQuoted({QStringLiteral("P_MF_ID")}, dis);
    h.setValue(QStringLiteral("P_DIS_FIELDS"), dis);
    // The loop may have changed the parties, so their details and the account list are taken
    // again. SplitTotal stands last because it needs the rates and the sum from the loop and the
    // currency from CopyPartyDetails.
    CopyPartyDetails();
    FillAccountList();
    SplitTotal();
}

bool TPDraftForm::BeforeSaveKind()
{
    if (Session()) Session()->HasChanges();
    // The derived fields are made again from the present sum, rates and invoices, so that what is
    // saved agrees with them even if the order was opened and not touched in these fields.
    SplitTotal();
    // A bank pays no sum of nothing or below it: said before the fields made of the sum
    // (its words) are missed.
    data::MemDataSet& h = *Header();
    // A template is saved without the check of the sum, since it may be kept with none; the order
    // made from it later is checked when it is saved itself.
    if (h.asInteger(QStringLiteral("P_IS_TEMPLATE")) == -1) return true;
    const QString refusal = pdraft::AmountRefusal(h.value(QStringLiteral("P_TOTAL")));
    if (refusal.isEmpty()) return true;
    core::messageDlg(refusal, core::MsgKind::Error, core::mbOK);
    ui->PCParams->setCurrentWidget(ui->TSMain);
    TD1::FocusControl(ui->TotalDBE);
    return false;
}

// Puts the last questions before the order is written. The purpose is divided anew from the header
// for this, without touching the lines stored there. If the user agrees to a purpose that will be
// cut in print, saving goes on.
bool TPDraftForm::CheckKindBeforeWrite()
{
    data::MemDataSet& h = *Header();
    const pdraft::PurposeLines p =
        pdraft::SplitPurpose(h.asString(QStringLiteral("P_USAGEALL")), h.asInteger(QStringLiteral("P_USAGE5VAT_ADD")) == -1,
                             h.asString(QStringLiteral("P_USAGE5VAT")), PurposeSettingsOf());
    // What the printed purpose cannot hold is named before anything is written.
    if (!p.unprinted.isEmpty() &&
        core::messageDlg(QStringLiteral("Призначення платежу з рядком податків довше за 500 символів, які "
                                        "друкуються.\r\nНе буде надруковано: \"") +
                             p.unprinted + QStringLiteral("\"\r\nЗаписати все одно?"),
                         core::MsgKind::Warning, core::mbYesNo) != core::mrYes) {
        ui->PCParams->setCurrentWidget(ui->TSMain);
        TD1::FocusControl(ui->UsageDBMemo);
        return false;
    }
    // The payee is checked once more, because the save may come without the focus having left the
    // payee group. Answering yes here adds the firm or the account to the directories at this
    // point, and a false result becomes the refusal of this check.
    return FirmDataGBExit();
}

void TPDraftForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(isNew)
    CreatePaymentFromOrder(key);
    RebuildInvoiceLinks(key);
}

// Creates the payment that belongs to the order, links it to the order and to the attached
// invoices. A template gets none. An order that already has a linked payment is left at that, so
// saving it again does not create a second one.
void TPDraftForm::CreatePaymentFromOrder(int key)
{
    data::MemDataSet& h = *Header();
    if (h.asInteger(QStringLiteral("P_IS_TEMPLATE")) != 0) return;
    auto q = D1->NewWriteQuery();
    q->setSql(QStringLiteral("SELECT TS_SLAVE_ID FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_MASTER_ID=:K AND "
                             "TS_SLAVE_TABLE='OPLATA'"));
    q->setParam(QStringLiteral("K"), key);
    q->open();
    if (!q->isEmpty()) return;   // the order has its payment; later changes do not touch it
    q->close();
    // The key is drawn before the insert because the links written below need it. RDB$DATABASE is
    // the Firebird system table with exactly one row, so the generator moves on by one step.
    q->setSql(QStringLiteral("SELECT GEN_ID(OPLATA_KEY_GEN, 1) AS S FROM RDB$DATABASE"));
    q->open();
    const int payment = q->field(0).asInteger();
    q->close();
    data::MemDataSet* inv = Invoices();
    const bool withInvoices = inv && !inv->isEmpty();
    // The payment starts as active when the order has been printed or exported, either of the two
    // being enough, and otherwise as inactive.
    const bool flagged = h.asInteger(QStringLiteral("P_IS_PRINTED")) == -1 ||
                         h.asInteger(QStringLiteral("P_IS_EXPORTED")) == -1;
    const QDateTime date = h.value(QStringLiteral("P_DDATE")).toDateTime();
    QStringList cols{QStringLiteral("OP_KEY_ID"),   QStringLiteral("OP_MF_ID"),      QStringLiteral("OP_MF_ACC_ID"),
                     QStringLiteral("OP_F_ID"),     QStringLiteral("OP_DDATE"),      QStringLiteral("OP_NUMBER"),
                     QStringLiteral("OP_PAID_TOTAL"), QStringLiteral("OP_REF"),      QStringLiteral("OP_ACTIVE"),
                     QStringLiteral("OP_IS_DELETED"), QStringLiteral("OP_IS_TEMPLATE"), QStringLiteral("OP_USERNAME")};
    // The values stand in the order of the columns above and are matched by position. The
    // reference is built by the same PaymentRef that RepairSlaveLinks in the order list uses to
    // find a payment whose link is lost, so a change of its format would make older payments
    // impossible to find that way.
    QVariantList values{payment,
                        h.value(QStringLiteral("P_MF_ID")),
                        h.value(QStringLiteral("P_MF_ACC_ID")),
                        h.value(QStringLiteral("P_F_ID")),
                        date,
                        h.asString(QStringLiteral("P_NUMBER")),
                        h.value(QStringLiteral("P_TOTAL")),
                        pdraft::PaymentRef(h.asString(QStringLiteral("P_NUMBER")), date.date()),
                        flagged ? -1 : 0,
                        0,
                        0,
                        D1->GetCurrentUserName(Settings())};
    // The split amounts, the rate and the category are written when invoices are attached. The
    // amounts come from the order, the rate and category from the current invoice row. A payment
    // without invoices keeps these columns unset and has just OP_PAID_TOTAL.
    if (withInvoices) {
        cols << QStringLiteral("OP_TOTAL") << QStringLiteral("OP_TOTAL_NET") << QStringLiteral("OP_VAT")
             << QStringLiteral("OP_NR") << QStringLiteral("OP_KURS") << QStringLiteral("OP_CAT_ID");
        values << h.value(QStringLiteral("P_TOTAL")) << h.value(QStringLiteral("P_TOTAL_NET"))
               << h.value(QStringLiteral("P_VAT")) << h.value(QStringLiteral("P_NR"))
               << inv->value(QStringLiteral("SIN_KURS")) << inv->value(QStringLiteral("SIN_CAT_ID"));
    }
    // The placeholders are numbered from the column list, :P0, :P1 and so on, so the statement
    // grows by itself when the invoice columns have been added.
    QStringList params;
    for (int i = 0; i < cols.size(); ++i) params << QStringLiteral(":P%1").arg(i);
    q->setSql(QStringLiteral("INSERT INTO OPLATA (") + cols.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
              params.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (int i = 0; i < cols.size(); ++i) {
        if (values[i].isNull()) q->setParamNull(QStringLiteral("P%1").arg(i));
        else q->setParam(QStringLiteral("P%1").arg(i), values[i]);
    }
    q->exec();
    const auto link = [&q](const QString& master, int masterKey, const QString& slave, int slaveKey) {
        q->setSql(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                                 "VALUES (:MT, :MI, :ST, :SI)"));
        q->setParam(QStringLiteral("MT"), master);
        q->setParam(QStringLiteral("MI"), masterKey);
        q->setParam(QStringLiteral("ST"), slave);
        q->setParam(QStringLiteral("SI"), slaveKey);
        q->exec();
    };
    // Every attached invoice is the payment's too.
    for (const QString& k : AttachedKeys().split(QLatin1Char(','), Qt::SkipEmptyParts))
        link(QStringLiteral("OPLATA"), payment, QStringLiteral("SCHETIN"), k.toInt());
    // This link is what the check at the top looks for on the next save and what the order list
    // counts in P_OPLATA_N.
    link(QStringLiteral("PDRAFT"), key, QStringLiteral("OPLATA"), payment);
}

// Makes the stored links equal to the invoices page by deleting the old ones and writing the
// present ones. With 9 and 12 stored and 12 and 15 on the page, 12 and 15 remain, with no need to
// work out which were added or removed. For a new order the deletion finds nothing.
void TPDraftForm::RebuildInvoiceLinks(int key)
{
    // The invoice links are those of the invoices page; the payment's link stays.
    auto q = D1->NewWriteQuery();
    q->setSql(QStringLiteral("DELETE FROM TBL_SLAVE WHERE TS_MASTER_TABLE='PDRAFT' AND TS_MASTER_ID=:K AND "
                             "TS_SLAVE_TABLE='SCHETIN'"));
    q->setParam(QStringLiteral("K"), key);
    q->exec();
    for (const QString& k : AttachedKeys().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        q->setSql(QStringLiteral("INSERT INTO TBL_SLAVE (TS_MASTER_TABLE, TS_MASTER_ID, TS_SLAVE_TABLE, TS_SLAVE_ID) "
                                 "VALUES ('PDRAFT', :K, 'SCHETIN', :S)"));
        q->setParam(QStringLiteral("K"), key);
        q->setParam(QStringLiteral("S"), k.toInt());
        q->exec();
    }
}

} // namespace purchase
