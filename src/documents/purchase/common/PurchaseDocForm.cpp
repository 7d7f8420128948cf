#include "documents/purchase/common/PurchaseDocForm.h"
#include "documents/purchase/common/PaymentShare.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/LineSigns.h"
#include "framework/dm2/StockControl.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/MasterDocForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>

namespace purchase {

struct TPurchaseDocForm::Private {
    const PurchaseDocKind* kind = nullptr;
    core::SettingsList settings;
    QPointer<TClientDS> session;
    db::Query* listDataSet = nullptr;
    TDocHeaderForm* header = nullptr;
    TTovarGridForm* goods = nullptr;
    TMasterDocForm* masters = nullptr;
    CommonControls controls;
    int goodsIndex = 0;
    int linksIndex = 0;
    int key = 0;         // the key the writes use: the document's, or the one a failed save took
    int written = 0;     // the key of the committed document
    bool fromSource = false;   // a new document filled from a stored one (a copy, a template)
    bool calculating = false;
    QMetaObject::Connection splitConnection;
    QList<QMetaObject::Connection> linkConnections;
    QString linkedMasters;   // the masters the links named when last seen
    QString vatBasis;        // where the payment's VAT came from (empty: the rates)
};

namespace {
// The links' masters as one text ("SCHET:7 DOG:3 "), to tell a change of them.
QString linkedMasterList(const data::MemDataSet& links)
{
    QString list;
    if (!links.isActive()) return list;
    const int table = links.fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
    const int key = links.fieldIndex(QStringLiteral("TS_MASTER_ID"));
    if (table < 0 || key < 0) return list;
    for (int row = 0; row < links.recordCount(); ++row)
        list += links.value(row, table).toString().trimmed() + u':' + links.value(row, key).toString() + u' ';
    return list;
}
} // namespace

TPurchaseDocForm::TPurchaseDocForm(const PurchaseDocKind& kind, QWidget* parent)
    : TDocEditorDialog(parent), d(std::make_unique<Private>())
{
    d->kind = &kind;
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TPurchaseDocForm::~TPurchaseDocForm() { CloseDocument(); }

void TPurchaseDocForm::CloseDocument()
{
    QObject::disconnect(d->splitConnection);
    for (const QMetaObject::Connection& c : std::as_const(d->linkConnections)) QObject::disconnect(c);
    d->linkConnections.clear();
    // The panels go before the session whose sets they show.
    delete d->header;
    d->header = nullptr;
    delete d->goods;
    d->goods = nullptr;
    delete d->masters;
    d->masters = nullptr;
    delete d->session.data();
}

void TPurchaseDocForm::ResetWriteKey()
{
    d->key = 0;
    d->written = 0;
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: 0"));
}

const PurchaseDocKind& TPurchaseDocForm::Kind() const { return *d->kind; }
QString TPurchaseDocForm::Table() const { return QString::fromLatin1(d->kind->table); }
QString TPurchaseDocForm::Col(const char* name) const
{
    return QString::fromLatin1(d->kind->prefix) + QLatin1String(name);
}
TClientDS* TPurchaseDocForm::Session() const { return d->session; }
data::MemDataSet* TPurchaseDocForm::Header() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
data::MemDataSet* TPurchaseDocForm::Goods() const
{
    return d->session && d->goodsIndex ? d->session->ClientDataSet(d->goodsIndex) : nullptr;
}
data::MemDataSet* TPurchaseDocForm::Links() const
{
    return d->session && d->linksIndex ? d->session->ClientDataSet(d->linksIndex) : nullptr;
}
TDocHeaderForm* TPurchaseDocForm::HeaderPanel() const { return d->header; }
TTovarGridForm* TPurchaseDocForm::GoodsPanel() const { return d->goods; }
TMasterDocForm* TPurchaseDocForm::MasterPanel() const { return d->masters; }
const core::SettingsList& TPurchaseDocForm::Settings() const { return d->settings; }
db::Query* TPurchaseDocForm::ListDataSet() const { return d->listDataSet; }
int TPurchaseDocForm::WrittenKey() const { return d->written; }
void TPurchaseDocForm::SetCommonControls(const CommonControls& controls) { d->controls = controls; }
const TPurchaseDocForm::CommonControls& TPurchaseDocForm::Controls() const { return d->controls; }

TPurchaseDocForm::SessionLayout TPurchaseDocForm::Layout(int key) const
{
    SessionLayout layout;
    const QString table = Table();
    if (d->kind->totals == PurchaseTotals::Goods) {
        layout.sets << DetailSet{QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND "
                                                "(TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"),
                                 {QStringLiteral("TT_DOC_TABLE"), QStringLiteral("TT_DOC_ID")},
                                 {table, QString::number(key)}};
        layout.goodsIndex = layout.sets.size();
    }
    layout.sets << DetailSet{QStringLiteral("SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE=:TS_SLAVE_TABLE) AND "
                                            "(TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY TS_KEY_ID"),
                             {QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")},
                             {table, QString::number(key)}};
    layout.linksIndex = layout.sets.size();
    return layout;
}

void TPurchaseDocForm::OpenDocument(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    d->settings = settings;
    d->listDataSet = listDataSet;
    d->key = key;
    d->fromSource = false;
    CloseDocument();
    d->session = new TClientDS(this);
    // Saved over another user's save (the concurrent-change question answered Yes): the
    // header is written with the totals and every figure of the lines as they will be
    // stored, the other user's and this one's, in the same write.
    d->session->BeforeWrite = [this](TClientDS& session, data::MemDataSet& dataSet, int keyId) {
        if (&dataSet == Header() && session.RecordChangedMeanwhile() && keyId != 0) TotalsOfStoredLines(keyId);
    };
    const SessionLayout layout = Layout(key);
    TStr1Array sql{D1->RecordSelectSql(Table(), false)};
    TStr2Array names{{Col("KEY_ID")}};
    TStr2Array values{{QString::number(key)}};
    for (const DetailSet& set : layout.sets) {
        sql << set.sql;
        names << set.names;
        values << set.values;
    }
    d->goodsIndex = layout.goodsIndex;
    d->linksIndex = layout.linksIndex;
    d->session->OpenTables(D1->Database(), D1->ReadTransaction(), sql, names, values, Col("DIS_FIELDS"));
    if (data::MemDataSet* goods = Goods()) {
        // Names in the order the database lists them (an index orders text so), so the
        // editor lists the lines as its printout does and as a document made from it does.
        goods->addIndex(QStringLiteral("main"), QStringLiteral("TT_SNAME;TT_KEY_ID"));
        goods->setIndexName(QStringLiteral("main"));
    }
    BindCommonControls();
    OpenKind();
    EmbedPanels();
    if (d->kind->totals == PurchaseTotals::Split) {
        // The typed total is split again whenever it or a rate changes.
        d->splitConnection = connect(Header(), &data::MemDataSet::dataChanged, this, [this](const QString& field) {
            for (const char* name : {"TOTAL", "VAT_VAL", "NR_VAL"})
                if (field.compare(Col(name), Qt::CaseInsensitive) == 0) {
                    CalcTotals();
                    return;
                }
        });
        // A document linked or unlinked changes whose VAT the amount carries; the links'
        // other changes (the keys the save fills in) leave the amount's parts alone.
        if (data::MemDataSet* links = Links()) {
            d->linkedMasters = linkedMasterList(*links);
            for (auto signal : {&data::MemDataSet::rowChanged, &data::MemDataSet::rowRemoved})
                d->linkConnections << connect(links, signal, this, [this, links](int) {
                    const QString masters = linkedMasterList(*links);
                    if (masters == d->linkedMasters) return;
                    d->linkedMasters = masters;
                    CalcTotals();
                });
        }
        CalcTotals();
    }
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: ") + QString::number(key));
    if (d->controls.pages) d->controls.pages->setCurrentIndex(0);
    setWindowTitle(QString::fromUtf8(d->kind->caption));
}

void TPurchaseDocForm::EmbedPanels()
{
    data::MemDataSet* header = Header();
    const auto recompute = [this] { CalcTotals(); };
    if (d->goodsIndex && d->controls.panelGoods) {
        TD1::GoodsGridBinding g;
        g.table = PanelTable();
        g.header = header;
        g.goods = Goods();
        g.dateField = Col("DDATE");
        g.rateField = d->kind->rate ? Col("KURS") : QString();
        g.myFirmField = Col("MF_ID");
        g.accountField = Col("MF_ACC_ID");
        g.firmField = Col("F_ID");
        g.vatValueField = Col("VAT_VAL");
        g.taxValueField = Col("NR_VAL");
        g.goodsGroup = GoodsGroupRoot();
        g.changed = recompute;
        g.settings = &d->settings;
        d->goods = qobject_cast<TTovarGridForm*>(D1->EmbedGoodsGrid(d->controls.panelGoods, g));
        // A goods line's composite order is stored under the line's key once it is written.
        QPointer<TTovarGridForm> panel = d->goods;
        d->session->AfterWrite = [panel](TClientDS&, data::MemDataSet& dataSet, int keyId) {
            if (panel) panel->SaveOrderAfterWrite(dataSet, keyId);
        };
    }
    if (d->controls.panelHeader) {
        TD1::DocHeaderBinding h;
        h.table = PanelTable();
        h.header = header;
        h.goods = Goods();
        h.numberField = Col("NUMBER");
        h.dateField = Col("DDATE");
        // Kinds whose totals come from attached invoices have no rates of their own.
        const auto own = [header](const QString& field) { return header->hasField(field) ? field : QString(); };
        h.vatValueField = own(Col("VAT_VAL"));
        h.taxValueField = own(Col("NR_VAL"));
        h.vatRateField = own(Col("VAT_RATE"));
        h.firmField = Col("F_ID");
        h.myFirmField = Col("MF_ID");
        h.accountField = Col("MF_ACC_ID");
        h.rateField = d->kind->rate ? Col("KURS") : QString();
        h.templateField = Col("SHABLON_ID");
        h.changed = recompute;
        h.settings = &d->settings;
        d->header = qobject_cast<TDocHeaderForm*>(D1->EmbedDocHeader(d->controls.panelHeader, h));
        if (d->header && d->kind->numbering != PurchaseNumbering::None)
            d->header->SetNewNumberHandler([this] {
                data::MemDataSet* h = Header();
                if (!h) return;
                const QString number = NewDocNumber(h->asInteger(Col("MF_ID")), NumberingMethod());
                if (number.isEmpty()) return;
                EditCurrentRow(*h);
                h->setValue(Col("NUMBER"), number);
            });
    }
    if (d->linksIndex && d->controls.masterPage)
        d->masters = qobject_cast<TMasterDocForm*>(D1->EmbedMasterDocs(d->controls.masterPage, Table(), Links(), d->settings));
    // The text that names the masters: a cash order's «Підстава», the others' order text.
    if (d->masters && Header())
        d->masters->SetBasisText(Header(), Header()->hasField(Col("USAGE")) ? Col("USAGE") : Col("ORDER_TEXT"));
}

int TPurchaseDocForm::NumberingMethod() const
{
    if (d->kind->numbering == PurchaseNumbering::OwnFirm) return 0;
    return TD1::GetSettingInt(&d->settings, QString::fromUtf8(d->kind->numberingSetting), 0);
}

void TPurchaseDocForm::BindCommonControls()
{
    data::MemDataSet* header = Header();
    if (d->controls.total) {
        d->controls.total->SetDataField(Col("TOTAL"));
        d->controls.total->SetDataSource(header);
        // The total of a goods kind is what its lines come to: shown, never typed (a typed
        // total would be replaced by the recomputation at the latest on saving). A split
        // kind's total is the amount the user types.
        if (d->kind->totals == PurchaseTotals::Goods) d->controls.total->SetAlwaysReadOnly(true);
    }
    if (d->controls.templateBox) {
        d->controls.templateBox->SetDataField(Col("SHABLON_ID"));
        d->controls.templateBox->SetDataSource(header);
    }
    WireButtons(d->controls.save, d->controls.cancel, d->controls.help);
    connect(header, &data::MemDataSet::afterScroll, this, &TPurchaseDocForm::ShowTotals, Qt::UniqueConnection);
}

void TPurchaseDocForm::LoadTemplateBox()
{
    FillTemplateBox(d->controls.templateBox, d->header);
}

void TPurchaseDocForm::InitNewDocument(bool withNumber)
{
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    // The copy is a document of its own: every row it keeps is written as a new one.
    TD1::SetFieldsOnAllRows(h, {Col("KEY_ID"), Col("DIS_FIELDS")}, {QVariant(), QVariant()});
    sales::ClearSourceMarks(h, QString::fromLatin1(d->kind->prefix));
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.readOnly) h.setFieldReadOnly(f.name, false);
    if (data::MemDataSet* goods = Goods())
        TD1::SetFieldsOnAllRows(*goods, {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"),
                                         QStringLiteral("TT_DOC_TABLE")},
                                {QVariant(), QVariant(), QVariant()});
    if (data::MemDataSet* links = Links()) TD1::SetFieldsOnAllRows(*links, {QStringLiteral("TS_KEY_ID")}, {QVariant()});
    d->fromSource = d->key != 0;
    d->key = 0;
    d->written = 0;
    EditCurrentRow(h);
    const int myFirm = d->settings.value(QStringLiteral("M_KEY_ID")).toInt();
    if (withNumber && d->kind->numbering != PurchaseNumbering::None) {
        h.setValue(Col("NUMBER"), NewDocNumber(myFirm, NumberingMethod()));
        EditCurrentRow(h);
    }
    h.setValue(Col("DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    h.setValue(Col("MF_ID"), myFirm);
    h.setValue(Col("MF_ACC_ID"), TD2::GetMyFirmMainBank(myFirm));
    h.setValue(Col("ACTIVE"), -1);
    if (h.hasField(Col("IS_TEMPLATE"))) h.setValue(Col("IS_TEMPLATE"), 0);
    h.setValue(Col("IS_DELETED"), 0);
    InitKind(withNumber);
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: 0"));
}

QString TPurchaseDocForm::NewDocNumber(int myFirmKey, int method)
{
    QString number;
    if (method == 0)
        D2->NextDocNumber(QStringLiteral("MY_FIRM"), myFirmKey, Table(), QString(), QString(), number);
    else if (method == 1)
        D2->NextDocNumber(QStringLiteral("JUR_FIRM"), D1->OwnFirmJurId(myFirmKey), Table(), QString(), QString(),
                          number);
    return number;
}

double TPurchaseDocForm::CalcTotals()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || d->calculating) return h ? HeaderNumber(*h, Col("TOTAL")) : 0;
    d->calculating = true;
    double total = 0;
    try {
        switch (d->kind->totals) {
        case PurchaseTotals::Goods:
        case PurchaseTotals::Attached: {
            const bool attached = d->kind->totals == PurchaseTotals::Attached;
            data::MemDataSet* goods = attached ? AttachedGoods() : Goods();
            if (!goods || !goods->isActive()) {
                total = HeaderNumber(*h, Col("TOTAL"));
                break;
            }
            EditCurrentRow(*h);
            // Attached invoices keep their own sums: they are added as stored, at rates 0.
            total = TD1::CalcGoodsTotals(Col("TOTAL"), Col("TOTAL_NET"), attached ? 0 : HeaderNumber(*h, Col("VAT_VAL")),
                                         attached ? 0 : HeaderNumber(*h, Col("NR_VAL")), Col("VAT"), Col("NR"),
                                         !attached && CorrectionMode(), attached, *h, *goods, d->settings);
            TotalsChanged();
            break;
        }
        case PurchaseTotals::Split:
            if (h->isEmpty()) break;
            // An amount typed as 0 has no parts: left alone, the former ones would be saved
            // beside it as totals that no longer add up.
            if (!h->isNull(Col("TOTAL")) && HeaderNumber(*h, Col("TOTAL")) == 0) {
                for (const char* part : {"TOTAL_NET", "VAT", "NR"})
                    if (h->isNull(Col(part)) || HeaderNumber(*h, Col(part)) != 0) {
                        EditCurrentRow(*h);
                        h->setValue(Col(part), 0.0);
                    }
                break;
            }
            EditCurrentRow(*h);
            // Paid for documents, the amount carries their VAT in its share (their lines may
            // be at several rates), the payment that completes them what the others left;
            // with none, it is split at the order's rates.
            if (Links() && !h->isNull(Col("TOTAL")) && D1) {
                auto q = D1->NewQuery();
                const PaymentShare share =
                    SharePayment(*q, HeaderNumber(*h, Col("TOTAL")), PaidDocumentsOf(*Links()), Table(),
                                 h->asInteger(Col("KEY_ID")), core::DocumentRounding(d->settings));
                if (share.byDocuments) {
                    EditCurrentRow(*h);
                    h->setValue(Col("TOTAL_NET"), share.amounts.net);
                    h->setValue(Col("VAT"), share.amounts.vat);
                    h->setValue(Col("NR"), share.amounts.tax);
                    d->vatBasis = PaymentShareText(share);
                    total = share.amounts.gross;
                    break;
                }
            }
            d->vatBasis.clear();
            total = TD1::SplitGrossTotal(Col("TOTAL"), Col("TOTAL_NET"), HeaderNumber(*h, Col("VAT_VAL")),
                                         HeaderNumber(*h, Col("NR_VAL")), Col("VAT"), Col("NR"), *h, d->settings);
            break;
        }
    } catch (...) {
        d->calculating = false;
        throw;
    }
    d->calculating = false;
    ShowTotals();
    return total;
}

void TPurchaseDocForm::ShowTotals()
{
    data::MemDataSet* h = Header();
    const auto text = [h](const QString& field) {
        if (!h || !h->isActive() || h->isEmpty() || h->isNull(field)) return QString();
        return core::FormatFloat(QStringLiteral("#,##0.00"), h->asFloat(field));
    };
    if (d->controls.net) d->controls.net->setText(text(Col("TOTAL_NET")));
    if (d->controls.vat) d->controls.vat->setText(text(Col("VAT")));
    if (d->controls.tax) d->controls.tax->setText(text(Col("NR")));
    ShowVatBasis(d->vatBasis);
}

void TPurchaseDocForm::ShowVatBasis(const QString& text)
{
    d->vatBasis = text;
    if (!d->controls.vatBasis) return;
    d->controls.vatBasis->setText(text);
    d->controls.vatBasis->setVisible(!text.isEmpty());
}

void TPurchaseDocForm::ApplyPresets(const QStringList& names, const QStringList& values)
{
    if (!d->session || names.isEmpty()) return;
    for (int i = 0; i <= d->session->ChildCount(); ++i) {
        data::MemDataSet* ds = d->session->ClientDataSet(i);
        if (!ds || !ds->isActive()) continue;
        // A set none of whose columns is preset gets no row of its own.
        bool any = false;
        for (const QString& n : names) any = any || ds->hasField(n);
        if (any) TD2::SetDataSetValues(ds, names, values);
    }
}

QWidget* TPurchaseDocForm::RequiredControl(const QString& field) const
{
    const auto inHeader = [this](const char* name) -> QWidget* {
        return d->header ? d->header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    if (field == Col("F_ID")) return inHeader("FirmsLookupCB");
    if (field == Col("NUMBER")) return inHeader("NumberDBE");
    if (field == Col("DDATE")) return inHeader("DateDBE");
    if (field == Col("TOTAL") && d->controls.total) return d->controls.total;
    if (field == Col("SHABLON_ID") && d->controls.templateBox) return d->controls.templateBox;
    return KindControl(field);
}

void TPurchaseDocForm::RefuseEmptyGoodsTotal()
{
    const data::MemDataSet* goods = Goods();
    const QString total = TD1::ControlCaption(RequiredControl(Col("TOTAL")));
    const QString named = total.isEmpty() ? QStringLiteral("Сума документу") : QStringLiteral("«") + total + QStringLiteral("»");
    const QString text =
        !goods || goods->isEmpty()
            ? QStringLiteral("У документі немає жодного рядка товару: додайте хоча б один рядок товару. ") + named +
                  QStringLiteral(" рахується з рядків товарів.")
            : QStringLiteral("Рядки товарів дають суму 0: вкажіть у них кількість і ціну. ") + named +
                  QStringLiteral(" рахується з рядків товарів.");
    QWidget* lines = d->goods && d->goods->ListPanel() ? static_cast<QWidget*>(d->goods->ListPanel()->Grid()) : nullptr;
    const auto focus = [lines] {
        if (!lines) return;
        try {
            TD1::FocusControl(lines);
        } catch (...) {
            // The message still names what is missing.
        }
    };
    focus();
    core::messageDlg(text, core::MsgKind::Warning, core::mbOK);
    focus();
}

bool TPurchaseDocForm::SaveDocument()
{
    if (!d->session) return false;
    // What the controls hold goes into the sets before anything is decided.
    if (!d->session->CommitTypedForSave()) return false;
    data::MemDataSet& h = *Header();
    if (!BeforeSaveKind()) return false;
    // 1. The write right.
    if (!D1->CheckActionRight(Table(), 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(d->settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    // 2. The required columns, in the kind's order.
    const bool isTemplate = h.hasField(Col("IS_TEMPLATE")) && h.asInteger(Col("IS_TEMPLATE")) == -1;
    if (d->kind->requiredForTemplate || !isTemplate) {
        QList<QWidget*> controls;
        QStringList fields;
        for (const QString& field : RequiredColumnsOf(*d->kind)) {
            // The total of a document of goods lines is theirs: no line (or lines summing to
            // nothing) is what is missing, not a figure to type.
            if (field == Col("TOTAL") && d->kind->totals == PurchaseTotals::Goods && Goods() &&
                TD1::IsFieldEmpty(h, field)) {
                if (!TD1::CheckRequiredFieldsWithMessage(h, controls, fields)) return false;
                RefuseEmptyGoodsTotal();
                return false;
            }
            fields << field;
            controls << RequiredControl(field);
        }
        if (!fields.isEmpty() && !TD1::CheckRequiredFieldsWithMessage(h, controls, fields)) return false;
    }
    if (data::MemDataSet* goods = Goods();
        goods && !framework::lines::LinesAccepted(framework::lines::SignsOf(PanelTable()), *goods, [this](int row) {
            sales::ShowGoodsRow(Goods(), GoodsPanel(), Controls().pages, Controls().panelGoods, row);
        }))
        return false;
    if (!CheckKindBeforeWrite()) return false;
    if (d->kind->numbering != PurchaseNumbering::None) {
        framework::NumberScope scope;
        scope.table = Table();
        scope.kindCaption = QString::fromUtf8(d->kind->caption);
        if (NumberingMethod() == 1) scope.range = framework::NumberScope::Range::LegalEntity;
        if (!sales::ConfirmDocNumber(h, QString::fromLatin1(d->kind->prefix), scope, RequiredControl(Col("NUMBER"))))
            return false;
    }
    // 3. Insert or update.
    const QString operation = d->key != 0 ? QStringLiteral("U") : QStringLiteral("I");
    // 4. The totals of the lines, as they are written.
    if (d->kind->totals != PurchaseTotals::Split) CalcTotals();
    if (!WriteDocument(operation)) return false;
    // 7. The journal entry, after the write.
    if (d->kind->journal && D2 && h.asInteger(Col("IS_DELETED")) != -1)
        D2->LogDocOperation(Table(), d->written, operation, d->settings);
    return true;
}

bool TPurchaseDocForm::WriteDocument(const QString& operation)
{
    data::MemDataSet& h = *Header();
    // Rows a preset opened and nobody filled are no rows.
    for (int i = 1; i <= d->session->ChildCount(); ++i)
        if (data::MemDataSet* ds = d->session->ClientDataSet(i); ds && sales::IsEditing(*ds)) ds->checkBrowseMode();
    int key = d->key;
    try {
        D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        if (sales::IsEditing(h)) h.post();
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), h.asInteger(Col("MF_ID")),
                                     QString::fromLatin1(d->kind->generator), Col("MF_ID"), Col("USERNAME"),
                                     Col("KEY_ID"), Col("CHNG_DDATE"), Table(), {}, QString(), D1->WriteQuery(), *aux,
                                     h, key)) {
            // Declined (the concurrent-change question answered No): nothing is written,
            // the transaction ends, and the user keeps his edits in the open editor.
            aux.reset();
            D1->RollbackWrite();
            return false;
        }
        d->key = key;
        bool linksWritten = true;
        if (data::MemDataSet* links = Links())
            linksWritten = d->session->WriteDetail(key, Table(), QStringLiteral("TS_SLAVE_TABLE"), *links,
                                                   QStringLiteral("TS_SLAVE_ID"), QStringLiteral("TS_KEY_ID"),
                                                   QStringLiteral("TBL_SLAVE"), *aux, D1->WriteQuery(), {}, {},
                                                   QStringLiteral("TBL_SLAVE_KEY_GEN"));
        if (data::MemDataSet* goods = Goods(); goods && linksWritten) {
            d->session->WriteDetail(key, Table(), QStringLiteral("TT_DOC_TABLE"), *goods, QStringLiteral("TT_DOC_ID"),
                                    QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *aux, D1->WriteQuery(),
                                    {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
            // Saved over another user's save: the lines are shown as stored, the other
            // user's with this one's, as the header's totals counted them.
            if (d->session->RecordChangedMeanwhile()) AdoptStoredGoods(*d->session, key, Table(), *goods);
        }
        WriteKind(key, operation == QLatin1String("I"));
        aux.reset();
        // Under stock control nothing is written that takes the stock below nothing (a
        // write-off act, a return to the supplier).
        if (const QString refusal = framework::stock::WriteRefusal(d->settings, h.asInteger(Col("MF_ID")));
            !refusal.isEmpty()) {
            D1->RollbackWrite();
            core::messageDlg(refusal, core::MsgKind::Error, core::mbOK);
            return false;
        }
        D1->CommitWrite();
        d->written = key;
    } catch (const db::DbError& e) {
        // Rolled back and told; the editor stays open with the user's edits.
        D1->ReportDbWriteError(e);
        // Counted over the stored lines in the write, the totals shown are those of the
        // user's own lines again, as the lines are.
        if (d->session && d->session->RecordChangedMeanwhile()) CalcTotals();
        return false;
    } catch (...) {
        D1->RollbackWrite();
        throw;
    }
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: ") + QString::number(key));
    WrittenKind(key);
    if (d->listDataSet) D1->ReopenAndLocate(Col("KEY_ID"), key, true, d->listDataSet);
    return true;
}

void TPurchaseDocForm::TotalsOfStoredLines(int key)
{
    data::MemDataSet* goods = Goods();
    data::MemDataSet* h = Header();
    if (!goods || !h || !goods->isActive() || d->kind->totals != PurchaseTotals::Goods) return;
    // The user's own lines and changes stay for the lines' write that follows, with the
    // lines' amounts the count changed.
    CountOverStoredGoods(*d->session, key, Table(), *goods, [this] { CalcTotals(); });
    if (sales::IsEditing(*h)) h->post();
}

QAbstractButton* TPurchaseDocForm::SaveButton() const { return d->controls.save; }

bool TPurchaseDocForm::IsUnwrittenCopy() const { return d->fromSource && d->written == 0; }

bool TPurchaseDocForm::HasUserChanges() const { return d->session && d->session->HasUserChanges(); }

QString TPurchaseDocForm::DocumentNumber() const
{
    const data::MemDataSet* h = Header();
    return h && h->isActive() && !h->isEmpty() && h->hasField(Col("NUMBER")) ? h->asString(Col("NUMBER")).trimmed()
                                                                               : QString();
}

void TPurchaseDocForm::PrepareShowing()
{
    if (d->header) d->header->PrepareForShow();
    LoadTemplateBox();
    CalcTotals();
    ShownKind();
    // What the program filled in up to here is no change of the user's.
    if (d->session && !d->session->HasProgramState()) d->session->MarkProgramState();
}

core::TaxAmounts DocumentTaxes(const QString& table, const QList<int>& keys)
{
    // The documents a payment is made for: those with goods lines and totals of their own.
    static const QStringList goodsDocuments{QStringLiteral("DOG"), QStringLiteral("SCHET"), QStringLiteral("RASHOD"),
                                            QStringLiteral("ACT"), QStringLiteral("SCHETIN")};
    core::TaxAmounts sum;
    if (keys.isEmpty() || !goodsDocuments.contains(table) || !D1) return sum;
    QStringList list;
    for (int key : keys) list << QString::number(key);
    const QString prefix = core::TableKeyColumn(table).chopped(6);   // "SIN_" of "SIN_KEY_ID"
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT SUM(%1TOTAL) AS T, SUM(%1VAT) AS V, SUM(%1NR) AS N, COUNT(*) AS C, "
                             "COUNT(%1VAT) AS CV FROM %2 WHERE %1KEY_ID IN (%3)")
                  .arg(prefix, table, list.join(QLatin1Char(','))));
    q->open();
    // A document that never had its VAT computed gives no share to go by.
    if (q->isEmpty() || q->field(QStringLiteral("CV")).asInteger() < q->field(QStringLiteral("C")).asInteger())
        return sum;
    sum.gross = q->field(QStringLiteral("T")).asFloat();
    sum.vat = q->field(QStringLiteral("V")).asFloat();
    sum.tax = q->field(QStringLiteral("N")).asFloat();
    return sum;
}

core::TaxAmounts LinkedDocumentTaxes(const data::MemDataSet& links)
{
    return PaidDocumentsTaxes(PaidDocumentsOf(links));
}

} // namespace purchase
