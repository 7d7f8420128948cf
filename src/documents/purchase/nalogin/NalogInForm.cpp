/*
 * Edits one NALOGIN document, either an ordinary invoice or an adjustment of one. OpenKind fills
 * the lookup boxes, ties the controls to the header and listens to the header and link datasets.
 * After that HeaderChanged fills in the fields that depend on another, and a link to a SCHETIN
 * document can supply the contract data. InitAdjustment turns an invoice already loaded into a new
 * adjustment in memory, so the document must be opened first. The reacting flag, shared by these
 * paths, keeps the form's own writes from setting off further ones.
 */
#include "documents/purchase/nalogin/NalogInForm.h"
#include "ui_NalogInForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/nalogin/NalogInRules.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDateTime>
#include <QHash>

namespace purchase {

namespace {

// One DOC_KIND row with its texts trimmed, kept so that HeaderChanged can write a name or code
// without asking the database again.
struct NalogInKind {
    QString sname;
    QString lname;
    QString code;
};

// Read in two places: OpenKind offers its lines as choices, and InitKind takes it as the default
// when it is a single line.
const char kNalogInTermsSetting[] = "Податкова: форма оплати";

} // namespace

struct TNalogInForm::Private {
    bool adjustment = false;
    // True while the form itself writes to the header; HeaderChanged then returns at once.
    bool reacting = false;
    // One map serves all three boxes, since their keys come from the same table and cannot
    // collide.
    QHash<int, NalogInKind> kinds;
    // Kept so the destructor can cut these four before it closes the document.
    QMetaObject::Connection headerConnection;
    QMetaObject::Connection linksConnection;
    QMetaObject::Connection linksScroll;
    QMetaObject::Connection linksData;
};

TNalogInForm::TNalogInForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("NALOGIN")), parent), ui(std::make_unique<Ui::TNalogInForm>()),
      d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("NalogInForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    // "Додаткові дані" is shown first; the adjustment's page before it is hidden for an
    // ordinary tax invoice.
    c.pages = nullptr;
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    // The long names of the originals' places, the document kinds and the contract kinds
    // would stretch the form beyond the screen: the boxes are as wide as the form gives
    // them, their lists as wide as the names.
    for (QComboBox* box : {static_cast<QComboBox*>(ui->DocKindIdCB), static_cast<QComboBox*>(ui->OrigCB),
                           static_cast<QComboBox*>(ui->DogKindCB),
                           static_cast<QComboBox*>(ui->FormOfPaymentDBComboBox)}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    ui->DocKindIdCB->view()->setMinimumWidth(400);
    ui->OrigCB->view()->setMinimumWidth(400);
    // Hidden and not removed, so ShowAdjustmentState can bring the page back by the same index
    // lookup.
    ui->PCParams->setTabVisible(ui->PCParams->indexOf(ui->TSKoreg), false);
    ui->PCParams->setCurrentWidget(ui->TSAdditional);
    sales::OnClick(ui->DateSellDBE, [this] { DateSellDBEClick(); });
    sales::OnClick(ui->DateReceivedDBE, [this] { DateReceivedDBEClick(); });
    sales::OnClick(ui->DogDateDBEdit, [this] {
        if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("NIN_DOG_DDATE"));
    });

    UpdateDogAction = new QAction(QStringLiteral("↻"), this);
    UpdateDogAction->setObjectName(QStringLiteral("UpdateDogAction"));
    UpdateDogAction->setToolTip(QStringLiteral("Обновити дані договору-основи"));
    // Enabled only while the current link row names a SCHETIN document to take the contract from.
    core::SetActionUpdate(UpdateDogAction, [this] { return HasContractMaster(); });
    core::SetActionExecute(UpdateDogAction, [this] { FillContractFromMaster(); });
    ui->UpdateDogSB->setDefaultAction(UpdateDogAction);
    addAction(UpdateDogAction);
}

TNalogInForm::~TNalogInForm()
{
    // Cut before closing, so that dataset changes made by closing cannot set off a header write or
    // fetch a contract. A connection that was not made, as when there are no links, is ignored by
    // Qt.
    QObject::disconnect(d->headerConnection);
    QObject::disconnect(d->linksConnection);
    QObject::disconnect(d->linksScroll);
    QObject::disconnect(d->linksData);
    CloseDocument();
}

void TNalogInForm::SetAdjustment(bool on)
{
    // Never cleared while the form lives.
    if (on) d->adjustment = true;
}

bool TNalogInForm::IsAdjustment() const { return d->adjustment; }

int TNalogInForm::EditNalogIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form lives on the stack for the length of the modal run, and the dialog's result is what
    // the caller gets.
    TNalogInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TNalogInForm::GoodsGroupRoot() const
{
    return TD1::GetSettingInt(&Settings(), QStringLiteral("Товари: групи для вхідних документів (ТМЦ)"), 0);
}

QString TNalogInForm::PanelTable() const { return nalogin::PrintTable(d->adjustment); }
bool TNalogInForm::CorrectionMode() const { return d->adjustment; }

// Can run again for the same form: each call replaces the boxes' items and overwrites map entries
// with equal keys.
void TNalogInForm::LoadKinds()
{
    struct Lookup {
        TDBLookupComboBox* box;
        int group;
        const char* field;
    };
    const data::MemDataSet* h = Header();
    for (const Lookup& l : {Lookup{ui->DogKindCB, 1, "NIN_DOG_KIND_ID"}, Lookup{ui->DocKindIdCB, 3, "NIN_DOC_KIND_ID"},
                            Lookup{ui->OrigCB, 4, "NIN_ORIG_ID"}}) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID "
                                 "ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"));
        q->setParam(QStringLiteral("DK_GRP"), l.group);
        // The key the document already holds is fetched along with the group, so its name shows
        // even if it belongs elsewhere. An adjustment with the kind -204 gets that row beside
        // those of group 3.
        const int held = h && !h->isEmpty() ? h->asInteger(QString::fromLatin1(l.field)) : 0;
        // Without a held key the parameter is null. A comparison with null is not true in SQL, so
        // the group alone decides.
        if (held) q->setParam(QStringLiteral("DK_KEY_ID"), held);
        else q->setParamNull(QStringLiteral("DK_KEY_ID"));
        q->open();
        QStringList names;
        QVariantList keys;
        for (; !q->eof(); q->next()) {
            const int key = q->field(QStringLiteral("DK_KEY_ID")).asInteger();
            NalogInKind k{q->field(QStringLiteral("DK_SNAME")).asString().trimmed(),
                          q->field(QStringLiteral("DK_LNAME")).asString().trimmed(),
                          q->field(QStringLiteral("DK_CODE")).asString().trimmed()};
            // A short name "A" with the long name "B" is listed as "A; B"; without a long name
            // just "A" is shown. Names and keys stay in step by index.
            names << (k.lname.isEmpty() ? k.sname : k.sname + QStringLiteral("; ") + k.lname);
            keys << key;
            d->kinds.insert(key, k);
        }
        l.box->SetListItems(names, keys);
    }
}

void TNalogInForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    // Before the binding below, so that the boxes have an item for the key the header holds.
    LoadKinds();
    // Emptied because addItems appends, and a second opening would list the choices twice.
    ui->FormOfPaymentDBComboBox->clear();
    ui->FormOfPaymentDBComboBox->addItems(sales::SettingLines(Settings().value(QString::fromUtf8(kNalogInTermsSetting))));
    bind(ui->FormOfPaymentDBComboBox, "NIN_TERMS");
    bind(ui->DateSellDBE, "NIN_DDATE_SELL");
    bind(ui->DateReceivedDBE, "NIN_DDATE_RECEIVED");
    // Both dates are set through the calendar (the receipt date also follows the date of
    // the tax invoice), never typed.
    ui->DateSellDBE->SetAlwaysReadOnly(true);
    ui->DateReceivedDBE->SetAlwaysReadOnly(true);
    bind(ui->DocKindIdCB, "NIN_DOC_KIND_ID");
    bind(ui->DocKindDBEdit, "NIN_DOC_TYPE");
    bind(ui->OrigCB, "NIN_ORIG_ID");
    bind(ui->ERPNcb, "NIN_ERPN");
    bind(ui->DBCheckBoxVAT_Payer, "NIN_VAT_PAYER");
    bind(ui->OrderDBEdit, "NIN_ORDER_TEXT");
    bind(ui->DogKindCB, "NIN_DOG_KIND_ID");
    bind(ui->DogKindDBEdit, "NIN_DOG_KIND");
    bind(ui->DogNumberEdit, "NIN_DOG_NUMBER");
    bind(ui->DogDateDBEdit, "NIN_DOG_DDATE");
    bind(ui->RowIdDBEdit, "NIN_ROW_ID");
    bind(ui->NotesDBMemo, "NIN_NOTES");
    bind(ui->ActiveCB, "NIN_ACTIVE");

    // A stored adjustment is recognised by its text about the corrected invoice. The flag is only
    // raised here, so one set before opening survives a header without that text.
    if (!h->isEmpty() && !h->asString(QStringLiteral("NIN_K_ORDER_TEXT")).trimmed().isEmpty()) d->adjustment = true;
    ShowAdjustmentState();

    // Connected after the controls are bound, so HeaderChanged answers changes made from here on
    // and not the opening itself.
    d->headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateTexts(); });
    if (data::MemDataSet* links = Links()) {
        // A contract taken from the invoice the tax invoice was made from, unless one is typed.
        const auto linksChanged = [this] {
            data::MemDataSet* hh = Header();
            // Filling writes the contract number, so later signals find it present and do not
            // fetch again. This is also what spares a typed number.
            if (hh && hh->isActive() && !hh->isEmpty() &&
                hh->asString(QStringLiteral("NIN_DOG_NUMBER")).trimmed().isEmpty() && HasContractMaster())
                FillContractFromMaster();
            core::UpdateAction(UpdateDogAction);
        };
        d->linksConnection = connect(links, &data::MemDataSet::afterPost, this, linksChanged);
        d->linksScroll = connect(links, &data::MemDataSet::afterScroll, this, linksChanged);
        // A list's presets fill the link's columns one by one without posting the row.
        d->linksData = connect(links, &data::MemDataSet::dataChanged, this, linksChanged);
        // Run once by hand for a link that was there before the signals were connected.
        linksChanged();
    }
    UpdateTexts();
}

void TNalogInForm::ShowAdjustmentState()
{
    ui->PCParams->setTabVisible(ui->PCParams->indexOf(ui->TSKoreg), d->adjustment);
    // Only the corrections make an adjustment's total (the box follows its field's flag, so
    // it is switched off rather than made read-only).
    ui->TotalDBE->setEnabled(!d->adjustment);
    // Called on opening and again by InitAdjustment, so the visible page follows a form that turns
    // into an adjustment.
    ui->PCParams->setCurrentWidget(d->adjustment ? ui->TSKoreg : ui->TSAdditional);
}

// Each branch fills the fields that follow from the one changed. A field without a branch just has
// the texts refreshed.
void TNalogInForm::HeaderChanged(const QString& field)
{
    data::MemDataSet* h = Header();
    // The writes below change the same dataset and come back here as signals; this test ends them.
    if (!h || d->reacting) return;
    // Lowers the flag on every way out of the block, an exception included. Were it left up, the
    // form would stop reacting to the user's changes.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    };
    // The comparisons below use capitals, so a name in any case is matched.
    const QString f = field.toUpper();
    if (f == QLatin1String("NIN_F_ID")) {
        Guard g(d->reacting);
        const int firm = h->asInteger(QStringLiteral("NIN_F_ID"));
        // A firm with a non-blank F_B_NALOG makes the payer flag -1, and a blank one makes it 0.
        // With no firm chosen the lookup is skipped and the flag is 0 as well.
        const QString code = firm ? D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                                                    QStringLiteral("F_B_NALOG"), false)
                                  : QString();
        EditCurrentRow(*h);
        h->setValue(QStringLiteral("NIN_VAT_PAYER"), code.trimmed().isEmpty() ? 0 : -1);
    } else if (f == QLatin1String("NIN_DOC_KIND_ID") || f == QLatin1String("NIN_DOG_KIND_ID") ||
               f == QLatin1String("NIN_ORIG_ID")) {
        const int key = h->asInteger(f);
        // A key that was not loaded, such as 0 for an emptied box, leaves the old text in place.
        if (d->kinds.contains(key)) {
            Guard g(d->reacting);
            const NalogInKind& k = d->kinds[key];
            EditCurrentRow(*h);
            // The two kinds pass on their long name, while the original's place passes on its
            // code.
            if (f == QLatin1String("NIN_DOC_KIND_ID")) h->setValue(QStringLiteral("NIN_DOC_TYPE"), k.lname);
            else if (f == QLatin1String("NIN_DOG_KIND_ID")) h->setValue(QStringLiteral("NIN_DOG_KIND"), k.lname);
            else h->setValue(QStringLiteral("NIN_ORIG_CODE"), k.code);
        }
    } else if (f == QLatin1String("NIN_DDATE")) {
        Guard g(d->reacting);
        EditCurrentRow(*h);
        // Overwrites a receipt date picked earlier, so the receipt date has to be chosen after the
        // invoice date if they differ.
        h->setValue(QStringLiteral("NIN_DDATE_RECEIVED"), h->value(QStringLiteral("NIN_DDATE")));
    }
    // Changes made under the guard returned early without refreshing, so this one call covers them
    // too.
    UpdateTexts();
}

bool TNalogInForm::HasContractMaster() const
{
    const data::MemDataSet* links = Links();
    // Looks at the current link row only. The scroll signal connected in OpenKind is there because
    // moving to another row can change the answer.
    if (!links || !links->isActive() || links->isEmpty()) return false;
    return links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed() == QLatin1String("SCHETIN") &&
           links->asInteger(QStringLiteral("TS_MASTER_ID")) != 0;
}

// Replaces whatever contract data the header has. The test for a number already typed is made by
// the link handler, so the button overwrites on request.
void TNalogInForm::FillContractFromMaster()
{
    data::MemDataSet* h = Header();
    if (!h || !HasContractMaster()) return;
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SIN_NUMBER, SIN_DDATE, SIN_DOG_KIND_ID FROM SCHETIN WHERE SIN_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), Links()->asInteger(QStringLiteral("TS_MASTER_ID")));
    q->open();
    // The link may point to a row that is no longer there; the header then stays as it was.
    if (q->isEmpty()) return;
    const QString number = q->field(QStringLiteral("SIN_NUMBER")).asString();
    const QVariant date = q->field(QStringLiteral("SIN_DDATE")).asVariant();
    const int kind = q->field(QStringLiteral("SIN_DOG_KIND_ID")).asInteger();
    EditCurrentRow(*h);
    h->setValue(QStringLiteral("NIN_DOG_NUMBER"), number);
    h->setValue(QStringLiteral("NIN_DOG_DDATE"), date);
    // The kind goes through its own change, which writes the kind's name.
    if (kind != 0) h->setValue(QStringLiteral("NIN_DOG_KIND_ID"), kind);
    UpdateTexts();
}

// The shipment date goes to every goods line as well, replacing dates the lines had of their own.
void TNalogInForm::DateSellDBEClick()
{
    data::MemDataSet* h = Header();
    if (!h) return;
    D1->PickDateIntoField(*h, QStringLiteral("NIN_DDATE_SELL"));
    if (data::MemDataSet* goods = Goods(); goods && goods->isActive() && !goods->isEmpty())
        sales::SetOnAllLines(*goods, QStringLiteral("TT_RECEIVED_DDATE"), h->value(QStringLiteral("NIN_DDATE_SELL")));
}

void TNalogInForm::DateReceivedDBEClick()
{
    if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("NIN_DDATE_RECEIVED"));
}

void TNalogInForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // the supplier's number is typed
    data::MemDataSet& h = *Header();
    // The lines kept by a copy were shipped on the date the source shows.
    const QVariant sell = h.value(QStringLiteral("NIN_DDATE_SELL"));
    // Must come before the header's date is set to today, since the lines take the date held until
    // then.
    if (data::MemDataSet* goods = Goods(); goods && !goods->isEmpty())
        sales::SetOnAllLines(*goods, QStringLiteral("TT_RECEIVED_DDATE"), sell);
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    EditCurrentRow(h);
    h.setValue(QStringLiteral("NIN_DDATE_SELL"), today);
    h.setValue(QStringLiteral("NIN_DDATE_RECEIVED"), today);
    h.setValue(QStringLiteral("NIN_VAT_VAL"), 20);
    h.setValue(QStringLiteral("NIN_NR_VAL"), 0);
    h.setValue(QStringLiteral("NIN_VAT_RATE"), QStringLiteral("+"));
    const QString terms = Settings().value(QString::fromUtf8(kNalogInTermsSetting));
    // A setting with the one line "Cash" is written as the terms. "Cash" and "Bank" on two lines
    // are a choice for the user, so the field is left alone.
    if (!terms.isEmpty() && !terms.contains(QLatin1Char('\n'))) h.setValue(QStringLiteral("NIN_TERMS"), terms);
}

// Turns the loaded invoice into an unsaved adjustment. The order matters: take the source's
// values, lift the locks, write the new ones, then drop the keys. Returns false, with nothing
// changed, when there is no header row.
bool TNalogInForm::InitAdjustment()
{
    data::MemDataSet& h = *Header();
    if (h.isEmpty()) return false;
    // Key, number and date are taken now because all three are overwritten in the header further
    // down.
    const int corrected = h.asInteger(QStringLiteral("NIN_KEY_ID"));
    const QString number = h.asString(QStringLiteral("NIN_NUMBER")).trimmed();
    const QVariant date = h.value(QStringLiteral("NIN_DDATE"));
    d->adjustment = true;
    // The adjustment keeps the corrected invoice's dates of shipment and receipt: no field
    // reacts while it is made.
    d->reacting = true;
    EditCurrentRow(h);
    // The source may have frozen columns. Its list is emptied and the read-only marks lifted, so
    // that the writes below are accepted; a new list is set near the end.
    h.setValue(QStringLiteral("NIN_DIS_FIELDS"), QVariant());
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.readOnly) h.setFieldReadOnly(f.name, false);
    h.post();
    EditCurrentRow(h);
    // Records the corrected invoice as the master, by the key saved above. The header's own key is
    // emptied later and could not serve.
    if (data::MemDataSet* links = Links())
        TD2::AppendKeyRows(links, {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                           {QStringLiteral("NALOGIN"), QStringLiteral("NALOGIN_KOREG")}, QStringLiteral("TS_MASTER_ID"),
                           QString::number(corrected), true);
    EditCurrentRow(h);
    h.setValue(QStringLiteral("NIN_K_NUMBER"), number);
    h.setValue(QStringLiteral("NIN_K_ORDER_TEXT"), nalogin::CorrectedOrderText(number, date.toDateTime().date()));
    h.setValue(QStringLiteral("NIN_K_DATE"), date);
    // The invoice's total and VAT are copied before CalcTotals works out the adjustment's own at
    // the end.
    h.setValue(QStringLiteral("NIN_K_TOTAL"), h.value(QStringLiteral("NIN_TOTAL")));
    h.setValue(QStringLiteral("NIN_K_VAT"), h.value(QStringLiteral("NIN_VAT")));
    h.setValue(QStringLiteral("NIN_DOC_KIND_ID"), -204);
    // Written by hand because HeaderChanged, which would fill the type after a change of kind, is
    // held off by the flag.
    h.setValue(QStringLiteral("NIN_DOC_TYPE"), QStringLiteral("РК"));
    h.setValue(QStringLiteral("NIN_DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    h.setValue(QStringLiteral("NIN_NUMBER"), nalogin::AdjustmentNumber(number));
    // Flagged here as well as by the database, so the editor and its templates see it at once.
    h.setValue(QStringLiteral("NIN_IS_KOREG"), -1);
    // The columns an adjustment must not change are named in the header itself, so the limit
    // travels with the document.
    QString frozen;
    TD2::AppendQuoted(nalogin::AdjustmentFrozenColumns(), frozen);
    h.setValue(QStringLiteral("NIN_DIS_FIELDS"), frozen);
    // Without a key the header counts as a new document; with the old one, saving would aim at the
    // corrected invoice.
    h.setValue(QStringLiteral("NIN_KEY_ID"), QVariant());
    sales::ClearSourceMarks(h, QStringLiteral("NIN_"));
    // The lines lose their own key and their tie to the source document, so they are not taken for
    // the invoice's stored lines.
    if (data::MemDataSet* goods = Goods())
        TD1::SetFieldsOnAllRows(*goods, {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"),
                                         QStringLiteral("TT_DOC_TABLE")},
                                {QVariant(), QVariant(), QVariant()});
    // Links lose only their own key; the tables and master keys they name are kept.
    if (data::MemDataSet* links = Links()) TD1::SetFieldsOnAllRows(*links, {QStringLiteral("TS_KEY_ID")}, {QVariant()});
    EditCurrentRow(h);
    // Posted and put back into edit, so the new values are in the row and the form can go on
    // writing to it.
    h.post();
    EditCurrentRow(h);
    // Lowered before the totals and the user's work, as from here on the dependent fields should
    // follow again.
    d->reacting = false;
    // The lists again, so the adjustment's own document type (not one of the received
    // invoices' types) shows in its box.
    LoadKinds();
    // After the header's key was emptied, so that the key of the opened invoice is not used for
    // writing the adjustment.
    ResetWriteKey();
    ShowAdjustmentState();
    CalcTotals();
    UpdateTexts();
    return true;
}

// Finds the control that stands for a field; null means this form has none to offer. A control
// need not be bound to that very field: the document type leads to the kind box, whose choice
// writes the type.
QWidget* TNalogInForm::KindControl(const QString& field) const
{
    if (field == QLatin1String("NIN_TERMS")) return ui->FormOfPaymentDBComboBox;
    if (field == QLatin1String("NIN_DOC_TYPE")) return ui->DocKindIdCB;
    if (field == QLatin1String("NIN_DOG_KIND")) return ui->DogKindDBEdit;
    if (field == QLatin1String("NIN_DOG_NUMBER")) return ui->DogNumberEdit;
    if (field == QLatin1String("NIN_DOG_DDATE")) return ui->DogDateDBEdit;
    if (field == QLatin1String("NIN_ORIG_ID")) return ui->OrigCB;
    return nullptr;
}

void TNalogInForm::TotalsChanged()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    if (!h || !goods || !goods->isActive() || goods->isEmpty()) return;
    // A line added since carries the shipment date unless it has its own.
    const QVariant sell = h->value(QStringLiteral("NIN_DDATE_SELL"));
    // Without a shipment date there is nothing to hand to the lines.
    if (sell.isNull()) return;
    const int field = goods->fieldIndex(QStringLiteral("TT_RECEIVED_DDATE"));
    // Remembered because filling a line means moving to it, and the user's place in the grid must
    // come back afterwards.
    const int row = goods->recNo();
    for (int r = 0; r < goods->recordCount(); ++r)
        if (goods->value(r, field).isNull()) {
            // The check above reads any row by number, but edit and setValue work on the current
            // one. With the dates 1 March, empty, empty and a shipment date of 5 March, the second
            // and third lines are visited and the first keeps its own.
            goods->setRecNo(r);
            goods->edit();
            goods->setValue(QStringLiteral("TT_RECEIVED_DDATE"), sell);
            goods->post();
        }
    // The test skips the return when no row was current before, as a negative number is no place
    // to go to.
    if (row >= 0 && row < goods->recordCount()) goods->setRecNo(row);
}

// These labels are not bound to the dataset, so they go stale unless this runs after each change
// or scroll of the header. Without a header row they are emptied.
void TNalogInForm::UpdateTexts()
{
    data::MemDataSet* h = Header();
    const bool has = h && h->isActive() && !h->isEmpty();
    // A null amount gives empty text, while a zero is shown as a formatted zero, so an ordinary
    // invoice does not look like one corrected from nothing.
    const auto money = [h, has](const char* field) {
        if (!has || h->isNull(QString::fromLatin1(field))) return QString();
        return core::FormatFloat(QStringLiteral("#,##0.00"), h->asFloat(QString::fromLatin1(field)));
    };
    ui->KOrderDBText->setText(has ? h->asString(QStringLiteral("NIN_K_ORDER_TEXT")) : QString());
    // A null value turns into an invalid date, which the next line shows as empty text.
    const QDate kdate = has ? h->value(QStringLiteral("NIN_K_DATE")).toDateTime().date() : QDate();
    ui->KDateDBText->setText(kdate.isValid() ? core::ShortDateText(kdate) : QString());
    ui->KTotalDBText->setText(money("NIN_K_TOTAL"));
    ui->KVatDBText->setText(money("NIN_K_VAT"));
}

} // namespace purchase
