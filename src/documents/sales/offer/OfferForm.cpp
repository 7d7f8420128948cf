/*
 * Edits one commercial offer together with the contract or invoice it proposes. The constructor
 * builds the pages and actions without data; OpenKind then binds them to the header and puts a
 * grid over each proposal's dataset. A proposal is edited in its own contract or invoice editor,
 * which stays in memory after it is confirmed, while TakeProposal copies its header into the grid
 * and its total into the offer. WriteKind later saves those kept editors along with the offer. A
 * proposal's grid row is therefore for display, and the editor behind it is what gets written.
 */
#include "documents/sales/offer/OfferForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/contract/ListDogForm.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/ListSchetForm.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/offer/OfferRules.h"
#include "documents/sales/project/PlainDocLayout.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/data/SavePoints.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sales {

namespace {
// Any name other than DOG is treated as SCHET, here and in the functions that take a table name,
// so callers must pass one of these two.
bool offerIsDog(const QString& table) { return table == QLatin1String("DOG"); }
QString offerPrefix(const QString& table) { return offerIsDog(table) ? QStringLiteral("D_") : QStringLiteral("S_"); }
} // namespace

struct TOfferForm::Private {
    PlainDocLayout layout;
    TDBEdit* typeEdit = nullptr;
    TDBEdit* stateEdit = nullptr;
    TDBEdit* termEdit = nullptr;
    QToolButton* typeButton = nullptr;
    QToolButton* stateButton = nullptr;
    QToolButton* clearUserButton = nullptr;
    TDBLookupComboBox* userBox = nullptr;
    TDBComboBox* importance = nullptr;
    TDBMemo* notes = nullptr;
    TDBCheckBox* active = nullptr;
    TDBMemo* resultText = nullptr;
    QWidget* dogPage = nullptr;
    QWidget* schetPage = nullptr;
    QWidget* characteristics = nullptr;
    QWidget* masterPage = nullptr;
    // Created in OpenKind, not in the constructor, because a panel needs the dataset of an open
    // document.
    TDocListGridForm* dogPanel = nullptr;
    TDocListGridForm* schetPanel = nullptr;
    QMenu* dogMenu = nullptr;
    QMenu* schetMenu = nullptr;
    // Both are empty until the user makes or opens a proposal of that kind. A non-empty pointer
    // after the dialog has closed means there is something to write: WriteKind saves exactly the
    // editors found here.
    std::unique_ptr<TSalesDocForm> dogForm;
    std::unique_ptr<TSalesDocForm> schetForm;
    QList<QAction*> actions;
    QMetaObject::Connection headerConnection;
};

TOfferForm::TOfferForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("OFFER")), parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("OfferForm"));
    setWindowTitle(QStringLiteral("Пропозиція"));
    d->layout = BuildPlainDocLayout(*this);
    QFormLayout* main = AddFormPage(d->layout.pages, QStringLiteral("TSOffer"), QStringLiteral("Пропозиція"));
    QWidget* page = main->parentWidget();
    d->importance = new TDBComboBox(page);
    d->importance->setObjectName(QStringLiteral("ImportanceCB"));
    for (int v : {5, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}) d->importance->addItem(QString::number(v));
    main->addRow(QStringLiteral("Ймовірність, %:"), d->importance);
    d->termEdit = AddEditRow(main, QStringLiteral("TermDBEdit"), QStringLiteral("Термін:"));
    d->typeEdit = AddEditRow(main, QStringLiteral("TypeDBEdit"), QStringLiteral("Тип:"), &d->typeButton);
    d->stateEdit = AddEditRow(main, QStringLiteral("StateDBEdit"), QStringLiteral("Стан:"), &d->stateButton);
    d->userBox = new TDBLookupComboBox(page);
    d->userBox->setObjectName(QStringLiteral("MasterUserCB"));
    d->clearUserButton = new QToolButton(page);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(d->userBox, 1);
    userRow->addWidget(d->clearUserButton);
    main->addRow(QStringLiteral("Відповідальний:"), userRow);
    d->active = new TDBCheckBox(page);
    d->active->setObjectName(QStringLiteral("ActiveDBCheckBox"));
    d->active->setText(QStringLiteral("Активний"));
    main->addRow(QString(), d->active);
    d->notes = new TDBMemo(page);
    d->notes->setObjectName(QStringLiteral("NotesDBMemo"));
    d->notes->setMaximumHeight(70);
    main->addRow(QStringLiteral("Примітки:"), d->notes);
    auto* result = new QGroupBox(QStringLiteral("Результат оформлення пропозиції"), page);
    result->setObjectName(QStringLiteral("ResultGB"));
    auto* resultLayout = new QHBoxLayout(result);
    d->resultText = new TDBMemo(result);
    d->resultText->setObjectName(QStringLiteral("ResultDBMemo"));
    // The result is described from the document it names ("Обновити"), never typed.
    d->resultText->SetAlwaysReadOnly(true);
    d->resultText->setMaximumHeight(50);
    resultLayout->addWidget(d->resultText, 1);
    main->addRow(result);

    d->dogPage = new QWidget(d->layout.pages);
    d->dogPage->setObjectName(QStringLiteral("TSDog"));
    // The page needs a QVBoxLayout from the start, because the button row below and the grid in
    // OpenKind are both added through a cast of the page's layout to that type. The invoice page
    // gets one for the same reason.
    new QVBoxLayout(d->dogPage);
    d->layout.pages->addTab(d->dogPage, QStringLiteral("Договір-пропозиція"));
    d->schetPage = new QWidget(d->layout.pages);
    d->schetPage->setObjectName(QStringLiteral("TSSchet"));
    new QVBoxLayout(d->schetPage);
    d->layout.pages->addTab(d->schetPage, QStringLiteral("Рахунок-пропозиція"));
    d->characteristics = new QWidget(d->layout.pages);
    d->characteristics->setObjectName(QStringLiteral("TSParams"));
    d->layout.pages->addTab(d->characteristics, QStringLiteral("П1-П5"));
    d->masterPage = new QWidget(d->layout.pages);
    d->masterPage->setObjectName(QStringLiteral("TSMasterDocInfo"));
    d->layout.pages->addTab(d->masterPage, QStringLiteral("Основа"));
    // Hands the widgets built here to the base form, which cannot reach them through this class's
    // private structure.
    CommonControls c;
    c.panelHeader = d->layout.panelHeader;
    c.pages = d->layout.pages;
    c.templateBox = d->layout.templateBox;
    c.save = d->layout.save;
    c.cancel = d->layout.cancel;
    c.help = d->layout.help;
    c.keyLabel = d->layout.keyLabel;
    c.masterPage = d->masterPage;
    SetCommonControls(c);

    // Creates the action in the member passed as slot and adds it to d->actions, the list
    // UpdateActions goes through. Every run ends with a refresh, because running an action can
    // change what the others test: after a new contract is confirmed, New must go off and Edit
    // must come on.
    const auto make = [this](QAction*& slot, const char* name, const char* caption, const char* hint,
                             std::function<bool()> enabled, std::function<void()> run) {
        slot = new QAction(QString::fromUtf8(caption), this);
        slot->setObjectName(QString::fromLatin1(name));
        if (hint) slot->setToolTip(QString::fromUtf8(hint));
        addAction(slot);
        core::SetActionUpdate(slot, std::move(enabled));
        core::SetActionExecute(slot, [this, run = std::move(run)] {
            run();
            UpdateActions();
        });
        d->actions << slot;
    };
    // Returns a test that is evaluated at each update, not now: while the constructor runs no
    // document is open and ProposalSet has nothing to give. The captured pointer is a string
    // literal, so it outlives the lambda.
    const auto has = [this](const char* table) {
        return [this, table] {
            data::MemDataSet* set = ProposalSet(QString::fromLatin1(table));
            return set && set->isActive() && !set->isEmpty();
        };
    };
    // Printing finds the document by its key in the database, and the proposals of a new offer get
    // there only when WriteKind runs, so a new offer cannot print them.
    const auto printable = [this, has](const char* table) {
        return [this, has, table] { return has(table)() && !IsNew() && TD1::HasPrintDialog(); };
    };
    // Enabled only while the offer has no contract proposal, which keeps it to one. The invoice
    // action further down tests its own table in the same way.
    make(NewOfferDogAction, "NewOfferDogAction", "Новий договір", "Створити новий договір пропозицію",
         [has] { return !has("DOG")(); }, [this] { NewProposal(QStringLiteral("DOG")); });
    make(EditOfferDogAction, "EditOfferDogAction", "Редагувати договір", nullptr, has("DOG"),
         [this] { EditProposal(QStringLiteral("DOG")); });
    make(PrintOfferDogAction, "PrintOfferDogAction", "Друк договору", nullptr, printable("DOG"),
         [this] { PrintProposal(QStringLiteral("DOG"), false); });
    make(PrintOfferDogZakazAction, "PrintOfferDogZakazAction", "Друк замовлення", nullptr, printable("DOG"),
         [this] { PrintProposal(QStringLiteral("DOG"), true); });
    make(NewOfferSchetAction, "NewOfferSchetAction", "Новий рахунок", "Створити новий рахунок-пропозицію",
         [has] { return !has("SCHET")(); }, [this] { NewProposal(QStringLiteral("SCHET")); });
    make(EditOfferSchetAction, "EditOfferSchetAction", "Редагувати рахунок", nullptr, has("SCHET"),
         [this] { EditProposal(QStringLiteral("SCHET")); });
    make(PrintOfferSchetAction, "PrintOfferSchetAction", "Друк рахунку", nullptr, printable("SCHET"),
         [this] { PrintProposal(QStringLiteral("SCHET"), false); });
    make(PrintOfferSchetZakazAction, "PrintOfferSchetZakazAction", "Друк замовлення", nullptr, printable("SCHET"),
         [this] { PrintProposal(QStringLiteral("SCHET"), true); });
    // Both halves of the reference are needed, since the key alone does not say which table it
    // belongs to. The table name is only tested for not being blank here; the methods that open or
    // find the document check which one it is.
    const auto hasResult = [this] {
        data::MemDataSet* h = Header();
        return h && h->isActive() && !h->isEmpty() && h->asInteger(QStringLiteral("OF_RESULT_ID")) != 0 &&
               !h->asString(QStringLiteral("OF_RESULT_TABLE")).trimmed().isEmpty();
    };
    make(OpenResultDocOfferAction, "OpenResultDocOfferAction", "Відкрити", nullptr, hasResult,
         [this] { OpenResultDocument(); });
    make(FindResultDocOfferAction, "FindResultDocOfferAction", "Показати", nullptr, hasResult,
         [this] { FindResultDocument(); });
    make(UpdateResultDocOfferAction, "UpdateResultDocOfferAction", "Обновити", nullptr, hasResult,
         [this] { RefreshResultText(); });
    for (QAction* a : {OpenResultDocOfferAction, FindResultDocOfferAction, UpdateResultDocOfferAction}) {
        auto* b = new QToolButton(result);
        b->setDefaultAction(a);
        resultLayout->addWidget(b);
    }
    d->dogMenu = new QMenu(this);
    d->dogMenu->setObjectName(QStringLiteral("DogPopupMenu"));
    d->dogMenu->addActions({NewOfferDogAction, EditOfferDogAction, PrintOfferDogAction, PrintOfferDogZakazAction});
    d->schetMenu = new QMenu(this);
    d->schetMenu->setObjectName(QStringLiteral("SchetPopupMenu"));
    d->schetMenu->addActions(
        {NewOfferSchetAction, EditOfferSchetAction, PrintOfferSchetAction, PrintOfferSchetZakazAction});
    // The button row is the only item in the page's layout for now. OpenKind later inserts the
    // grid at position 0, which puts it above the buttons.
    for (auto [pageWidget, first, second] :
         {std::tuple{d->dogPage, NewOfferDogAction, EditOfferDogAction},
          std::tuple{d->schetPage, NewOfferSchetAction, EditOfferSchetAction}}) {
        auto* row = new QHBoxLayout;
        for (QAction* a : {first, second}) {
            auto* b = new QToolButton(pageWidget);
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            row->addWidget(b);
        }
        row->addStretch();
        static_cast<QVBoxLayout*>(pageWidget->layout())->addLayout(row);
    }
    // The tests depend on the proposal datasets, so they are evaluated again just before a menu
    // appears.
    connect(d->dogMenu, &QMenu::aboutToShow, this, &TOfferForm::UpdateActions);
    connect(d->schetMenu, &QMenu::aboutToShow, this, &TOfferForm::UpdateActions);
}

// The order matters. The header connection goes first, so that no change during the teardown
// reaches HeaderChanged. The editors and panels follow while the session is still open, because
// the panels show its datasets, and only then is the document closed. Deleting a panel also takes
// it off this form's list of children, so Qt does not delete it again.
TOfferForm::~TOfferForm()
{
    QObject::disconnect(d->headerConnection);
    d->dogForm.reset();
    d->schetForm.reset();
    delete d->dogPanel;
    delete d->schetPanel;
    CloseDocument();
}

int TOfferForm::EditOffer(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TOfferForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

QList<TSalesDocForm::DetailSet> TOfferForm::DetailSets(int key) const
{
    // The positions are fixed: ProposalSet reads the contract as dataset 1 and the invoice as
    // dataset 2. The base form's sets come after them, so a new set must not be put in front of
    // these two without changing ProposalSet.
    QList<DetailSet> sets{
        DetailSet{offer::ProposalSql(QStringLiteral("DOG")), {QStringLiteral("OF_KEY_ID")}, {QString::number(key)}},
        DetailSet{offer::ProposalSql(QStringLiteral("SCHET")), {QStringLiteral("OF_KEY_ID")}, {QString::number(key)}}};
    return sets + TSalesDocForm::DetailSets(key);
}

data::MemDataSet* TOfferForm::ProposalSet(const QString& table) const
{
    // Null while no session is open; the action tests and the tab update count on that and check
    // for it.
    return Session() ? Session()->ClientDataSet(offerIsDog(table) ? 1 : 2) : nullptr;
}

TSalesDocForm* TOfferForm::ProposalForm(const QString& table) const
{
    return offerIsDog(table) ? d->dogForm.get() : d->schetForm.get();
}

TDocListGridForm* TOfferForm::ProposalPanel(const QString& table) const
{
    return offerIsDog(table) ? d->dogPanel : d->schetPanel;
}

// Connects the widgets to the opened header. The characteristics grid and the type and state
// actions are made only if they do not exist yet, while the two panels are built anew over the
// current datasets. The last three calls need all of this in place, since they read the proposal
// sets and refresh the actions.
void TOfferForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(d->typeEdit, "OF_TYPE");
    bind(d->stateEdit, "OF_STATE");
    bind(d->termEdit, "OF_TERM_DDATE");
    bind(d->notes, "OF_NOTES");
    bind(d->active, "OF_ACTIVE");
    bind(d->importance, "OF_IMPORTANCE");
    bind(d->resultText, "OF_RESULT_TEXT");
    LoadUserBox(*d->userBox);
    bind(d->userBox, "OF_MASTER_USER");
    OnClick(d->termEdit, [this] { D1->PickDateIntoField(*Header(), QStringLiteral("OF_TERM_DDATE")); });
    // A widget can hold only one layout, so the grid is added just once.
    if (!d->characteristics->layout()) AddCharacteristics(d->characteristics, new QGridLayout(d->characteristics), *this);
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    D1->AttachTypeComboTree(d->typeEdit, h, QStringLiteral("OF_TYPE"), QStringLiteral("OfferType"), period);
    D1->AttachTypeComboTree(d->stateEdit, h, QStringLiteral("OF_STATE"), QStringLiteral("OfferState"), period);
    if (!TypeActions.openType)
        TypeActions = CreateTypeStateActions(
            *this,
            {"OpenTypeOfferAction", "OpenStateOfferAction", "ClearMasterUserOfferAction", "Довідник типів пропозиції",
             "Довідник станів пропозиції", "OfferType", "OfferState", "Типи пропозиції", "Стани пропозиції"},
            d->typeButton, d->stateButton, d->clearUserButton);
    // Takes the panel pointer by reference, so that it drops the previous panel and stores the new
    // one in the same member. Columns come from the contract and invoice lists, which makes a
    // proposal look here as it does there.
    const auto setupPanel = [this](TDocListGridForm*& panel, QWidget* page, const QList<SalesListColumn>& columns,
                                   QMenu* menu, QAction* edit, const QString& table) {
        delete panel;
        panel = new TDocListGridForm(this);
        QStringList fields, captions;
        TIntArr widths;
        for (const SalesListColumn& c : columns) {
            fields << QString::fromLatin1(c.field);
            captions << QString::fromUtf8(c.caption);
            widths << c.width;
        }
        auto* host = new QWidget(page);
        // Position 0 and stretch 1 put the grid above the button row and give it all the spare
        // height.
        static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, host, 1);
        const QString p = offerPrefix(table);
        panel->SetupListGrid(host, fields, captions, widths, menu, ProposalSet(table), edit, nullptr, table,
                             p + QStringLiteral("KEY_ID"), p + QStringLiteral("ACTIVE"), false, QString(), true,
                             &Settings());
    };
    setupPanel(d->dogPanel, d->dogPage, TListDogForm::ContractColumns(), d->dogMenu, EditOfferDogAction,
               QStringLiteral("DOG"));
    setupPanel(d->schetPanel, d->schetPage, TListSchetForm::InvoiceColumns(), d->schetMenu, EditOfferSchetAction,
               QStringLiteral("SCHET"));
    // Connected after the fields are bound, so binding them does not set off HeaderChanged, which
    // could replace the stored responsible user.
    d->headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    UpdateProposalTabs();
    RefreshResultText();
    UpdateActions();
}

// The type, state and user actions are not in d->actions because CreateTypeStateActions makes them
// in OpenKind. Before that their pointers are null and are removed from the list here.
void TOfferForm::UpdateActions()
{
    core::UpdateActions(d->actions);
    QList<QAction*> own{TypeActions.openType, TypeActions.openState, TypeActions.clearMasterUser};
    own.removeAll(nullptr);
    core::UpdateActions(own);
}

void TOfferForm::HeaderChanged(const QString& field)
{
    if (field == QLatin1String("OF_F_ID")) {
        // Refreshed first because the next test reads isEnabled, which would otherwise still
        // reflect the previous counterparty. The call at the end covers what the executed action
        // has changed.
        UpdateActions();
        // The responsible user follows the counterparty.
        if (TypeActions.clearMasterUser && TypeActions.clearMasterUser->isEnabled())
            TD1::ExecuteAction(TypeActions.clearMasterUser);
    }
    UpdateActions();
}

// Fills the header of a new or copied offer with its starting type, state and user. The proposal
// rows and the total are cleared together, since the total has no meaning without the proposal it
// came from.
bool TOfferForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    EditRow(h);
    // An empty setting or 0 means no initial value and gives null, not key 0. A setting of 7
    // stores 7; text that is not a number stores 0, which is what toInt returns on failure.
    const auto initial = [&](const char* setting, const char* field) {
        const QString v = Settings().value(QString::fromUtf8(setting)).trimmed();
        h.setValue(QString::fromLatin1(field), v.isEmpty() || v == QLatin1String("0") ? QVariant() : QVariant(v.toInt()));
    };
    initial("Пропозиція: початковий тип", "OF_TYPE");
    initial("Пропозиція: початковий стан", "OF_STATE");
    h.setValue(QStringLiteral("OF_MASTER_USER"), Settings().value(QStringLiteral("U_KEY_ID")).toInt());
    // A copy proposes nothing of its own until a proposal is made in it.
    for (const QString& table : {QStringLiteral("DOG"), QStringLiteral("SCHET")})
        if (data::MemDataSet* set = ProposalSet(table)) set->emptyDataSet();
    // A copy would otherwise keep the total of the offer it was made from. TakeProposal sets it
    // again when a proposal is confirmed.
    h.setValue(QStringLiteral("OF_DOC_TOTAL"), QVariant());
    UpdateProposalTabs();
    return true;
}

QList<TSalesDocForm::Required> TOfferForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    // The number, date and counterparty controls belong to the shared header panel, so they are
    // found by object name. The result is null when there is no panel or no such control in it.
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("OF_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("OF_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("OF_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("OF_IMPORTANCE"), d->importance},
            {QStringLiteral("OF_SHABLON_ID"), d->layout.templateBox}};
}

// Makes a contract or invoice in its own editor, already marked as a proposal and tied to this
// offer's counterparty. Until the dialog is accepted nothing reaches the offer, and saving the
// proposal is left to WriteKind.
void TOfferForm::NewProposal(const QString& table)
{
    data::MemDataSet& h = *Header();
    const bool dog = offerIsDog(table);
    std::unique_ptr<TSalesDocForm>& slot = dog ? d->dogForm : d->schetForm;
    slot.reset();
    std::unique_ptr<TSalesDocForm> form;
    if (dog) form = std::make_unique<TDogForm>(this);
    else form = std::make_unique<TSchetForm>(this);
    form->OpenDocument(nullptr, 0, Settings());
    // Returning here leaves the slot empty, so a proposal that could not be initialised is neither
    // shown nor written.
    if (!form->InitNewDocument(false)) return;
    const QString p = offerPrefix(table);
    data::MemDataSet& ph = *form->Header();
    EditRow(ph);
    ph.setValue(p + QStringLiteral("IS_OFFER"), -1);
    ph.setValue(p + QStringLiteral("F_ID"), h.value(QStringLiteral("OF_F_ID")));
    // Links the proposal to the offer under the offer's present key. WriteKind replaces this row
    // with one holding the key the offer is actually saved under.
    if (data::MemDataSet* links = form->Links()) {
        links->append();
        links->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("OFFER"));
        links->setValue(QStringLiteral("TS_SLAVE_TABLE"), table);
        links->setValue(QStringLiteral("TS_MASTER_ID"), h.asInteger(QStringLiteral("OF_KEY_ID")));
        links->post();
    }
    EditRow(ph);
    // A proposal has no number of its own: it carries the caption of the offer table until
    // PrepareIssue gives it a real one.
    ph.setValue(p + QStringLiteral("NUMBER"), core::TableCaption(QStringLiteral("OFFER")));
    // Freezes the counterparty so that the proposal cannot differ from the offer in it. The name
    // is appended to the list already there, which keeps other frozen fields frozen.
    QString frozen = ph.asString(p + QStringLiteral("DIS_FIELDS"));
    TD2::AppendQuoted({p + QStringLiteral("F_ID")}, frozen);
    ph.setValue(p + QStringLiteral("DIS_FIELDS"), frozen);
    ph.post();
    ph.edit();
    // Stored before the dialog runs because TakeProposal looks the editor up through the slot, not
    // through a parameter.
    slot = std::move(form);
    if (core::execModal(*slot) == QDialog::Accepted) TakeProposal(table);
    else slot.reset();   // nothing of a cancelled proposal stays with the offer
}

// Opens the proposal of this kind, reusing the editor kept from an earlier confirmation if there
// is one. That editor holds changes not yet in the database, so loading the document again by its
// key would lose them.
void TOfferForm::EditProposal(const QString& table)
{
    data::MemDataSet* set = ProposalSet(table);
    if (!set || set->isEmpty()) return;
    const bool dog = offerIsDog(table);
    std::unique_ptr<TSalesDocForm>& slot = dog ? d->dogForm : d->schetForm;
    // Remembers whether this call made the editor, because cancelling differs. An editor opened
    // here is dropped, so WriteKind has nothing to write for it; one kept from before stays and
    // gets its earlier contents back.
    const bool opened = !slot;
    if (opened) {
        const int key = set->asInteger(offerPrefix(table) + QStringLiteral("KEY_ID"));
        if (dog) slot = std::make_unique<TDogForm>(this);
        else slot = std::make_unique<TSchetForm>(this);
        slot->OpenDocument(nullptr, key, Settings());
    }
    // What was confirmed before stays until the offer is saved or cancelled: Cancel takes
    // back only what this opening changed.
    data::SavePointSet before;
    // Dataset 0 and all the child sets are collected, hence the inclusive bound: with a ChildCount
    // of 3 the loop takes sets 0, 1, 2 and 3. Leaving one out would let its cancelled changes
    // reach the save.
    QList<data::MemDataSet*> sets;
    if (TClientDS* session = slot->Session())
        for (int i = 0; i <= session->ChildCount(); ++i) sets << session->ClientDataSet(i);
    // Has to be taken before the dialog runs, while the sets still hold the confirmed state.
    before.take(sets);
    if (core::execModal(*slot) == QDialog::Accepted) {
        TakeProposal(table);
        return;
    }
    // A stored proposal opened only now goes with its editor: it is as stored.
    if (opened) slot.reset();
    else before.restore();
    UpdateActions();
}

// Shows a confirmed proposal in the offer. The grid's dataset is emptied and given a single row
// copied from the editor's header, so confirming the same proposal again replaces its row instead
// of adding a second one.
void TOfferForm::TakeProposal(const QString& table)
{
    TSalesDocForm* form = ProposalForm(table);
    data::MemDataSet* set = ProposalSet(table);
    if (!form || !set) return;
    const QString p = offerPrefix(table);
    data::MemDataSet& ph = *form->Header();
    set->emptyDataSet();
    set->append();
    TD1::CopyRecordFields(ph, *set, {}, {});
    // The grid also shows the counterparty's and the responsible user's names, which the
    // proposal's own row does not hold: they are read as the offer's query joins them.
    auto names = D1->NewQuery();
    // The left join returns the counterparty even when no user matches; the user's columns are
    // then null.
    names->setSql(QStringLiteral("SELECT F.*, U.* FROM FIRM_VIEW F LEFT JOIN USERS U ON U.U_KEY_ID=:U WHERE F.F_KEY_ID=:F"));
    names->setParam(QStringLiteral("F"), ph.asInteger(p + QStringLiteral("F_ID")));
    // A header without a responsible user column asks for user 0.
    names->setParam(QStringLiteral("U"), ph.hasField(p + QStringLiteral("MASTER_USER"))
                                             ? ph.asInteger(p + QStringLiteral("MASTER_USER"))
                                             : 0);
    names->open();
    if (!names->isEmpty())
        for (int i = 0; i < names->fieldCount(); ++i) {
            const QString field = names->field(i).name();
            // Takes only the columns that the grid has and the proposal's header lacks, so a value
            // just copied from the editor is not overwritten by one from the query.
            if (set->hasField(field) && !ph.hasField(field)) set->setValue(field, names->field(i).asVariant());
        }
    names->close();
    set->post();
    data::MemDataSet& h = *Header();
    EditRow(h);
    // The offer's total is that of the proposal confirmed last, not a sum: a contract of 1500
    // gives 1500, and an invoice of 900 confirmed afterwards makes it 900. The offer list lets an
    // offer be issued only when this is above zero.
    h.setValue(QStringLiteral("OF_DOC_TOTAL"), FieldNumber(ph, p + QStringLiteral("TOTAL")));
    UpdateProposalTabs();
    UpdateActions();
}

// A tab is shown if its proposal exists or the other one does not. With neither, both are open for
// a choice; with only a contract, the invoice tab disappears, and the other way round; an offer
// that holds both shows both.
void TOfferForm::UpdateProposalTabs()
{
    const auto has = [this](const char* table) {
        data::MemDataSet* set = ProposalSet(QString::fromLatin1(table));
        return set && set->isActive() && !set->isEmpty();
    };
    const bool dog = has("DOG"), schet = has("SCHET");
    const int dogIndex = d->layout.pages->indexOf(d->dogPage);
    const int schetIndex = d->layout.pages->indexOf(d->schetPage);
    d->layout.pages->setTabVisible(dogIndex, dog || !schet);
    d->layout.pages->setTabVisible(schetIndex, schet || !dog);
}

// Describes the result document afresh and keeps the text in the offer. OpenKind calls this too,
// so a document changed since the last visit is described as it is now.
void TOfferForm::RefreshResultText()
{
    data::MemDataSet* h = Header();
    if (!h || h->isEmpty()) return;
    const int key = h->asInteger(QStringLiteral("OF_RESULT_ID"));
    const QString table = h->asString(QStringLiteral("OF_RESULT_TABLE")).trimmed();
    if (!key || table.isEmpty()) return;
    const QString text = offer::DescribeDocument(table, key);
    // An empty description leaves the stored text as it was, and an equal one returns before
    // EditRow, so merely opening an offer does not put its header into edit.
    if (text.isEmpty() || text == h->asString(QStringLiteral("OF_RESULT_TEXT"))) return;
    EditRow(*h);
    h->setValue(QStringLiteral("OF_RESULT_TEXT"), text);
}

// Opens the result in its own registered editor, without a list behind it. The action is enabled
// for any table name that is not blank, so a name other than the two known ones ends in a message
// here.
void TOfferForm::OpenResultDocument()
{
    data::MemDataSet& h = *Header();
    const QString table = h.asString(QStringLiteral("OF_RESULT_TABLE")).trimmed();
    const int key = h.asInteger(QStringLiteral("OF_RESULT_ID"));
    if (table == QLatin1String("DOG")) framework::OpenEditor(QStringLiteral("TDogForm"), nullptr, key, Settings());
    else if (table == QLatin1String("SCHET"))
        framework::OpenEditor(QStringLiteral("TSchetForm"), nullptr, key, Settings());
    else
        core::messageDlg(QStringLiteral("Таблиця '") + core::TableCaption(table) +
                             QStringLiteral("' не є коректною для результату пропозиції."),
                         core::MsgKind::Error, core::mbOK);
}

// Opens a temporary contract or invoice list as a dialog and places it on the result document. The
// table is checked first because every later choice of list, parameters and key field depends on
// it.
void TOfferForm::FindResultDocument()
{
    data::MemDataSet& h = *Header();
    const QString table = h.asString(QStringLiteral("OF_RESULT_TABLE")).trimmed();
    const int key = h.asInteger(QStringLiteral("OF_RESULT_ID"));
    const bool dog = table == QLatin1String("DOG");
    if (!dog && table != QLatin1String("SCHET")) {
        core::messageDlg(QStringLiteral("Таблиця '") + core::TableCaption(table) +
                             QStringLiteral("' не є коректною для результату пропозиції."),
                         core::MsgKind::Error, core::mbOK);
        return;
    }
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    // Names and values are matched by position, so an entry added to one list needs its partner at
    // the same place in the other. The period appears twice because both the list and its type
    // tree are limited by it.
    const QStringList names{QStringLiteral("M_PERIOD_ID"), dog ? QStringLiteral("D_DDATE") : QStringLiteral("S_DDATE"),
                            QStringLiteral("TP_PERIOD_ID"), QStringLiteral("TP_CATEGORY")};
    const QStringList values{period, QStringLiteral("30.12.1899"), period,
                             dog ? QStringLiteral("DogType") : QStringLiteral("SchetType")};
    std::unique_ptr<TSalesListForm> list;
    if (dog) list = std::make_unique<TListDogForm>(this);
    else list = std::make_unique<TListSchetForm>(this);
    list->OpenList(dog ? QStringLiteral("OFFERDOG") : QStringLiteral("OFFERSCHET"), core::TableCaption(table), names,
                   values, {}, {}, Settings());
    // Can only come after OpenList, since there are no rows to search before it.
    list->LocateRecord(dog ? QStringLiteral("D_KEY_ID") : QStringLiteral("S_KEY_ID"), key);
    list->resize(800, 600);
    core::execModal(*list);
}

// Prints either the proposal itself or the order for its goods. The choice sets the settings area,
// the SQL and the print kind together: an order uses the shared order settings for both tables,
// and the last name tells the contract's order from the invoice's.
void TOfferForm::PrintProposal(const QString& table, bool order)
{
    data::MemDataSet* set = ProposalSet(table);
    if (!set || set->isEmpty()) return;
    const bool dog = offerIsDog(table);
    const QString p = offerPrefix(table);
    const QString area = order ? QStringLiteral("Замовлення") : dog ? QStringLiteral("Договір") : QStringLiteral("Рахунок");
    QString name;
    // The number and the counterparty's name are read from the grid row. That is why TakeProposal
    // also fills in the joined names, which the proposal's own header lacks.
    TD2::MakeDocFileName(Settings().value(area + QStringLiteral(": зберігати до файлу")) == QLatin1String("-1"),
                         Settings().value(area + QStringLiteral(": префікс")), set->asString(p + QStringLiteral("NUMBER")),
                         set->asString(QStringLiteral("F_SNAME")), name);
    const QString sql = order ? (dog ? contract::OrderPrintSql() : invoice::OrderPrintSql())
                              : (dog ? contract::PrintSql() : invoice::PrintSql());
    D1->PrintDocument(order ? QStringLiteral("ZAKAZ") : table, sql, name, p + QStringLiteral("KEY_ID"),
                      set->asInteger(p + QStringLiteral("KEY_ID")), Settings(),
                      order ? (dog ? QStringLiteral("DOGZAKAZ") : QStringLiteral("SCHETZAKAZ")) : QString(), false, true);
}

// Does the offer's share of the save once its key is known, then writes the proposals under that
// key. An offer saved without its proposals having been opened writes none of them, and their
// stored rows stay as they are.
void TOfferForm::WriteKind(int key, bool isNew)
{
    data::MemDataSet& h = *Header();
    invoice::GiveFirmResponsibleUser(h.asInteger(QStringLiteral("OF_F_ID")), h.asInteger(QStringLiteral("OF_MASTER_USER")));
    // Only the first save of an offer moves its projects to the proposal state; later saves leave
    // the state alone. Links to other master tables are passed over.
    if (isNew && Links()) {
        data::MemDataSet& links = *Links();
        const int tableField = links.fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
        const int keyField = links.fieldIndex(QStringLiteral("TS_MASTER_ID"));
        for (int row = 0; row < links.recordCount(); ++row)
            if (links.value(row, tableField).toString().trimmed() == QLatin1String("PROEKT"))
                contract::SetProjectState(links.value(row, keyField).toInt(), QStringLiteral("Пропозиція"), Settings());
    }
    // Only the proposals the user confirmed have an editor here.
    for (const QString& table : {QStringLiteral("DOG"), QStringLiteral("SCHET")}) {
        TSalesDocForm* form = ProposalForm(table);
        if (!form) continue;
        if (data::MemDataSet* links = form->Links()) {
            // Emptied before the row is added, so the link made in NewProposal is replaced and the
            // proposal does not end up with two links, one of them under an outdated key.
            links->emptyDataSet();
            links->append();
            links->setValue(QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("OFFER"));
            links->setValue(QStringLiteral("TS_SLAVE_TABLE"), table);
            links->setValue(QStringLiteral("TS_MASTER_ID"), key);
            links->post();
        }
        data::MemDataSet& ph = *form->Header();
        EditRow(ph);
        // The offer's likelihood overrides whatever the proposal's editor held, so the two agree
        // after every save that writes the proposal.
        ph.setValue(offerPrefix(table) + QStringLiteral("IMPORTANCE"), h.value(QStringLiteral("OF_IMPORTANCE")));
        // Anything but a completed write raises an abort, which leaves this method at once. The
        // next proposal is then not written, and the offer's save cannot go on as if this one had
        // succeeded.
        if (form->WriteDocument(false) != WriteResult::Written) throw AbortError();
    }
}

void TOfferForm::ShownKind()
{
    UpdateProposalTabs();
    UpdateActions();
}

} // namespace sales
