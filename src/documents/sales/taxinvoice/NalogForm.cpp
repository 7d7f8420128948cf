/*
 * Edits one tax invoice, or an adjustment made from one, over the header, goods and links data
 * sets of the base document form. OpenKind() binds the controls and routes header changes to
 * HeaderChanged(), which derives the dependent fields: payer flag, kind texts, register number.
 * CalcTotals() recomputes the amounts and warns of rates the printed forms cannot hold. On a save
 * ValidateKind() may refuse, BeforeHeaderWrite() settles the register number, WriteLinks() stores
 * the links and WrittenKind() reports a number that had to change. The flags in Private carry
 * state between these steps.
 */
#include "documents/sales/taxinvoice/NalogForm.h"
#include "ui_NalogForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/SalesControls.h"
#include "documents/sales/common/UsualControls.h"
#include "documents/sales/taxinvoice/TaxInvoiceRules.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QComboBox>
#include <QHash>
#include <QScopedValueRollback>

namespace sales {

namespace {

// One DOC_KIND row, cached so that HeaderChanged() can copy its long name or code into the header
// without another query.
struct NalogKind {
    QString sname;
    QString lname;
    QString code;
};

// These texts are the keys the settings are looked up by, so changing one loses the stored value.
// They hold Cyrillic in UTF-8, hence QString::fromUtf8() at each use.
const char kNalogTermsSetting[] = "Податкова: форма оплати";
const char kNalogMethodSetting[] = "Податкова: метод нумерації";
const char kNalogAutoSetting[] = "Податкова: щомісячна автонумерація";

} // namespace

struct TNalogForm::Private {
    // Goes from false to true and never back; set by SetAdjustment(), by OpenKind() for a stored
    // adjustment and by InitAdjustment().
    bool adjustment = false;
    // Set by FillVatExemptArticle() when the lines' article codes differ from the header's;
    // ValidateKind() clears it before asking, so one change raises one question.
    bool articleChanged = false;
    // True while HeaderChanged() writes to the header itself, so that its own changes do not start
    // it again.
    bool reacting = false;
    // By DK_KEY_ID, for the three kind boxes together.
    QHash<int, NalogKind> kinds;
    QList<QAction*> actions;
    // Kept so that the destructor can cut the connection before the document is closed.
    QMetaObject::Connection headerConnection;
    QMetaObject::Connection linksConnection;
    // The register number the save found taken and the one it took instead.
    int takenRow = 0;
    // Zero in takenRow means that the last save kept its number; WrittenKind() then stays silent.
    int newRow = 0;
    // The rates without a column of the forms the user was told of while editing.
    QStringList toldRates;
    // True while the warning is on screen: the dialog runs an event loop, in which another
    // recalculation could open a second one.
    bool tellingRates = false;
    bool shown = false;   // told only once the editor is shown with what it was given
};

TNalogForm::TNalogForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("NALOG")), parent), ui(std::make_unique<Ui::TNalogForm>()),
      d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("NalogForm"));
    CommonControls c = UsualControls<CommonControls>(*ui);
    // The page "Додаткові дані" comes first on screen; the adjustment page before it is
    // hidden for an ordinary tax invoice.
    c.pages = nullptr;
    SetCommonControls(c);
    // The kinds' long names would stretch the form beyond the screen.
    for (QComboBox* box : {static_cast<QComboBox*>(ui->DocKindIdCB), static_cast<QComboBox*>(ui->OrigCB),
                           static_cast<QComboBox*>(ui->DogKindCB),
                           static_cast<QComboBox*>(ui->FormOfPaymentDBComboBox)}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(16);
    }
    ui->PCParams->setTabVisible(ui->PCParams->indexOf(ui->TSKoreg), false);
    ui->PCParams->setCurrentWidget(ui->TSAdditional);
    OnClick(ui->DateSellDBE, [this] { PickShipmentDate(); });
    OnClick(ui->DogDateDBEdit, [this] {
        if (Header()) D1->PickDateIntoField(*Header(), QStringLiteral("N_DOG_DDATE"));
    });

    UpdateDogAction = new QAction(QStringLiteral("↻"), this);
    UpdateDogAction->setObjectName(QStringLiteral("UpdateDogAction"));
    UpdateDogAction->setToolTip(QStringLiteral("Обновити номер, дату та вид договору"));
    // Enabled by the current link row: it needs a master key other than 0 and one of the four
    // document tables from which FillContractFromMaster() can look for a contract or invoice.
    core::SetActionUpdate(UpdateDogAction, [this] {
        data::MemDataSet* links = Links();
        if (!links || !links->isActive() || links->isEmpty()) return false;
        const QString table = links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed();
        return links->asInteger(QStringLiteral("TS_MASTER_ID")) != 0 &&
               (table == QLatin1String("DOG") || table == QLatin1String("SCHET") || table == QLatin1String("NALOG") ||
                table == QLatin1String("RASHOD"));
    });
    core::SetActionExecute(UpdateDogAction, [this] {
        FillContractFromMaster();
        UpdateActions();
    });
    ui->UpdateDogSB->setDefaultAction(UpdateDogAction);
    UpdateNalogNumber = new QAction(QStringLiteral("#"), this);
    UpdateNalogNumber->setObjectName(QStringLiteral("UpdateNalogNumber"));
    UpdateNalogNumber->setToolTip(QStringLiteral("Встановити останній номер податкової для щомісячної автонумерації"));
    core::SetActionUpdate(UpdateNalogNumber, [this] {
        data::MemDataSet* h = Header();
        return h && h->isActive() && !h->isEmpty() && !d->adjustment;
    });
    // Runs the path of a changed date though the date stays as it is. The register row is proposed
    // anew; N_NUMBER follows only with monthly auto-numbering on.
    core::SetActionExecute(UpdateNalogNumber, [this] {
        HeaderChanged(QStringLiteral("N_DDATE"));
        UpdateActions();
    });
    ui->NumberUpdateSB->setDefaultAction(UpdateNalogNumber);
    d->actions << UpdateDogAction << UpdateNalogNumber;
    for (QAction* a : std::as_const(d->actions)) addAction(a);
}

TNalogForm::~TNalogForm()
{
    // Cut before CloseDocument(), so that closing the data sets cannot start HeaderChanged() or
    // the filling of the contract.
    QObject::disconnect(d->headerConnection);
    QObject::disconnect(d->linksConnection);
    CloseDocument();
}

void TNalogForm::SetAdjustment(bool on)
{
    // Never cleared while the form lives.
    if (on) d->adjustment = true;
}

bool TNalogForm::IsAdjustment() const { return d->adjustment; }
void TNalogForm::UpdateActions() { core::UpdateActions(d->actions); }

int TNalogForm::EditNalog(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TNalogForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

QList<TSalesDocForm::DetailSet> TNalogForm::DetailSets(int key) const
{
    // The base's sets stay as they are except the one whose SQL contains "FROM TBL_SLAVE", found
    // by that text. The new SQL uses the parameters TS_SLAVE_TABLE and TS_SLAVE_ID. Without
    // 'NALOG_KOREG' in it, the link InitAdjustment() adds would not be read back when the stored
    // adjustment is opened.
    QList<DetailSet> sets = TSalesDocForm::DetailSets(key);
    // An adjustment's link to the tax invoice it corrects keeps its own kind.
    for (DetailSet& s : sets)
        if (s.sql.contains(QLatin1String("FROM TBL_SLAVE")))
            s.sql = QStringLiteral("SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE IN (:TS_SLAVE_TABLE, "
                                   "'NALOG_KOREG')) AND (TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY TS_KEY_ID");
    return sets;
}

QString TNalogForm::PanelTable() const
{
    // Two signs are needed: the flag serves a new adjustment whose text is not written yet, the
    // text serves a stored one before OpenKind() has set the flag.
    const data::MemDataSet* h = Header();
    const bool adjustment =
        d->adjustment || (h && h->isActive() && !h->isEmpty() && !h->asString(QStringLiteral("N_K_ORDER_TEXT")).trimmed().isEmpty());
    return adjustment ? QStringLiteral("NALOG_KOREG") : QStringLiteral("NALOG");
}

void TNalogForm::LoadKinds()
{
    struct Lookup {
        TDBLookupComboBox* box;
        int group;
    };
    for (const Lookup& l : {Lookup{ui->DogKindCB, 1}, Lookup{ui->DocKindIdCB, 2}, Lookup{ui->OrigCB, 4}}) {
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID "
                                 "ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"));
        q->setParam(QStringLiteral("DK_GRP"), l.group);
        // A comparison with NULL matches no row, so the query returns just the kinds of the group.
        q->setParamNull(QStringLiteral("DK_KEY_ID"));
        q->open();
        QStringList names;
        QVariantList keys;
        for (; !q->eof(); q->next()) {
            const int key = q->field(QStringLiteral("DK_KEY_ID")).asInteger();
            NalogKind k{q->field(QStringLiteral("DK_SNAME")).asString().trimmed(),
                        q->field(QStringLiteral("DK_LNAME")).asString().trimmed(),
                        q->field(QStringLiteral("DK_CODE")).asString().trimmed()};
            // A short name "А" with the long name "Б" is listed as "А | Б"; without a long name
            // the short one stands alone.
            names << (k.lname.isEmpty() ? k.sname : k.sname + QStringLiteral(" | ") + k.lname);
            keys << key;
            // Loading again replaces an entry of the same key, so it leaves no duplicates.
            d->kinds.insert(key, k);
        }
        l.box->SetListItems(names, keys);
    }
}

void TNalogForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    // Loaded before the header's signal is connected, because HeaderChanged() ignores a kind key
    // that is not in d->kinds.
    LoadKinds();
    bind(ui->RowIdDBEdit, "N_ROW_ID");
    bind(ui->DocKindIdCB, "N_DOC_KIND_ID");
    bind(ui->DocKindDBEdit, "N_DOC_TYPE");
    bind(ui->OrigCB, "N_ORIG_ID");
    bind(ui->ERPNcb, "N_ERPN");
    bind(ui->FormOfPaymentDBComboBox, "N_TERMS");
    bind(ui->DateSellDBE, "N_DDATE_SELL");
    bind(ui->DBCheckBoxVAT_Payer, "N_VAT_PAYER");
    bind(ui->DogKindCB, "N_DOG_KIND_ID");
    bind(ui->DogKindDBEdit, "N_DOG_KIND");
    bind(ui->DogNumberEdit, "N_DOG_NUMBER");
    bind(ui->DogDateDBEdit, "N_DOG_DDATE");
    bind(ui->Vat0CodeDBEdit, "N_VAT0_ARTICLE_CODE");
    bind(ui->Vat0LNameDBEdit, "N_VAT0_ARTICLE_LNAME");
    bind(ui->cbIsExported, "N_IS_EXPORTED");
    bind(ui->NotesDBMemo, "N_NOTES");
    bind(ui->ActiveCB, "N_ACTIVE");
    bind(ui->OrderDBEdit, "N_ORDER_TEXT");
    bind(ui->TaraDBEdit, "N_TARA_TOTAL");
    bind(ui->TransportDBEdit, "N_TRANSPORT_TOTAL");
    // What the packaging and transport lines come to is computed with the totals: shown,
    // never typed.
    ui->TaraDBEdit->SetAlwaysReadOnly(true);
    ui->TransportDBEdit->SetAlwaysReadOnly(true);
    // The items are replaced after the field was bound. clear() drops the shown entry, so the data
    // source is set again once the new items are in place.
    ui->FormOfPaymentDBComboBox->clear();
    ui->FormOfPaymentDBComboBox->addItems(SettingLines(Settings().value(QString::fromUtf8(kNalogTermsSetting))));
    ui->FormOfPaymentDBComboBox->SetDataSource(h);

    // The adjustment mode: the page of the corrected tax invoice (its total, like every
    // tax invoice's, is what the lines come to, here through their corrections).
    if (!h->isEmpty() && !h->asString(QStringLiteral("N_K_ORDER_TEXT")).trimmed().isEmpty()) d->adjustment = true;
    ui->PCParams->setTabVisible(ui->PCParams->indexOf(ui->TSKoreg), d->adjustment);
    ui->PCParams->setCurrentWidget(ui->TSAdditional);

    // Connected only after the binding, so that nothing done to the header above sets off a
    // derivation.
    d->headerConnection =
        connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateTexts(); });
    if (data::MemDataSet* links = Links()) {
        // A posted link fills the contract only while its number is blank, so a number already
        // entered is kept. The UpdateDogAction button calls the same fill without this test and
        // overwrites it.
        const auto linksChanged = [this] {
            data::MemDataSet* hh = Header();
            if (hh && hh->isActive() && !hh->isEmpty() && hh->asString(QStringLiteral("N_DOG_NUMBER")).trimmed().isEmpty())
                FillContractFromMaster();
            UpdateActions();
        };
        d->linksConnection = connect(links, &data::MemDataSet::afterPost, this, linksChanged);
        connect(links, &data::MemDataSet::afterScroll, this, [this] { UpdateActions(); });
    }
    UpdateTexts();
    UpdateActions();
}

void TNalogForm::HeaderChanged(const QString& field)
{
    // A nested call returns here without refreshing anything; the outer call updates the texts and
    // actions at its end.
    data::MemDataSet* h = Header();
    if (!h || d->reacting) return;
    const QString f = field.toUpper();
    // The destructor resets the flag even when a lookup or a write throws; otherwise the form
    // would ignore header changes from then on. Resetting to false is right because the method is
    // entered only with the flag false.
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    };
    if (f == QLatin1String("N_F_ID")) {
        Guard g(d->reacting);
        // The payer flag follows the firm's F_B_NALOG: a filled code gives -1 (true), a blank one
        // 0.
        const QString code = D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")},
                                             {h->asInteger(QStringLiteral("N_F_ID"))}, QStringLiteral("F_B_NALOG"), false);
        EditRow(*h);
        h->setValue(QStringLiteral("N_VAT_PAYER"), code.trimmed().isEmpty() ? 0 : -1);
    } else if (f == QLatin1String("N_DOC_KIND_ID") || f == QLatin1String("N_DOG_KIND_ID") ||
               f == QLatin1String("N_ORIG_ID")) {
        const int key = h->asInteger(f);
        // A key that was not loaded, 0 for instance, leaves the text or code written earlier as it
        // is.
        if (d->kinds.contains(key)) {
            Guard g(d->reacting);
            const NalogKind& k = d->kinds[key];
            EditRow(*h);
            if (f == QLatin1String("N_DOC_KIND_ID")) h->setValue(QStringLiteral("N_DOC_TYPE"), k.lname);
            else if (f == QLatin1String("N_DOG_KIND_ID")) h->setValue(QStringLiteral("N_DOG_KIND"), k.lname);
            else h->setValue(QStringLiteral("N_ORIG_CODE"), k.code);
        }
    } else if (f == QLatin1String("N_DDATE")) {
        Guard g(d->reacting);
        // A document without an own firm yet is numbered for the firm in the settings.
        int myFirm = h->asInteger(QStringLiteral("N_MF_ID"));
        if (!myFirm) myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
        // The document's own key is passed so that its stored number does not count against it;
        // without it, each change of date in a saved document could push its number up.
        const int row = NextRowNumber(myFirm, TD1::GetSettingInt(&Settings(), QString::fromUtf8(kNalogMethodSetting), 0),
                                      h->value(QStringLiteral("N_DDATE")).toDateTime().date(),
                                      h->asInteger(QStringLiteral("N_KEY_ID")));
        EditRow(*h);
        h->setValue(QStringLiteral("N_ROW_ID"), row);
        // With the setting on, the number repeats the register row: row 38 gives "38". With it
        // off, N_NUMBER is left alone.
        if (Settings().isTrue(QString::fromUtf8(kNalogAutoSetting)))
            h->setValue(QStringLiteral("N_NUMBER"), QString::number(row));
    }
    UpdateTexts();
    UpdateActions();
}

int TNalogForm::NextRowNumber(int myFirmKey, int method, const QDate& date, int ownKey)
{
    // One above the highest row of the month: a register that ends at 37 proposes 38. This is a
    // proposal without a lock; BeforeHeaderWrite() checks it again. The legal entity's key is
    // looked up for method 1 only and is 0 otherwise.
    try {
        auto q = D1->NewQuery();
        const int jur = method == 1 ? D1->OwnFirmJurId(myFirmKey) : 0;
        return taxinvoice::MaxRowNumber(*q, method, myFirmKey, jur, date, ownKey) + 1;
    } catch (const db::DbError&) {
        core::messageDlg(QStringLiteral("Помилка у номерах податкових (є не числові номери)"), core::MsgKind::Error,
                         core::mbOK);
        // HeaderChanged() stores this 0 as the row, and BeforeHeaderWrite() takes a row that is
        // not positive as missing and looks for the next one itself.
        return 0;
    }
}

void TNalogForm::FillContractFromMaster()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* links = Links();
    if (!h || !links || !links->isActive() || links->isEmpty()) return;
    // Works from the current link row; a row without a table or key leaves the contract fields
    // untouched.
    const QString table = links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed();
    const int key = links->asInteger(QStringLiteral("TS_MASTER_ID"));
    if (table.isEmpty() || key == 0) return;
    // The contract, or the invoice, at the link or somewhere above it.
    const auto masterOf = [&](const QString& wanted) -> int {
        // A link straight to the wanted table needs no query; otherwise GET_MASTER searches
        // upwards, and 0 means that nothing was found.
        if (table == wanted) return key;
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT FIRST 1 MASTER_ID FROM GET_MASTER(:T, :K, :W)"));
        q->setParam(QStringLiteral("T"), table);
        q->setParam(QStringLiteral("K"), key);
        q->setParam(QStringLiteral("W"), wanted);
        q->open();
        return q->isEmpty() ? 0 : q->field(QStringLiteral("MASTER_ID")).asInteger();
    };
    // Returns the first row's values in the order of the SELECT, or an empty list when there is no
    // row; hence the size checks before v[0] and the others are read.
    const auto read = [](const QString& sql, int k) {
        auto q = D1->NewQuery();
        q->setSql(sql);
        q->setParam(QStringLiteral("K"), k);
        q->open();
        QVariantList values;
        if (!q->isEmpty())
            for (int i = 0; i < q->fieldCount(); ++i) values << q->field(i).asVariant();
        return values;
    };
    // The contract goes before the invoice: the invoice is looked for only when no contract is
    // found. If a contract's key is found but its row is not, the method leaves the header alone
    // and does not fall back to the invoice.
    if (const int dog = masterOf(QStringLiteral("DOG"))) {
        const QVariantList v =
            read(QStringLiteral("SELECT D_NUMBER, D_DDATE, D_DOG_KIND_ID FROM DOG WHERE D_KEY_ID=:K"), dog);
        if (v.size() < 3) return;
        EditRow(*h);
        h->setValue(QStringLiteral("N_DOG_NUMBER"), v[0]);
        h->setValue(QStringLiteral("N_DOG_DDATE"), v[1]);
        // A contract without a kind (0 or NULL) keeps the one already chosen. Otherwise
        // HeaderChanged() fills N_DOG_KIND from the new key.
        if (v[2].toInt() != 0) h->setValue(QStringLiteral("N_DOG_KIND_ID"), v[2]);
    } else if (const int schet = masterOf(QStringLiteral("SCHET"))) {
        const QVariantList v = read(QStringLiteral("SELECT S_NUMBER, S_DDATE FROM SCHET WHERE S_KEY_ID=:K"), schet);
        if (v.size() < 2) return;
        EditRow(*h);
        h->setValue(QStringLiteral("N_DOG_NUMBER"), v[0]);
        h->setValue(QStringLiteral("N_DOG_DDATE"), v[1]);
    }
    UpdateTexts();
}

bool TNalogForm::FillVatExemptArticle()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    if (!h || !goods) return false;
    const taxinvoice::ExemptArticles articles = taxinvoice::GatherExemptArticles(*goods);
    // Without exempt lines neither the header nor articleChanged is touched, and false tells
    // ValidateKind() that there is nothing to ask.
    if (articles.codes.isEmpty()) return false;
    const QString codes = articles.codes.join(QLatin1Char(','));
    // Compared before the header is written below, since afterwards the two would be equal. A
    // header with "A" and lines that give "A,B" count as changed; lines that give "A" again do
    // not.
    d->articleChanged = !goods->isEmpty() && h->asString(QStringLiteral("N_VAT0_ARTICLE_CODE")).trimmed() != codes;
    // The rate may be written below, and InitAdjustment() lists these three fields in
    // N_DIS_FIELDS, so they are unlocked first.
    for (const char* f : {"N_VAT_RATE", "N_VAT_VAL", "N_NR_VAL"}) h->setFieldReadOnly(QString::fromLatin1(f), false);
    EditRow(*h);
    // Only a document without any taxed line is exempt as a whole; one with VAT keeps its
    // rate, and its exempt lines go to the exempt column by their own rate.
    if (taxinvoice::AllLinesExempt(*goods, h->asString(QStringLiteral("N_VAT_RATE"))))
        h->setValue(QStringLiteral("N_VAT_RATE"), QStringLiteral("-"));
    h->setValue(QStringLiteral("N_VAT0_ARTICLE_CODE"), codes);
    h->setValue(QStringLiteral("N_VAT0_ARTICLE_LNAME"), articles.names.join(QLatin1Char(',')));
    return true;
}

void TNalogForm::PickShipmentDate()
{
    data::MemDataSet* h = Header();
    if (!h) return;
    D1->PickDateIntoField(*h, QStringLiteral("N_DDATE_SELL"));
    // A picked date replaces the date on every line, those with a date of their own included;
    // CalcTotals() fills only the lines without one.
    if (data::MemDataSet* goods = Goods(); goods && goods->isActive() && !goods->isEmpty())
        SetOnAllLines(*goods, QStringLiteral("TT_RECEIVED_DDATE"), h->value(QStringLiteral("N_DDATE_SELL")));
}

double TNalogForm::CalcTotals()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    // Without both sets open there is nothing to add up: the header's stored total is returned, or
    // 0 without a header.
    if (!h || !goods || !h->isActive() || !goods->isActive()) return h ? FieldNumber(*h, QStringLiteral("N_TOTAL")) : 0;
    // A line added since carries the shipment date unless it has its own.
    const QVariant sell = h->value(QStringLiteral("N_DDATE_SELL"));
    if (!sell.isNull()) {
        const int field = goods->fieldIndex(QStringLiteral("TT_RECEIVED_DDATE"));
        // Filling moves the current row, so the position is remembered and set again after the
        // loop; otherwise the user's selection in the grid would jump with each recalculation.
        const int row = goods->recNo();
        for (int r = 0; r < goods->recordCount(); ++r)
            if (goods->value(r, field).isNull()) {
                goods->setRecNo(r);
                goods->edit();
                goods->setValue(QStringLiteral("TT_RECEIVED_DDATE"), sell);
                goods->post();
            }
        if (row >= 0 && row < goods->recordCount()) goods->setRecNo(row);
    }
    EditRow(*h);
    // The adjustment flag goes in because an adjustment's lines count through their corrections
    // and not through their full amounts.
    const double total = TD1::CalcGoodsTotals(QStringLiteral("N_TOTAL"), QStringLiteral("N_TOTAL_NET"),
                                              FieldNumber(*h, QStringLiteral("N_VAT_VAL")),
                                              FieldNumber(*h, QStringLiteral("N_NR_VAL")), QStringLiteral("N_VAT"),
                                              QStringLiteral("N_NR"), d->adjustment, false, *h, *goods, Settings());
    UpdateTexts();
    // Checked here because a new line or rate changes the totals too, so the warning comes right
    // with the change.
    TellRatesWithoutColumn();
    return total;
}

QStringList TNalogForm::RatesWithoutColumn() const
{
    const data::MemDataSet* h = Header();
    const data::MemDataSet* goods = Goods();
    if (!h || !goods || !h->isActive() || h->isEmpty()) return {};
    return taxinvoice::RatesWithoutFormColumn(*goods, h->asString(QStringLiteral("N_VAT_RATE")),
                                              h->value(QStringLiteral("N_VAT_VAL")));
}

void TNalogForm::TellRatesWithoutColumn()
{
    // Told as soon as the user adds the line or sets the rate, once each; the save refuses
    // them. Not while the document is filled before it is shown.
    if (!d->shown || !isVisible() || d->tellingRates) return;
    // Only rates not told before are shown: with A already told and A and B found now, the message
    // names B alone.
    QStringList fresh;
    const QStringList rates = RatesWithoutColumn();
    for (const QString& r : rates)
        if (!d->toldRates.contains(r)) fresh << r;
    // Replaced, not extended: a rate that was removed and is set again later is told again. It is
    // stored before the dialog opens, so a refresh under the dialog finds it known.
    d->toldRates = rates;
    if (fresh.isEmpty()) return;
    const QScopedValueRollback<bool> telling(d->tellingRates, true);
    QString text = fresh.join(QStringLiteral("; ")) + QStringLiteral(", ") + taxinvoice::FormColumnsText() +
                   QStringLiteral(": таку податкову не можна буде ні надрукувати, ні вивантажити в XML.");
    // There is at least one rate here, so the text has a first character to raise.
    text[0] = text[0].toUpper();
    core::messageDlg(text, core::MsgKind::Warning, core::mbOK);
}

void TNalogForm::UpdateTexts()
{
    data::MemDataSet* h = Header();
    // These labels are not bound to fields and would keep old amounts, so changes, scrolling and
    // recalculation all end in this method.
    const auto money = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(money("N_TOTAL_NET"));
    ui->VatDBText->setText(money("N_VAT"));
    ui->NrDBText->setText(money("N_NR"));
    ui->KTotalDBText->setText(money("N_K_TOTAL"));
    ui->KVatDBText->setText(money("N_K_VAT"));
    const bool has = h && h->isActive() && !h->isEmpty();
    ui->KNumberDBText->setText(has ? h->asString(QStringLiteral("N_K_NUMBER")) : QString());
    // An empty date converts to an invalid QDate and is shown as blank text.
    const QDate kdate = has ? h->value(QStringLiteral("N_K_DATE")).toDateTime().date() : QDate();
    ui->KDateDBText->setText(kdate.isValid() ? core::ShortDateText(kdate) : QString());
}

bool TNalogForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    const core::SettingsList& s = Settings();
    EditRow(h);
    const QString terms = s.value(QString::fromUtf8(kNalogTermsSetting));
    const QStringList termLines = SettingLines(terms);
    // A single configured form of payment is filled in at once; with several the field is left to
    // the user, and RequiredColumns() asks for it.
    if (termLines.size() == 1) h.setValue(QStringLiteral("N_TERMS"), termLines.first());
    h.setValue(QStringLiteral("N_IS_EXPORTED"), 0);
    h.setValue(QStringLiteral("N_ERPN"), 0);
    h.setValue(QStringLiteral("N_ORIG_ID"), -400);
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Midnight, so that the stored value carries no time of day.
    h.setValue(QStringLiteral("N_DDATE_SELL"), today);
    h.setValue(QStringLiteral("N_ROW_SCOPE"), QVariant());
    // The date again, now that the own firm is set: the register row (and with monthly
    // auto-numbering the number) of the month.
    h.setValue(QStringLiteral("N_DDATE"), today);
    // Called directly, so the register row is derived even if setting the date raised no change,
    // as when it already was today's.
    HeaderChanged(QStringLiteral("N_DDATE"));
    // Lines already present, for example taken over from a master, get today's shipment date in
    // place of their own.
    if (data::MemDataSet* goods = Goods(); goods && !goods->isEmpty())
        TD1::SetFieldsOnAllRows(*goods, {QStringLiteral("TT_RECEIVED_DDATE")}, {today});
    return true;
}

bool TNalogForm::InitAdjustment()
{
    // Turns the opened tax invoice into a new document in place, so the original's key, number,
    // date and sums are read first; later steps clear or overwrite them.
    data::MemDataSet& h = *Header();
    if (h.isEmpty()) return false;
    const int original = h.asInteger(QStringLiteral("N_KEY_ID"));
    const QString number = h.asString(QStringLiteral("N_NUMBER")).trimmed();
    const QVariant date = h.value(QStringLiteral("N_DDATE"));
    const QVariant total = h.value(QStringLiteral("N_TOTAL"));
    const QVariant vat = h.value(QStringLiteral("N_VAT"));
    d->adjustment = true;
    EditRow(h);
    // The source's field locks are lifted before the writing starts, both the stored list and the
    // flags on the fields; the new locks are set at the end.
    h.setValue(QStringLiteral("N_DIS_FIELDS"), QVariant());
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.readOnly) h.setFieldReadOnly(f.name, false);
    h.post();
    EditRow(h);
    // The link leads from the original to this document under "NALOG_KOREG", the kind that
    // DetailSets() reads back and WriteLinks() leaves alone.
    if (data::MemDataSet* links = Links())
        TD2::AppendKeyRows(links, {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                           {QStringLiteral("NALOG"), QStringLiteral("NALOG_KOREG")}, QStringLiteral("TS_MASTER_ID"),
                           QString::number(original), false);
    EditRow(h);
    // The original's data go into the N_K_ fields. N_K_ORDER_TEXT, "№ 15 від" and the date for
    // number 15, also marks the document as an adjustment for PanelTable(), OpenKind(), the
    // numbering scope and the list.
    h.setValue(QStringLiteral("N_K_NUMBER"), number);
    h.setValue(QStringLiteral("N_K_ORDER_TEXT"), QStringLiteral("№ ") + number + QStringLiteral(" від ") +
                                                      core::ShortDateText(date.toDateTime().date()));
    h.setValue(QStringLiteral("N_K_DATE"), date);
    h.setValue(QStringLiteral("N_K_TOTAL"), total);
    h.setValue(QStringLiteral("N_K_VAT"), vat);
    // Written before the kind: if -204 is among the loaded kinds, HeaderChanged() replaces this
    // text with the kind's long name; otherwise "РК" stays.
    h.setValue(QStringLiteral("N_DOC_TYPE"), QStringLiteral("РК"));
    h.setValue(QStringLiteral("N_DOC_KIND_ID"), -204);
    // The keys go before the date, so the register row of the month counts the original too.
    ClearDocumentKeys();
    EditRow(h);
    h.setValue(QStringLiteral("N_ROW_SCOPE"), QVariant());
    h.setValue(QStringLiteral("N_DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    HeaderChanged(QStringLiteral("N_DDATE"));
    // The adjustment is a document of its own: its number comes from the numbering (the
    // register row with monthly auto-numbering), never the corrected one's.
    if (!Settings().isTrue(QString::fromUtf8(kNalogAutoSetting))) {
        // With auto-numbering on, HeaderChanged() above has already set the number from the
        // register row; this branch serves the other setting.
        EditRow(h);
        h.setValue(QStringLiteral("N_NUMBER"),
                   NewDocNumber(Settings().value(QStringLiteral("M_KEY_ID")).toInt(),
                                TD1::GetSettingInt(&Settings(), QString::fromUtf8(kNalogMethodSetting), 0)));
    }
    // The fields taken over from the original are frozen only now, after the last write to them;
    // done earlier, the lifting of the locks at the start would undo it.
    QString frozen;
    TD2::AppendQuoted({QStringLiteral("N_MF_ID"), QStringLiteral("N_MF_ACC_ID"), QStringLiteral("N_F_ID"),
                       QStringLiteral("N_ORDER_TEXT"), QStringLiteral("N_VAT_RATE"), QStringLiteral("N_VAT_VAL"),
                       QStringLiteral("N_NR_VAL")},
                      frozen);
    EditRow(h);
    h.setValue(QStringLiteral("N_DIS_FIELDS"), frozen);
    h.post();
    EditRow(h);
    // Shown here as well, because OpenKind() hides the page if the mode was not set before the
    // document was opened.
    ui->PCParams->setTabVisible(ui->PCParams->indexOf(ui->TSKoreg), true);
    // Last, with the mode set and the document's keys cleared, so that the totals are those of the
    // adjustment and no longer the original's.
    CalcTotals();
    UpdateActions();
    return true;
}

QList<TSalesDocForm::Required> TNalogForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    // These controls belong to the header panel and are found by object name: renaming one there
    // compiles, but gives null here.
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("N_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("N_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("N_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("N_TOTAL"), ui->TotalDBE},
            {QStringLiteral("N_TERMS"), ui->FormOfPaymentDBComboBox},
            {QStringLiteral("N_SHABLON_ID"), ui->ShablonDBLookupComboBox},
            {QStringLiteral("N_DOC_TYPE"), ui->DocKindIdCB},
            {QStringLiteral("N_DOG_KIND"), ui->DogKindDBEdit},
            {QStringLiteral("N_DOG_NUMBER"), ui->DogNumberEdit},
            {QStringLiteral("N_DOG_DDATE"), ui->DogDateDBEdit},
            {QStringLiteral("N_ORIG_ID"), ui->OrigCB}};
}

bool TNalogForm::ValidateKind()
{
    data::MemDataSet& h = *Header();
    // A template (-1) may lack a numeric number and may hold rates without a column, so both
    // checks are skipped for it.
    if (h.asInteger(QStringLiteral("N_IS_TEMPLATE")) != -1 &&
        !taxinvoice::IsTaxInvoiceNumber(h.asString(QStringLiteral("N_NUMBER")))) {
        core::messageDlg(QStringLiteral("Номер податкової повинен бути числом!"), core::MsgKind::Error, core::mbOK);
        return false;
    }
    if (h.asInteger(QStringLiteral("N_IS_TEMPLATE")) != -1) {
        // A document its forms have no column for can be neither printed nor exported: the
        // user is told before it is written, and writes it only when he says so.
        const QStringList rates = RatesWithoutColumn();
        if (!rates.isEmpty()) {
            QString text = rates.join(QStringLiteral("; ")) + QStringLiteral(", ") + taxinvoice::FormColumnsText() +
                           QStringLiteral(": таку податкову не можна буде ні надрукувати, ні вивантажити в XML.\r\n"
                                          "Записати все одно?");
            text[0] = text[0].toUpper();
            // Remembered as told, so that a recalculation after a refusal does not repeat the same
            // warning.
            d->toldRates = rates;
            // The last argument makes No the default button, and any answer but Yes stops the
            // save.
            if (core::messageDlg(text, core::MsgKind::Confirmation, core::mbYesNo, 0, core::mbNo) != core::mrYes)
                return false;
        }
    }
    // The fill stands first in the condition so that it runs on each save that gets this far: the
    // header gets the current codes even when no question follows.
    if (FillVatExemptArticle() && d->articleChanged) {
        d->articleChanged = false;
        if (core::messageDlg(QStringLiteral("Податкова містить товари, звільнені від ПДВ. Показати номер статті?"),
                             core::MsgKind::Confirmation, core::mbYesNo) == core::mrYes) {
            ui->PCParams->setCurrentWidget(ui->TSAdditional);
            ui->Vat0CodeDBEdit->setFocus();
            // Yes stops this save and puts the focus on the code. The header now holds the same
            // codes as the lines, so the next save passes without the question unless the lines
            // change.
            return false;
        }
    }
    return true;
}

void TNalogForm::NumberScopeOfKind(framework::NumberScope& scope) const
{
    // An adjustment is recognised by a filled N_K_ORDER_TEXT. COALESCE is needed because in SQL a
    // NULL compared with '' is not true, and such rows would drop out of the test and of its
    // negation alike.
    const data::MemDataSet& h = *Header();
    scope.lawNote = QStringLiteral("Номер податкової накладної за законом повинен бути унікальним.");
    // Tax invoices and their adjustments take their numbers from one counter.
    scope.otherKindCondition = QStringLiteral("COALESCE(N_K_ORDER_TEXT, '')<>''");
    scope.otherKindCaption = QStringLiteral("Розрахунок коригування");
    // Numbered by the month's register, the numbers begin anew every month.
    if (Settings().isTrue(QString::fromUtf8(kNalogAutoSetting)))
        scope.month = h.value(QStringLiteral("N_DDATE")).toDateTime().date();
}

void TNalogForm::BeforeHeaderWrite(bool isNew)
{
    Q_UNUSED(isNew)
    data::MemDataSet& h = *Header();
    // Reset at the start, so that a number replaced in an earlier save that failed is not reported
    // after this one.
    d->takenRow = d->newRow = 0;
    EditRow(h);
    // Templates and deleted documents take no place in the register: without a scope they neither
    // lock it nor get a number from it.
    if (h.asInteger(QStringLiteral("N_IS_TEMPLATE")) == -1 || h.asInteger(QStringLiteral("N_IS_DELETED")) == -1) {
        h.setValue(QStringLiteral("N_ROW_SCOPE"), QVariant());
        return;
    }
    const int method = TD1::GetSettingInt(&Settings(), QString::fromUtf8(kNalogMethodSetting), 0);
    const int myFirm = h.asInteger(QStringLiteral("N_MF_ID"));
    const int jur = method == 1 ? D1->OwnFirmJurId(myFirm) : 0;
    const QString scope = taxinvoice::RowScope(method, myFirm, jur);
    // An empty scope is stored as NULL, not as an empty text.
    h.setValue(QStringLiteral("N_ROW_SCOPE"), scope.isEmpty() ? QVariant() : QVariant(scope));
    const QDate date = h.value(QStringLiteral("N_DDATE")).toDateTime().date();
    // Without a scope or a valid date there is no month to lock or search, so the row stays as the
    // editor has it.
    if (scope.isEmpty() || !date.isValid()) return;
    // Under the lock of the scope and month the register of the month is what it is: a
    // number another writer took since the editor proposed it is given up for the next one.
    taxinvoice::LockRowScope(*D1, scope, date);
    auto q = D1->NewWriteQuery();
    const int own = h.asInteger(QStringLiteral("N_KEY_ID"));
    const int row = h.asInteger(QStringLiteral("N_ROW_ID"));
    // A positive number that no other document holds is kept, even if it leaves a gap; the
    // document's own stored row does not count as taken.
    if (row > 0 && !taxinvoice::RowNumberTaken(*q, method, myFirm, jur, date, row, own)) return;
    // If 38 was proposed but others have taken 38 and 39 meanwhile, the document gets 40.
    const int next = taxinvoice::MaxRowNumber(*q, method, myFirm, jur, date, own) + 1;
    EditRow(h);
    h.setValue(QStringLiteral("N_ROW_ID"), next);
    // The number moves along only if it is blank or still repeats the old row: "38" becomes "40",
    // while a "1038" typed by the user stays.
    const QString number = h.asString(QStringLiteral("N_NUMBER")).trimmed();
    if (Settings().isTrue(QString::fromUtf8(kNalogAutoSetting)) &&
        (number.isEmpty() || number == QString::number(row)))
        h.setValue(QStringLiteral("N_NUMBER"), QString::number(next));
    // A document that had no row lost nothing to anyone, so only a replaced number is kept for the
    // message of WrittenKind().
    if (row > 0) {
        d->takenRow = row;
        d->newRow = next;
    }
}

void TNalogForm::WriteLinks(int key, db::Query& auxQuery)
{
    data::MemDataSet* links = Links();
    if (!links) return;
    // Every link is this tax invoice's ("NALOG") except an adjustment's link to the tax
    // invoice it corrects, which keeps "NALOG_KOREG".
    if (links->isActive()) {
        // The kinds are set right before the write because DetailSets() reads back these two
        // alone; a link stored under another or a blank kind would be missing when the document is
        // opened again.
        const int field = links->fieldIndex(QStringLiteral("TS_SLAVE_TABLE"));
        const int row = links->recNo();
        for (int r = 0; r < links->recordCount(); ++r) {
            const QString kind = links->value(r, field).toString().trimmed();
            if (kind == QLatin1String("NALOG") || kind == QLatin1String("NALOG_KOREG")) continue;
            links->setRecNo(r);
            links->edit();
            links->setValue(QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("NALOG"));
            links->post();
        }
        // The loop moved the current row, on which UpdateDogAction and FillContractFromMaster()
        // depend, so it is put back.
        if (row >= 0 && row < links->recordCount()) links->setRecNo(row);
    }
    Session()->WriteDetail(key, QString(), QString(), *links, QStringLiteral("TS_SLAVE_ID"), QStringLiteral("TS_KEY_ID"),
                           QStringLiteral("TBL_SLAVE"), auxQuery, D1->WriteQuery(), {}, {},
                           QStringLiteral("TBL_SLAVE_KEY_GEN"));
}

void TNalogForm::WrittenKind(int key)
{
    Q_UNUSED(key)
    if (!d->takenRow) return;
    // Tells the number pair that BeforeHeaderWrite() left: with 38 taken and 40 given, both appear
    // in the message.
    core::messageDlg(QStringLiteral("Порядковий номер %1 тим часом отримала інша податкова цього місяця. Податкова "
                                    "записана з порядковим номером %2.")
                         .arg(d->takenRow)
                         .arg(d->newRow),
                     core::MsgKind::Information, core::mbOK);
    d->takenRow = d->newRow = 0;
}

void TNalogForm::ShownKind()
{
    UpdateTexts();
    UpdateActions();
    // What the document held when it was shown (stored, or taken from its master) is told
    // by its save; what the user adds from now on, at once.
    d->toldRates = RatesWithoutColumn();
    // Turned on only after toldRates is filled; the other way round, a recalculation in between
    // would warn of rates the document came with.
    d->shown = true;
}

} // namespace sales
