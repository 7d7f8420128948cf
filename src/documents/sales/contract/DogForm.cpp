/*
 * Edits one contract on top of the shared sales document form, adding two planned payments, the
 * debt, rate corrections, stands and the bank statements made from the contract. The header row is
 * the shared state: controls are bound to it, recomputations write back into it, and UpdateTexts
 * copies the unbound amounts from it to the labels. CalcTotals drives the figures: the base totals
 * come first, then the first payment, the split of both payments and the debt. OpenKind must have
 * bound the controls and loaded the stands before changes of the header are listened to. The
 * arithmetic of payments and rates is in the contract rules, while this code decides when it runs
 * and which fields it reads and writes.
 */
#include "documents/sales/contract/DogForm.h"
#include "ui_DogForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/SalesText.h"
#include "documents/sales/common/UsualControls.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>

namespace sales {

namespace {
// Finds the statements through TBL_SLAVE, where the contract is the master and the statement the
// slave. Rows marked deleted are left out and the newest come first, with the key deciding between
// statements of one date.
const char kDogStatementsSql[] =
    "SELECT V.* FROM VYPISKA V  WHERE (V_KEY_ID IN (SELECT TS_SLAVE_ID FROM TBL_SLAVE TS WHERE "
    "TS.TS_MASTER_ID=:TS_MASTER_ID AND TS.TS_MASTER_TABLE=:TS_MASTER_TABLE AND TS.TS_SLAVE_TABLE='VYPISKA'))  AND "
    "(V_IS_DELETED=0)  ORDER BY V_DDATE DESC , V_KEY_ID DESC ";
// DetailSets fills only the master table and master key here, so the counters are picked by the
// contract they hang on and not by DN_KEY_ID.
const char kDogNumberingSql[] = "SELECT * FROM DOC_NUM WHERE (DN_KEY_ID=:DN_KEY_ID) or (DN_MASTER_TABLE=:DN_MASTER_TABLE "
                                "and DN_MASTER_ID=:DN_MASTER_ID)  ORDER BY DN_DOC_TABLE,DN_KEY_ID";
} // namespace

// What the form keeps besides its controls and the session's data sets.
struct TDogForm::Private {
    TDocListGridForm* statements = nullptr;
    QMenu* statementsMenu = nullptr;
    QList<QAction*> actions;
    // Kept so that the destructor can cut the header's change signal before the document is
    // closed.
    QMetaObject::Connection headerConnection;
    // Runs parallel to standKeys: the name at an index belongs to the key at the same index, so
    // both lists must be cleared and appended to together.
    QStringList standNames;
    QVariantList standKeys;
    // True while HeaderChanged carries out its own reaction to a new customer; changes reported
    // meanwhile are ignored.
    bool reacting = false;
};

// Sets up what needs no data: fixed lists, clicks, actions and the statements menu. Binding to the
// header waits for OpenKind, so the handlers made here must cope with a header that does not exist
// yet.
TDogForm::TDogForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("DOG")), parent), ui(std::make_unique<Ui::TDogForm>()),
      d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DogForm"));
    CommonControls c = UsualControls<CommonControls>(*ui);
    c.keyLabel = ui->DBText9;
    SetCommonControls(c);
    ui->PCParams->setCurrentIndex(0);
    ui->ImportanceCB->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30"),
                                QStringLiteral("40"), QStringLiteral("50"), QStringLiteral("60"), QStringLiteral("70"),
                                QStringLiteral("80"), QStringLiteral("90"), QStringLiteral("100")});
    // These lists hold long names. With this policy the width follows the 16 characters set below
    // and not the longest entry, which would otherwise stretch the form.
    for (QComboBox* box : {static_cast<QComboBox*>(ui->DogKindCB), static_cast<QComboBox*>(ui->StandCB),
                           static_cast<QComboBox*>(ui->MasterUserCB)}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    OnClick(ui->Date1DBEdit, [this] {
        if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("D_DATE1"));
    });
    OnClick(ui->Date2DBEdit, [this] {
        if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("D_DATE2"));
    });
    connect(ui->PercentsBtn, &QPushButton::clicked, this, &TDogForm::PercentsBtnClick);
    // The split is recomputed when the user leaves the field, not at each keystroke, because
    // CalcPaymentSums writes the rounded first payment back into the same field.
    connect(ui->Sum1DBE, &TDBEdit::Exited, this, [this] {
        CalcPaymentSums();
        UpdateTexts();
    });

    // One row of the action table below. The target points at the form's member that receives the
    // created action; a row without a button is reached by its action alone.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        QToolButton* button;
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    // Gives 0 when there is no open header row, so the conditions below that test for a value
    // above or other than 0 switch their actions off by themselves.
    const auto num = [this](const char* field) {
        data::MemDataSet* h = Header();
        return h && h->isActive() && !h->isEmpty() ? FieldNumber(*h, QString::fromLatin1(field)) : 0.0;
    };
    // A correction needs an amount still to be paid, and the undo needs all three rates. Without
    // D_KURS1 there would be nothing to restore.
    const Def defs[] = {
        {&KursKoregDebtAction, "KursKoregDebtAction", "Коригувати по боргу",
         "Скоригувати курс для оплати боргу по новому курсу", ui->KursKoregDebtBtn,
         [num] { return num("D_TOTAL_DEBT") > 0; }, [this] { CorrectRateByDebt(); }},
        {&KursKoregSum2Action, "KursKoregSum2Action", "Коригувати по другій сумі",
         "Скоригувати курс для оплати другої суми по новому курсу", ui->KursKoregSum2Btn,
         [num] { return num("D_SUM2") > 0; }, [this] { CorrectRateBySum2(); }},
        {&KursKoregRevertAction, "KursKoregRevertAction", "Відмінити коригування", "Відмінити попереднє коригування",
         ui->KursKoregRevertBtn,
         [num] { return num("D_KURS") != 0 && num("D_KURS1") != 0 && num("D_KURS2") != 0; },
         [this] { RevertRateCorrection(); }},
        {&VypiskaEditAction, "VypiskaEditAction", "Редагувати", "Редагувати виписку", nullptr,
         [this] {
             // Exactly one selected row is required because EditStatement opens the current
             // statement alone. The editor must also be registered and the user must hold the edit
             // right for VYPISKA.
             data::MemDataSet* s = Statements();
             return s && s->isActive() && !s->isEmpty() && d->statements && d->statements->SelectedCount() == 1 &&
                    framework::HasEditor(QStringLiteral("TVypiskaForm")) &&
                    D1->CheckActionRight(QStringLiteral("VYPISKA"), 1, core::akEdit);
         },
         [this] { EditStatement(); }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // The run function is copied into the handler because the table is local to the
        // constructor and is gone when the action fires. The states are refreshed afterwards,
        // since a correction or its undo changes what is possible next.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        // The button takes its caption, hint and enabled state from the action, so updating the
        // action is enough.
        if (def.button) def.button->setDefaultAction(action);
        *def.target = action;
        d->actions << action;
    }
    TypeActions = CreateTypeStateActions(*this,
                                         {"OpenTypeDogAction", "OpenStateDogAction", "ClearMasterUserDogAction",
                                          "Довідник типів договору", "Довідник станів договору", "DogType",
                                          "DogState", "Типи договору", "Стани договору"},
                                         ui->OpenTypeBtn, ui->OpenStateBtn, ui->ClearMasterUserBtn);
    // These actions are created elsewhere but join the same list, so one UpdateActions call
    // refreshes them too.
    d->actions << TypeActions.openType << TypeActions.openState << TypeActions.clearMasterUser;
    d->statementsMenu = new QMenu(this);
    d->statementsMenu->setObjectName(QStringLiteral("VypiskaPopupMenu"));
    d->statementsMenu->addAction(VypiskaEditAction);
    // The selection in the statements grid may have changed since the last refresh, so the edit
    // item is checked again just before the menu appears.
    connect(d->statementsMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

TDogForm::~TDogForm()
{
    // The order matters. The header signal is cut first so that closing cannot call HeaderChanged
    // on a form being destroyed; then the statements panel goes, because it shows a data set of
    // the session; the document is closed last.
    QObject::disconnect(d->headerConnection);
    delete d->statements;
    d->statements = nullptr;
    CloseDocument();
}

TDocListGridForm* TDogForm::StatementsPanel() const { return d->statements; }
// The session numbers its data sets with the header at 0, so a detail set at list position n is
// data set n + 1. The statements at position 1 are data set 2, and the counters at position 3 are
// data set 4. Changing the order in DetailSets means changing these numbers and the one in
// EditStatement.
data::MemDataSet* TDogForm::Statements() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
data::MemDataSet* TDogForm::Numbering() const { return Session() ? Session()->ClientDataSet(4) : nullptr; }
QStringList TDogForm::StandNames() const { return d->standNames; }
void TDogForm::UpdateActions() { core::UpdateActions(d->actions); }

// Opens the contract and runs the form modally. The form lives on the stack, so its destructor
// closes the document as soon as the dialog's result is returned.
int TDogForm::EditDog(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TDogForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

QList<TSalesDocForm::DetailSet> TDogForm::DetailSets(int key) const
{
    // The base list is goods lines and links; the statements are put between them and the counters
    // added at the end. Statements() and Numbering() rely on these positions.
    QList<DetailSet> sets = TSalesDocForm::DetailSets(key);
    // Goods lines, the statements made from the contract, the links, the counters of the
    // contract's subordinates: the last two are shown, never written here.
    sets.insert(1, DetailSet{QString::fromLatin1(kDogStatementsSql),
                             {QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_MASTER_TABLE")},
                             {QString::number(key), QStringLiteral("DOG")}});
    sets << DetailSet{QString::fromLatin1(kDogNumberingSql),
                      {QStringLiteral("DN_MASTER_TABLE"), QStringLiteral("DN_MASTER_ID")},
                      {QStringLiteral("DOG"), QString::number(key)}};
    return sets;
}

// Binds the form's own controls to the opened header and fills their lists. The change signals are
// connected last, so the binding itself does not set off HeaderChanged; the texts and actions are
// then brought up to date once by hand.
void TDogForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(ui->KursDBE, "D_KURS");
    bind(ui->Kurs1DBE, "D_KURS1");
    bind(ui->Kurs2DBE, "D_KURS2");
    bind(ui->Sum1DBE, "D_SUM1");
    bind(ui->Sum2DBE, "D_SUM2");
    bind(ui->Date1DBEdit, "D_DATE1");
    bind(ui->Date2DBEdit, "D_DATE2");
    // The second payment is the rest of the full sum (which the form's shape shows, never
    // typed) and the rates of a correction are what the correction set: shown, never typed
    // (a typed value would be lost to the next recomputation or taken back by the undo).
    // The payment dates are picked with a click.
    for (TDBEdit* shown : {ui->Sum2DBE, ui->Kurs1DBE, ui->Kurs2DBE, ui->Date1DBEdit, ui->Date2DBEdit})
        shown->SetAlwaysReadOnly(true);
    bind(ui->NotesDBMemo, "D_NOTES");
    bind(ui->ActiveCB, "D_ACTIVE");
    bind(ui->SvcAlertDogCB, "D_SVC_ALERT_ACTIVE");
    bind(ui->ImportanceCB, "D_IMPORTANCE");
    bind(ui->TypeDBEdit, "D_TYPE");
    bind(ui->StateDBEdit, "D_STATE");
    // The five parameters follow one naming pattern: index 0 pairs the value D_P1 with its caption
    // D_P1_NAME, index 4 pairs D_P5 with D_P5_NAME. Both lists must keep the same order.
    const QList<TDBComboBox*> params{ui->P1_CB, ui->P2_CB, ui->P3_CB, ui->P4_CB, ui->P5_CB};
    const QList<TDBEdit*> names{ui->P1N_DBE, ui->P2N_DBE, ui->P3N_DBE, ui->P4N_DBE, ui->P5N_DBE};
    for (int i = 0; i < 5; ++i) {
        params[i]->SetDataField(QStringLiteral("D_P%1").arg(i + 1));
        params[i]->SetDataSource(h);
        names[i]->SetDataField(QStringLiteral("D_P%1_NAME").arg(i + 1));
        names[i]->SetDataSource(h);
        // The captions of the parameters are shown beside them, not edited here.
        names[i]->SetAlwaysReadOnly(true);
    }
    LoadResponsibleUsers(*ui->MasterUserCB);
    bind(ui->MasterUserCB, "D_MASTER_USER");
    {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID "
                                 "ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"));
        q->setParam(QStringLiteral("DK_GRP"), 1);
        // A comparison with NULL matches no row in SQL, so the key half of the condition drops out
        // and the list holds group 1 alone.
        q->setParamNull(QStringLiteral("DK_KEY_ID"));
        q->open();
        QStringList kinds;
        QVariantList keys;
        // An entry reads "short | long", or just the short name when the long one is blank. The
        // keys are gathered in the same pass, so each stays at the index of its text.
        for (; !q->eof(); q->next()) {
            const QString lname = q->field(QStringLiteral("DK_LNAME")).asString().trimmed();
            kinds << q->field(QStringLiteral("DK_SNAME")).asString().trimmed() +
                         (lname.isEmpty() ? QString() : QStringLiteral(" | ") + lname);
            keys << q->field(QStringLiteral("DK_KEY_ID")).asVariant();
        }
        ui->DogKindCB->SetListItems(kinds, keys);
        bind(ui->DogKindCB, "D_DOG_KIND_ID");
    }
    // Runs before the binding below, so the list already holds the contract's own stand when the
    // field is attached.
    LoadStands();
    bind(ui->StandCB, "D_STAND_ID");
    // The statements made from the contract.
    d->statements = new TDocListGridForm(this);
    d->statements->SetupListGrid(ui->VypiskaGB,
                                 {QStringLiteral("V_DDATE"), QStringLiteral("V_NUMBER"), QStringLiteral("V_TOTAL"),
                                  QStringLiteral("V_KURS"), QStringLiteral("V_KURS_TEXT")},
                                 {QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Сума"),
                                  QStringLiteral("Курс"), QStringLiteral("Джерело курсу")},
                                 {60, 60, 70, 50, 90}, d->statementsMenu, Statements(), VypiskaEditAction, nullptr,
                                 QStringLiteral("VYPISKA"), QStringLiteral("V_KEY_ID"), QStringLiteral("V_ACTIVE"), true,
                                 QStringLiteral("Перелік виписок договору"), true, &Settings());
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    D1->AttachTypeComboTree(ui->TypeDBEdit, h, QStringLiteral("D_TYPE"), QStringLiteral("DogType"), period);
    D1->AttachTypeComboTree(ui->StateDBEdit, h, QStringLiteral("D_STATE"), QStringLiteral("DogState"), period);
    d->headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateTexts(); });
    UpdateTexts();
    UpdateActions();
}

// Fills the stand list from the contract's project or, without one, from its counterparty. With
// neither, no query is run and just the contract's own stand, if it has one, is listed. Called on
// opening, on a change of customer and for a new contract.
void TDogForm::LoadStands()
{
    data::MemDataSet* h = Header();
    if (!h) return;
    int project = 0;
    if (data::MemDataSet* links = Links(); links && links->isActive()) {
        const int t = links->fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
        const int k = links->fieldIndex(QStringLiteral("TS_MASTER_ID"));
        // Stops at the first link to a project with a key other than 0; further projects do not
        // add stands.
        for (int r = 0; r < links->recordCount() && !project; ++r)
            if (links->value(r, t).toString().trimmed() == QLatin1String("PROEKT")) project = links->value(r, k).toInt();
    }
    const int firm = h->isEmpty() ? 0 : h->asInteger(QStringLiteral("D_F_ID"));
    d->standNames.clear();
    d->standKeys.clear();
    if (project || firm) {
        auto q = D1->NewQuery();
        q->setSql(contract::StandsSql());
        // Just one of the two keys is given and the project wins. With project 7 and counterparty
        // 12 the query gets PK_KEY_ID 7 and a null F_KEY_ID; with counterparty 12 alone it is the
        // other way round.
        if (project) q->setParam(QStringLiteral("PK_KEY_ID"), project);
        else q->setParamNull(QStringLiteral("PK_KEY_ID"));
        if (!project && firm) q->setParam(QStringLiteral("F_KEY_ID"), firm);
        else q->setParamNull(QStringLiteral("F_KEY_ID"));
        q->open();
        for (; !q->eof(); q->next()) {
            d->standNames << q->field(1).asString().trimmed();
            d->standKeys << q->field(0).asVariant();
        }
    }
    // The contract's own stand stays shown and kept even when the list no longer holds it:
    // opening a contract changes nothing by itself.
    const int own = h->isEmpty() ? 0 : h->asInteger(QStringLiteral("D_STAND_ID"));
    // Whether two variants are equal can depend on the types they hold, so a miss is checked again
    // by comparing whole numbers. Otherwise the contract's stand could be listed twice.
    if (own && !d->standKeys.contains(QVariant(own))) {
        bool found = false;
        for (const QVariant& k : std::as_const(d->standKeys)) found = found || k.toInt() == own;
        if (!found) {
            d->standNames << D1->LookupField(QStringLiteral("STAND"), {QStringLiteral("SC_KEY_ID")}, {own},
                                             QStringLiteral("SC_SNAME"), false)
                                 .trimmed();
            d->standKeys << own;
        }
    }
    ui->StandCB->SetListTable(QStringLiteral("STAND"));
    ui->StandCB->SetListItems(d->standNames, d->standKeys);
}

// Runs on each change of a header field. A new customer also brings new stands and a new
// responsible user; any other field refreshes just the texts and actions.
void TDogForm::HeaderChanged(const QString& field)
{
    // The reaction to a new customer may itself write header fields, which come back here through
    // the same signal. They are skipped, and one refresh at the end of the outer call covers them.
    if (d->reacting) return;
    const QString f = field.toUpper();
    if (f == QLatin1String("D_F_ID")) {
        d->reacting = true;
        // Another customer: a filled responsible user becomes the new customer's.
        TD1::ExecuteAction(TypeActions.clearMasterUser);
        LoadStands();
        d->reacting = false;
    }
    UpdateTexts();
    UpdateActions();
}

// Copies the computed amounts, which are not bound to the header, into their labels and sets the
// warning colours. It writes nothing to the header, so HeaderChanged can call it without setting
// off another change.
void TDogForm::UpdateTexts()
{
    data::MemDataSet* h = Header();
    const bool has = h && h->isActive() && !h->isEmpty();
    const auto money = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(money("D_TOTAL_NET"));
    ui->VatDBText->setText(money("D_VAT"));
    ui->NrDBText->setText(money("D_NR"));
    ui->Sum1NetDBText->setText(money("D_SUM1_NET"));
    ui->Sum1VatDBText->setText(money("D_SUM1_VAT"));
    ui->Sum1NrDBText->setText(money("D_SUM1_NR"));
    ui->Sum2NetDBText->setText(money("D_SUM2_NET"));
    ui->Sum2VatDBText->setText(money("D_SUM2_VAT"));
    ui->Sum2NrDBText->setText(money("D_SUM2_NR"));
    ui->PaidDBText->setText(money("D_TOTAL_PAID"));
    ui->DebtDBText->setText(money("D_TOTAL_DEBT"));
    // A prepayment above the full sum turns both payments red.
    const bool wrong = has && FieldNumber(*h, QStringLiteral("D_SUM2")) < 0;
    const QString red = QStringLiteral("background-color: red; color: palette(window);");
    ui->Sum1DBE->setStyleSheet(wrong ? red : QString());
    // The second payment returns to the button colour and not to an empty style, since the field
    // is read-only and should look so.
    ui->Sum2DBE->setStyleSheet(wrong ? red : QStringLiteral("background-color: palette(button);"));
    // The panel with the two correction rates appears once either is set and goes away after the
    // undo, which empties both.
    ui->Kurs12Panel->setVisible(has && (FieldNumber(*h, QStringLiteral("D_KURS1")) != 0 ||
                                        FieldNumber(*h, QStringLiteral("D_KURS2")) != 0));
}

// Extends the base totals with the contract's payments and debt. The order is fixed: each step
// reads header fields that the step before has written.
double TDogForm::CalcTotals()
{
    data::MemDataSet* h = Header();
    const bool has = h && h->isActive() && !h->isEmpty();
    // Must be read before the base call, after which D_TOTAL holds the new sum. Without the former
    // sum nobody could tell whether the first payment was the whole amount or a part split off by
    // the user.
    const double oldTotal = has ? FieldNumber(*h, QStringLiteral("D_TOTAL")) : 0;
    const double total = TSalesDocForm::CalcTotals();
    // What the editor fills in must pass its own save: the first payment carries the whole
    // sum until the user splits it, never leaving it all to the second one.
    if (has) {
        const QVariant sum1 = h->value(QStringLiteral("D_SUM1"));
        // With a sum going from 1000 to 1200, a first payment of 1000 becomes 1200, while one of
        // 300 stays 300 and the second payment takes the remaining 900.
        const double first = contract::FirstPaymentAfterTotal(sum1, oldTotal, FieldNumber(*h, QStringLiteral("D_TOTAL")));
        // An unchanged payment is not written again. An empty one is tested apart because it
        // converts to 0 and would pass for equal when the new value is 0.
        if (sum1.isNull() || sum1.toDouble() != first) {
            EditRow(*h);
            h->setValue(QStringLiteral("D_SUM1"), first);
        }
    }
    CalcPaymentSums();
    CalcDebt();
    UpdateTexts();
    return total;
}

// Splits the header's total, VAT and profit tax over the two payments and writes all eight fields.
// For a total of 1200 with VAT 200, no profit tax and a first payment of 300, the first bears a
// quarter of the tax: VAT 50 and net 250. The second is 900 with VAT 150 and net 750. D_SUM1 is
// written back too, because it is rounded on the way.
void TDogForm::CalcPaymentSums()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    const contract::PaymentPlan plan =
        contract::CalcPaymentSums(FieldNumber(*h, QStringLiteral("D_TOTAL")), FieldNumber(*h, QStringLiteral("D_SUM1")),
                                  FieldNumber(*h, QStringLiteral("D_VAT")), FieldNumber(*h, QStringLiteral("D_NR")),
                                  contract::PaymentPrecisionOf(Settings()));
    EditRow(*h);
    h->setValue(QStringLiteral("D_SUM1"), plan.first.sum);
    h->setValue(QStringLiteral("D_SUM1_NET"), plan.first.net);
    h->setValue(QStringLiteral("D_SUM1_VAT"), plan.first.vat);
    h->setValue(QStringLiteral("D_SUM1_NR"), plan.first.nr);
    h->setValue(QStringLiteral("D_SUM2"), plan.second.sum);
    h->setValue(QStringLiteral("D_SUM2_NET"), plan.second.net);
    h->setValue(QStringLiteral("D_SUM2_VAT"), plan.second.vat);
    h->setValue(QStringLiteral("D_SUM2_NR"), plan.second.nr);
}

// The debt is what remains of the full sum after the paid amount: 1200 less 500 paid gives 700.
// Overpayment gives a negative debt, which switches the correction by debt off.
void TDogForm::CalcDebt()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty()) return;
    EditRow(*h);
    h->setValue(QStringLiteral("D_TOTAL_DEBT"),
                FieldNumber(*h, QStringLiteral("D_TOTAL")) - FieldNumber(*h, QStringLiteral("D_TOTAL_PAID")));
}

// Turns a typed percentage into the first payment; 25 of a total of 1200 gives 300. A cancelled
// question or a refused text returns before anything is written. The debt is not recomputed, since
// neither the total nor the paid amount changes.
void TDogForm::PercentsBtnClick()
{
    data::MemDataSet* h = Header();
    if (!h) return;
    QString text = QStringLiteral("100");
    if (!core::queryDlg(QStringLiteral("Запит"), QStringLiteral("Введіть суму передоплати у відсотках"), text)) return;
    double sum1 = 0;
    if (!contract::PrepaymentFromPercent(FieldNumber(*h, QStringLiteral("D_TOTAL")), text, sum1)) return;
    EditRow(*h);
    h->setValue(QStringLiteral("D_SUM1"), sum1);
    CalcPaymentSums();
    UpdateTexts();
    UpdateActions();
}

// Common part of both corrections: the amount in paidField keeps the old rate and the amount in
// debtField takes the new one. The former rate and the rate used are stored beside the result, so
// that the correction can be shown and undone.
void TDogForm::CorrectRate(const QString& paidField, const QString& debtField)
{
    data::MemDataSet* h = Header();
    if (!h || h->isEmpty()) return;
    EditRow(*h);
    const double old = FieldNumber(*h, QStringLiteral("D_KURS"));
    QString goods = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")},
                                    {h->asInteger(QStringLiteral("D_MF_ID"))}, QStringLiteral("M_TOVAR_CURRENCY"), false)
                        .trimmed();
    QString account = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                      {h->asInteger(QStringLiteral("D_MF_ACC_ID"))}, QStringLiteral("MFB_CURRENCY"),
                                      false)
                          .trimmed();
    // A missing currency is taken from the other side, so that the rate is asked for a complete
    // pair whenever at least one is known.
    if (account.isEmpty()) account = goods;
    if (goods.isEmpty()) goods = account;
    // Goes in as the proposed rate and comes back as the one the question ended with, which is why
    // it is stored in D_KURS2 only after the call.
    double rate = TD2::GetCurrencyRate(goods, account, QDate::currentDate(), Settings());
    const double result =
        contract::CorrectRateForDebt(rate, old, FieldNumber(*h, debtField), FieldNumber(*h, paidField));
    // Cancelling returns the old rate, as does a contract with neither debt nor payment. Leaving
    // here keeps the rates of an earlier correction, so that one can still be undone.
    if (result == old) return;
    EditRow(*h);
    // Holds one step back only. After corrections from 40 to 41 and then to 42 this field contains
    // 41, so the undo returns to 41 and the 40 is gone.
    h->setValue(QStringLiteral("D_KURS1"), old);
    h->setValue(QStringLiteral("D_KURS2"), rate);
    h->setValue(QStringLiteral("D_KURS"), result);
    UpdateTexts();
}

void TDogForm::CorrectRateByDebt() { CorrectRate(QStringLiteral("D_TOTAL_PAID"), QStringLiteral("D_TOTAL_DEBT")); }
// Here the planned first payment counts as paid, whatever has really come in; the correction by
// debt uses the real paid amount instead.
void TDogForm::CorrectRateBySum2() { CorrectRate(QStringLiteral("D_SUM1"), QStringLiteral("D_SUM2")); }

// Puts the former rate back and empties both correction fields, which disables the undo and hides
// the rates panel. D_KURS1 must be copied before it is cleared.
void TDogForm::RevertRateCorrection()
{
    data::MemDataSet* h = Header();
    if (!h || h->isEmpty()) return;
    EditRow(*h);
    h->setValue(QStringLiteral("D_KURS"), h->value(QStringLiteral("D_KURS1")));
    h->setValue(QStringLiteral("D_KURS1"), QVariant());
    h->setValue(QStringLiteral("D_KURS2"), QVariant());
    UpdateTexts();
}

void TDogForm::EditStatement()
{
    data::MemDataSet* s = Statements();
    if (!s || s->isEmpty()) return;
    framework::OpenEditor(QStringLiteral("TVypiskaForm"), nullptr, s->asInteger(QStringLiteral("V_KEY_ID")), Settings());
    // Only the statements are read again: the contract keeps what the user has typed.
    if (db::Query* q = Session()->TableQuery(2)) {
        D1->ReadTransaction().commitRetaining();
        q->close();
        q->open();
        s->loadRowsFromQuery(*q);
    }
    if (d->statements) d->statements->DataSetChanged();
}

void TDogForm::EditGoodsOrder()
{
    if (GoodsPanel()) GoodsPanel()->EditOrder();
}

// Fills a new contract with payment dates, rate, type, state and stand. The own firm and its
// account must already be in the header, because the rate's currencies are looked up by them.
// False means that no rate was found and the contract is not to be created.
bool TDogForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    const core::SettingsList& s = Settings();
    EditRow(h);
    const QDate today = QDate::currentDate();
    const auto due = [&](const char* use, const char* days, const char* date, int defaultDays) {
        // The fixed date is used only if the switch is present and turned off; a missing switch
        // counts as on. Then the date is today plus the set number of days: with 10 days and today
        // the 1st, the payment falls on the 11th.
        if (s.contains(QString::fromUtf8(use)) && !s.isTrue(QString::fromUtf8(use)))
            return SettingDate(s, QString::fromUtf8(date), today.addDays(defaultDays));
        return today.addDays(SettingWholeNumber(s, QString::fromUtf8(days), defaultDays));
    };
    h.setValue(QStringLiteral("D_DATE1"),
               QDateTime(due("Договір: використовувати \"днів до суми 1\"", "Договір: днів до суми 1",
                             "Договір: дата для суми 1", 10),
                         QTime(0, 0)));
    h.setValue(QStringLiteral("D_DATE2"),
               QDateTime(due("Договір: використовувати \"днів до суми 2\"", "Договір: днів до суми 2",
                             "Договір: дата для суми 2", 60),
                         QTime(0, 0)));
    QString goodsCurrency = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")},
                                            {h.asInteger(QStringLiteral("D_MF_ID"))},
                                            QStringLiteral("M_TOVAR_CURRENCY"), false)
                                .trimmed();
    QString accountCurrency = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                              {h.asInteger(QStringLiteral("D_MF_ACC_ID"))},
                                              QStringLiteral("MFB_CURRENCY"), false)
                                  .trimmed();
    // The same mutual fallback as in CorrectRate, so a contract starts with the currency pair that
    // later corrections will use.
    if (accountCurrency.isEmpty()) accountCurrency = goodsCurrency;
    if (goodsCurrency.isEmpty()) goodsCurrency = accountCurrency;
    const double rate = TD2::GetCurrencyRate(goodsCurrency, accountCurrency, today, s);
    if (rate <= 0) {
        // Every later rate of the contract divides by it: no contract without one.
        core::messageDlg(QStringLiteral("Не задано курс ") + goodsCurrency + QLatin1Char('/') + accountCurrency +
                             QStringLiteral(" на ") + today.toString(QStringLiteral("dd.MM.yyyy")) +
                             QStringLiteral(". Договір не створено."),
                         core::MsgKind::Warning, core::mbOK);
        return false;
    }
    EditRow(h);
    h.setValue(QStringLiteral("D_KURS"), rate);
    // Empty correction rates mean that nothing has been corrected yet: the undo stays off and the
    // rates panel hidden.
    h.setValue(QStringLiteral("D_KURS1"), QVariant());
    h.setValue(QStringLiteral("D_KURS2"), QVariant());
    h.setValue(QStringLiteral("D_SVC_ALERT_ACTIVE"), -1);
    // 0 marks an ordinary contract, for which WrittenByOwner is false. A contract held by an offer
    // carries another value.
    h.setValue(QStringLiteral("D_IS_OFFER"), 0);
    // An empty setting or "0" leaves the field NULL, so that the contract does not point at a type
    // or state with key 0.
    const auto initial = [&](const char* setting, const char* field) {
        const QString v = s.value(QString::fromUtf8(setting)).trimmed();
        h.setValue(QString::fromLatin1(field), v.isEmpty() || v == QLatin1String("0") ? QVariant() : QVariant(v.toInt()));
    };
    initial("Договір: початковий тип", "D_TYPE");
    initial("Договір: початковий стан", "D_STATE");
    h.setValue(QStringLiteral("D_MASTER_USER"), s.value(QStringLiteral("U_KEY_ID")).toInt());
    h.setValue(QStringLiteral("D_IMPORTANCE"), 100);
    // A new contract of a counterparty or project with a single stand takes it.
    LoadStands();
    // A stand is proposed only when there is no choice to make, and one already set is not
    // replaced.
    if (d->standKeys.size() == 1 && h.asInteger(QStringLiteral("D_STAND_ID")) == 0)
        h.setValue(QStringLiteral("D_STAND_ID"), d->standKeys.first());
    UpdateTexts();
    return true;
}

// Pairs each column that must be filled with the control where the user can fill it. Number, date
// and customer sit on the header panel and are found by object name, so renaming one there leaves
// its entry here without a control.
QList<TSalesDocForm::Required> TDogForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("D_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("D_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("D_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("D_DATE1"), ui->Date1DBEdit},
            {QStringLiteral("D_SHABLON_ID"), ui->ShablonDBLookupComboBox}};
}

bool TDogForm::ValidateKind()
{
    data::MemDataSet& h = *Header();
    // Recomputed first, so that the checks see payments that match the current goods lines and not
    // figures from an earlier edit.
    CalcTotals();
    const double sum1 = FieldNumber(h, QStringLiteral("D_SUM1"));
    const double sum2 = FieldNumber(h, QStringLiteral("D_SUM2"));
    if (sum2 < 0) {
        core::messageDlg(QStringLiteral("\"Сума 2\" має невірне значення!"), core::MsgKind::Confirmation, core::mbOK);
        ui->Sum2DBE->setFocus();
        return false;
    }
    // A first payment of 0 passes only when nothing is left for the second either, as with a full
    // sum of 0.
    if (sum1 == 0 && sum2 > 0) {
        core::messageDlg(QStringLiteral("\"Сума 1\" повинна мати значення!"), core::MsgKind::Confirmation, core::mbOK);
        ui->Sum1DBE->setFocus();
        return false;
    }
    return true;
}

// Writes what a saved contract changes elsewhere. The counterparty's responsible user is handed on
// at each save, the project's state only when the contract is new, so that later edits do not set
// the project back.
void TDogForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(key)
    data::MemDataSet& h = *Header();
    invoice::GiveFirmResponsibleUser(h.asInteger(QStringLiteral("D_F_ID")), h.asInteger(QStringLiteral("D_MASTER_USER")));
    if (!isNew || !Links()) return;
    data::MemDataSet& links = *Links();
    const int tableField = links.fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
    const int keyField = links.fieldIndex(QStringLiteral("TS_MASTER_ID"));
    // Each linked project is updated, unlike in LoadStands, where the first one is enough.
    for (int row = 0; row < links.recordCount(); ++row)
        if (links.value(row, tableField).toString().trimmed() == QLatin1String("PROEKT"))
            contract::SetProjectState(links.value(row, keyField).toInt(), QStringLiteral("Договір"), Settings());
}

// Adds one condition to the base rule: a contract whose D_IS_OFFER is -1 gets no journal.
bool TDogForm::JournalAllowed() const
{
    return TSalesDocForm::JournalAllowed() && Header()->asInteger(QStringLiteral("D_IS_OFFER")) != -1;
}

bool TDogForm::WrittenByOwner() const
{
    // A proposal contract is written by the offer that holds it.
    return Header()->asInteger(QStringLiteral("D_IS_OFFER")) != 0;
}

// The labels and action states are not bound to the header, so they are refreshed by hand when the
// document is shown.
void TDogForm::ShownKind()
{
    UpdateTexts();
    UpdateActions();
}

} // namespace sales
