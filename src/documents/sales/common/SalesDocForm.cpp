/*
 * Carries one document through an editor, from loading to the committed record. OpenDocument comes
 * first: it creates the session whose data sets Header, Goods and Links return, then embeds the
 * panels over them; InitNewDocument can then turn what was loaded into a new document.
 * SaveDocument passes through ValidateDocument, ConfirmNumber and WriteDocument, any of which can
 * stop it. The kind's description switches goods, links, numbering and journal on or off, and the
 * hooks named after Kind let a concrete editor add its own step at each stage.
 */
#include "documents/sales/common/SalesDocForm.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/LineSigns.h"
#include "framework/dm2/StockControl.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/MasterDocForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/Error.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QShowEvent>
#include <QTabWidget>
#include <optional>

namespace sales {

// The state of one open editor. The panels and the session are created per opening and released
// together in CloseDocument.
struct TSalesDocForm::Private {
    const SalesDocKind* kind = nullptr;
    core::SettingsList settings;
    QPointer<TClientDS> session;
    db::Query* listDataSet = nullptr;
    TDocHeaderForm* header = nullptr;
    TTovarGridForm* goods = nullptr;
    TMasterDocForm* masters = nullptr;
    CommonControls controls;
    // Index of the goods set in the session; 0 means there is none, since set 0 is the header.
    // linksIndex follows the same rule.
    int goodsIndex = 0;
    int linksIndex = 0;
    int key = 0;          // the key the writes use: the document's, or one a failed save took
    int written = 0;      // the key of the committed document
    bool fromSource = false;   // a new document filled from a stored one (a copy, a template)
    QString lastOperation;
    // Stays set until a write succeeds, so a failed save leaves it for the next attempt.
    std::optional<MasterCounter> masterCounter;
    QString counterNote;   // told after the commit: the counter gave another number
    std::function<void(int)> extraWrite;
};

TSalesDocForm::TSalesDocForm(const SalesDocKind& kind, QWidget* parent)
    : TDocEditorDialog(parent), d(std::make_unique<Private>())
{
    // Only the address is kept, so the kind object must outlive the form.
    d->kind = &kind;
    // Closing leaves the object alive, so its owner can still ask for WrittenKey afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

// Runs while d still exists; left to the base class, the child panels would be destroyed after the
// state they refer to.
TSalesDocForm::~TSalesDocForm() { CloseDocument(); }

// A second call finds null pointers and does nothing: the panels are reset by hand, and the
// QPointer clears itself when the session is deleted.
void TSalesDocForm::CloseDocument()
{
    // The panels go before the session whose sets they show.
    delete d->header;
    d->header = nullptr;
    delete d->goods;
    d->goods = nullptr;
    delete d->masters;
    d->masters = nullptr;
    delete d->session.data();
}

const SalesDocKind& TSalesDocForm::Kind() const { return *d->kind; }
// Joins prefix and name with nothing between them, so the prefix has to bring its own separator.
QString TSalesDocForm::Col(const char* name) const { return QString::fromLatin1(d->kind->prefix) + QLatin1String(name); }
// A null amount gives an empty text, while a stored zero is formatted as a number, so the two can
// be told apart on screen.
QString TSalesDocForm::HeaderMoney(const QString& column) const
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive() || h->isEmpty() || h->isNull(column)) return QString();
    return core::FormatFloat(QStringLiteral("#,##0.00"), h->asFloat(column));
}
TClientDS* TSalesDocForm::Session() const { return d->session; }
// Null before OpenDocument and after CloseDocument; callers outside the save path test for it.
data::MemDataSet* TSalesDocForm::Header() const { return d->session ? d->session->ClientDataSet(0) : nullptr; }
data::MemDataSet* TSalesDocForm::Goods() const
{
    return d->session && d->goodsIndex ? d->session->ClientDataSet(d->goodsIndex) : nullptr;
}
data::MemDataSet* TSalesDocForm::Links() const
{
    return d->session && d->linksIndex ? d->session->ClientDataSet(d->linksIndex) : nullptr;
}
TDocHeaderForm* TSalesDocForm::HeaderPanel() const { return d->header; }
TTovarGridForm* TSalesDocForm::GoodsPanel() const { return d->goods; }
TMasterDocForm* TSalesDocForm::MasterPanel() const { return d->masters; }
const core::SettingsList& TSalesDocForm::Settings() const { return d->settings; }
db::Query* TSalesDocForm::ListDataSet() const { return d->listDataSet; }
int TSalesDocForm::WrittenKey() const { return d->written; }
void TSalesDocForm::SetExtraWrite(std::function<void(int key)> write) { d->extraWrite = std::move(write); }
void TSalesDocForm::SetMasterCounter(const MasterCounter& counter) { d->masterCounter = counter; }
const TSalesDocForm::MasterCounter* TSalesDocForm::PendingMasterCounter() const
{
    return d->masterCounter ? &*d->masterCounter : nullptr;
}
int TSalesDocForm::LinksIndex() const { return d->linksIndex; }
void TSalesDocForm::SetCommonControls(const CommonControls& controls) { d->controls = controls; }
const TSalesDocForm::CommonControls& TSalesDocForm::Controls() const { return d->controls; }

// A missing or empty header counts as new too, so the question can be asked before a document is
// open.
bool TSalesDocForm::IsNew() const
{
    data::MemDataSet* h = Header();
    return !h || h->isEmpty() || h->asInteger(Col("KEY_ID")) == 0;
}

// Gives the detail queries in session order, goods before links. Parameter names and values are
// matched by position, so both lists of a set must keep the same order and length.
QList<TSalesDocForm::DetailSet> TSalesDocForm::DetailSets(int key) const
{
    QList<DetailSet> sets;
    const QString table = QString::fromLatin1(d->kind->table);
    if (d->kind->goods)
        sets << DetailSet{QStringLiteral("SELECT TT.* FROM DOC_TOVAR TT  WHERE (TT.TT_DOC_ID=:TT_DOC_ID) AND "
                                         "(TT_DOC_TABLE=:TT_DOC_TABLE)  ORDER BY TT_SNAME COLLATE WIN1251_UA, TT_KEY_ID"),
                          {QStringLiteral("TT_DOC_ID"), QStringLiteral("TT_DOC_TABLE")}, {QString::number(key), table}};
    if (d->kind->links)
        sets << DetailSet{QStringLiteral("SELECT TS.* FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE=:TS_SLAVE_TABLE) AND "
                                         "(TS_SLAVE_ID=:TS_SLAVE_ID)  ORDER BY TS_KEY_ID"),
                          {QStringLiteral("TS_SLAVE_TABLE"), QStringLiteral("TS_SLAVE_ID")}, {table, QString::number(key)}};
    return sets;
}

void TSalesDocForm::OpenDocument(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    d->settings = settings;
    d->listDataSet = listDataSet;
    d->key = key;
    d->fromSource = false;
    delete d->session.data();
    d->session = new TClientDS(this);
    // Saved over another user's save (the concurrent-change question answered Yes): the
    // header is written with the totals of the lines as they will be stored, the other
    // user's and this one's, in the same write.
    d->session->BeforeWrite = [this](TClientDS& session, data::MemDataSet& dataSet, int keyId) {
        // Compares addresses, so writes of the detail sets pass by and only the header's write
        // triggers the recount.
        if (&dataSet == Header() && session.RecordChangedMeanwhile()) TotalsOfStoredLines(keyId);
    };
    const QString table = QString::fromLatin1(d->kind->table);
    // The three arrays run in parallel. Position 0 is the header, which is why detail set i ends
    // up at index i + 1 below.
    TStr1Array sql{D1->RecordSelectSql(table, false)};
    TStr2Array names{{Col("KEY_ID")}};
    TStr2Array values{{QString::number(key)}};
    const QList<DetailSet> sets = DetailSets(key);
    d->goodsIndex = 0;
    d->linksIndex = 0;
    for (int i = 0; i < sets.size(); ++i) {
        sql << sets[i].sql;
        names << sets[i].names;
        values << sets[i].values;
        if (sets[i].sql.contains(QLatin1String("FROM DOC_TOVAR"))) d->goodsIndex = i + 1;
        // The sets are recognised by their SQL text, down to the double space before WHERE. If the
        // query in DetailSets is reworded without changing this test, linksIndex stays 0 and the
        // links are neither shown nor written. With both sets present the goods get index 1 and
        // the links 2.
        if (sets[i].sql.contains(QLatin1String("FROM TBL_SLAVE TS  WHERE (TS_SLAVE_TABLE"))) d->linksIndex = i + 1;
    }
    d->session->OpenTables(D1->Database(), D1->ReadTransaction(), sql, names, values, Col("DIS_FIELDS"));
    // The panels bind to the sets, so the tables must be open by now; OpenKind comes after both
    // binding steps and finds the panels and common controls ready.
    EmbedPanels();
    BindCommonControls();
    OpenKind();
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: ") + QString::number(key));
    if (d->controls.pages) d->controls.pages->setCurrentIndex(0);
}

QString TSalesDocForm::PanelTable() const { return QString::fromLatin1(d->kind->table); }

void TSalesDocForm::EmbedPanels()
{
    data::MemDataSet* header = Header();
    const QString table = PanelTable();
    // Both panels report through this one function, so a change in a goods line and a change of a
    // tax value end in the same recount.
    const auto recompute = [this] { CalcTotals(); };
    // Needs both the data set and a place to show it; a form without the container still loads and
    // saves its goods lines.
    if (d->goodsIndex && d->controls.panelGoods) {
        TD1::GoodsGridBinding g;
        g.table = table;
        g.header = header;
        g.goods = Goods();
        g.dateField = Col("DDATE");
        // An empty name tells the panel that this kind of document has no exchange rate column.
        g.rateField = d->kind->rate ? Col("KURS") : QString();
        g.myFirmField = Col("MF_ID");
        g.accountField = Col("MF_ACC_ID");
        g.firmField = Col("F_ID");
        g.vatValueField = Col("VAT_VAL");
        g.taxValueField = Col("NR_VAL");
        g.goodsGroup = TD1::GetSettingInt(&d->settings,
                                          d->kind->purchaseSide
                                              ? QStringLiteral("Товари: групи для вхідних документів (ТМЦ)")
                                              : QStringLiteral("Товари: групи для вихідних документів (продаж)"),
                                          0);
        g.priceType = d->kind->purchaseSide ? 0 : 1;
        g.changed = recompute;
        // The panel gets the address of the form's own settings, which remain in place until after
        // the panel is deleted.
        g.settings = &d->settings;
        d->goods = qobject_cast<TTovarGridForm*>(D1->EmbedGoodsGrid(d->controls.panelGoods, g));
        // After each goods line is written its composite order is stored under its key.
        QPointer<TTovarGridForm> panel = d->goods;
        // Holds the panel weakly because CloseDocument deletes it before the session that keeps
        // this callback.
        d->session->AfterWrite = [panel](TClientDS&, data::MemDataSet& dataSet, int keyId) {
            if (panel) panel->SaveOrderAfterWrite(dataSet, keyId);
        };
    }
    if (d->controls.panelHeader) {
        TD1::DocHeaderBinding h;
        h.table = table;
        h.header = header;
        h.goods = Goods();
        h.numberField = Col("NUMBER");
        h.dateField = Col("DDATE");
        // A document without taxes (a project, an offer) has no tax panel.
        const auto own = [header, this](const char* name) {
            return header && header->hasField(Col(name)) ? Col(name) : QString();
        };
        h.vatValueField = own("VAT_VAL");
        h.taxValueField = own("NR_VAL");
        h.vatRateField = own("VAT_RATE");
        h.firmField = Col("F_ID");
        h.myFirmField = Col("MF_ID");
        h.accountField = Col("MF_ACC_ID");
        h.rateField = d->kind->rate ? Col("KURS") : QString();
        h.templateField = Col("SHABLON_ID");
        h.changed = recompute;
        h.settings = &d->settings;
        d->header = qobject_cast<TDocHeaderForm*>(D1->EmbedDocHeader(d->controls.panelHeader, h));
        if (d->header)
            d->header->SetNewNumberHandler([this] {
                // The header is looked up at the time of the call, since the session may have been
                // replaced or closed after the handler was set.
                data::MemDataSet* h = Header();
                if (!h) return;
                const QString number =
                    NewDocNumber(h->asInteger(Col("MF_ID")),
                                 TD1::GetSettingInt(&d->settings,
                                                    QString::fromUtf8(d->kind->area) + QStringLiteral(": метод нумерації"),
                                                    0));
                // No number came back, as for a kind without numbering, so the number already in
                // the header stays.
                if (number.isEmpty()) return;
                EditRow(*h);
                h->setValue(Col("NUMBER"), number);
            });
    }
    // Without a links set there is nothing to bind, and d->masters stays null, which the step
    // below tests.
    if (d->linksIndex && d->controls.masterPage)
        d->masters = qobject_cast<TMasterDocForm*>(D1->EmbedMasterDocs(
            d->controls.masterPage, QString::fromLatin1(d->kind->table), Links(), d->settings));
    // The text that names the masters: an invoice's «Підстава», the others' order text.
    if (d->masters)
        d->masters->SetBasisText(Header(), QLatin1String(d->kind->table) == QLatin1String("SCHET")
                                               ? QStringLiteral("S_DOGOVOR")
                                               : Col("ORDER_TEXT"));
}

void TSalesDocForm::BindCommonControls()
{
    data::MemDataSet* header = Header();
    if (d->controls.total) {
        d->controls.total->SetDataField(Col("TOTAL"));
        d->controls.total->SetDataSource(header);
        // Every sales document's total is what its goods lines come to: shown, never typed
        // (a typed total would be replaced by the recomputation at the latest on saving).
        d->controls.total->SetAlwaysReadOnly(true);
    }
    if (d->controls.templateBox) {
        d->controls.templateBox->SetDataField(Col("SHABLON_ID"));
        d->controls.templateBox->SetDataSource(header);
    }
    WireButtons(d->controls.save, d->controls.cancel, d->controls.help);
}

// Called again on every showing, so the list of templates is read afresh each time.
void TSalesDocForm::LoadTemplateBox()
{
    FillTemplateBox(d->controls.templateBox, d->header);
}

// Turns the loaded document into an unsaved one while keeping its contents. It should run once per
// opening, because a second run would find the key already 0 and forget that the document came
// from a source.
void TSalesDocForm::ClearDocumentKeys()
{
    data::MemDataSet& h = *Header();
    EditRow(h);
    // With the keys emptied the record is stored as a new one instead of over its source.
    TD1::SetFieldsOnAllRows(h, {Col("KEY_ID"), Col("DIS_FIELDS")}, {QVariant(), QVariant()});
    ClearSourceMarks(h, QString::fromLatin1(d->kind->prefix));
    // A copy of a document made from a master may edit what the master had frozen.
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.readOnly) h.setFieldReadOnly(f.name, false);
    // Goods lines lose their own key and their owner; the owner's new key is known only once the
    // header is written, and WriteDocument passes it on then.
    if (data::MemDataSet* goods = Goods())
        TD1::SetFieldsOnAllRows(*goods, {QStringLiteral("TT_KEY_ID"), QStringLiteral("TT_DOC_ID"),
                                         QStringLiteral("TT_DOC_TABLE")},
                                {QVariant(), QVariant(), QVariant()});
    // Links lose only their own key, so the copy still points to the same masters.
    if (data::MemDataSet* links = Links()) TD1::SetFieldsOnAllRows(*links, {QStringLiteral("TS_KEY_ID")}, {QVariant()});
    // Must be read before the key is cleared: opened with key 57 the document becomes a copy,
    // opened with key 0 it is a blank one.
    d->fromSource = d->key != 0;
    d->key = 0;
    // A copy or a document made from a template is no stored one: it shows no key of its source.
    if (d->controls.keyLabel) d->controls.keyLabel->setText(QStringLiteral("Код: 0"));
    // Leaves the header in edit state, which InitNewDocument relies on when it sets its first
    // value.
    EditRow(h);
}

// Puts the defaults of the user's own firm over whatever the source held. Without withNumber the
// source's number stays in the header.
bool TSalesDocForm::InitNewDocument(bool withNumber)
{
    data::MemDataSet& h = *Header();
    ClearDocumentKeys();
    const int myFirm = d->settings.value(QStringLiteral("M_KEY_ID")).toInt();
    if (withNumber) {
        const QString setting = QString::fromUtf8(d->kind->area) + QStringLiteral(": метод нумерації");
        h.setValue(Col("NUMBER"), NewDocNumber(myFirm, TD1::GetSettingInt(&d->settings, setting, 0)));
        EditRow(h);
    }
    // The date is stored with midnight as its time, so the hour of creation is not kept.
    h.setValue(Col("DDATE"), QDateTime(QDate::currentDate(), QTime(0, 0)));
    // The rate column stands for all the tax columns: where it exists, the two tax values are set
    // without a test of their own.
    if (h.hasField(Col("VAT_RATE"))) {
        h.setValue(Col("VAT_VAL"), TD2::MyFirmVatVal(myFirm));
        h.setValue(Col("NR_VAL"), TD2::MyFirmNrVal(myFirm));
        QString vatRate;
        TD2::MyFirmVatRate(myFirm, vatRate);
        h.setValue(Col("VAT_RATE"), vatRate);
    }
    h.setValue(Col("MF_ID"), myFirm);
    h.setValue(Col("MF_ACC_ID"), TD2::GetMyFirmMainBank(myFirm));
    // Flags are kept as -1 for yes and 0 for no, as JournalAllowed also reads them.
    h.setValue(Col("ACTIVE"), -1);
    h.setValue(Col("IS_TEMPLATE"), 0);
    h.setValue(Col("IS_DELETED"), 0);
    // Comes last so that the concrete editor can replace any default set above; its result decides
    // whether the new document is accepted.
    return InitKind(withNumber);
}

// Draws a number from the counter the kind prescribes. The method counts only for OwnFirmOrJur: 0
// uses the own firm's counter, 1 that of its legal entity, and 2 or more gives an empty text, as
// Numbering::None does. Callers have to expect the empty result.
QString TSalesDocForm::NewDocNumber(int myFirmKey, int method)
{
    const QString table = QString::fromLatin1(d->kind->numberingTable);
    QString number;
    switch (d->kind->numbering) {
    case Numbering::OwnFirmOrJur:
        if (method == 0) D2->NextDocNumber(QStringLiteral("MY_FIRM"), myFirmKey, table, QString(), QString(), number);
        else if (method == 1)
            D2->NextDocNumber(QStringLiteral("JUR_FIRM"), D1->OwnFirmJurId(myFirmKey), table, QString(), QString(),
                              number);
        break;
    case Numbering::OwnFirm:
        D2->NextDocNumber(QStringLiteral("MY_FIRM"), myFirmKey, table, QString(), QString(), number);
        break;
    case Numbering::Period:
        // The counter belongs to the period in the settings; myFirmKey plays no part here.
        D2->NextDocNumber(QStringLiteral("PERIOD"), d->settings.value(QStringLiteral("PD_KEY_ID")).toInt(), table,
                          QString(), QString(), number);
        break;
    case Numbering::None: break;
    }
    return number;
}

// Writes the totals into the header and returns the grand total. Without an open goods set nothing
// is recounted: the total already in the header is returned, or 0 when there is no header.
double TSalesDocForm::CalcTotals()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    if (!h || !goods || !h->isActive() || !goods->isActive()) return h ? FieldNumber(*h, Col("TOTAL")) : 0;
    // The header must be editable first, since the count stores its results in it. A caller that
    // needs the header posted has to post it afterwards.
    EditRow(*h);
    return TD1::CalcGoodsTotals(Col("TOTAL"), Col("TOTAL_NET"), FieldNumber(*h, Col("VAT_VAL")),
                                FieldNumber(*h, Col("NR_VAL")), Col("VAT"), Col("NR"), false, false, *h, *goods,
                                d->settings);
}

// Names and values are matched by position. A preset reaches every open set that has at least one
// of the columns, so a name that exists only in the goods lines leaves the header alone.
void TSalesDocForm::ApplyPresets(const QStringList& names, const QStringList& values)
{
    if (!d->session || names.isEmpty()) return;
    // The upper bound is inclusive: 0 is the header and 1 to ChildCount are the details.
    for (int i = 0; i <= d->session->ChildCount(); ++i) {
        data::MemDataSet* ds = d->session->ClientDataSet(i);
        if (!ds || !ds->isActive()) continue;
        // A set none of whose columns is preset gets no row of its own.
        bool any = false;
        for (const QString& n : names) any = any || ds->hasField(n);
        if (any) TD2::SetDataSetValues(ds, names, values);
    }
}

// Tests for -1 exactly; any other value, including an unset flag, lets the operation into the
// journal.
bool TSalesDocForm::JournalAllowed() const
{
    const data::MemDataSet* h = Header();
    return h && h->asInteger(Col("IS_TEMPLATE")) != -1 && h->asInteger(Col("IS_DELETED")) != -1;
}

// Runs the checks in a fixed order and stops at the first refusal, so the user gets one message at
// a time. Nothing is written to the database by the steps coded here, and the later checks may
// build on the earlier ones.
bool TSalesDocForm::ValidateDocument()
{
    // What the controls hold goes into the sets before anything is decided.
    if (!d->session->CommitTypedForSave()) return false;
    data::MemDataSet& h = *Header();
    const QString table = QString::fromLatin1(d->kind->table);
    if (!D1->CheckActionRight(table, 0, core::akSave, nullptr)) {
        core::messageDlg(QStringLiteral("Користувач \"") + D1->GetCurrentUserName(d->settings) +
                             QStringLiteral("\" не має права змінювати цей документ!"),
                         core::MsgKind::Error, core::mbOK);
        return false;
    }
    if (d->kind->responsible && h.hasField(Col("MASTER_USER"))) {
        try {
            // AbortError means the user declined, which becomes an ordinary refusal; other
            // exceptions pass through.
            D1->ConfirmOtherResponsible(h.asInteger(Col("MASTER_USER")), d->settings);
        } catch (const AbortError&) {
            return false;
        }
    }
    // A template may be saved with gaps unless the kind demands otherwise, since the gaps are
    // filled when a document is made from it.
    if (h.asInteger(Col("IS_TEMPLATE")) == 0 || RequiredOnTemplates()) {
        QList<QWidget*> controls;
        QStringList fields;
        // Field and control go into their lists together, because the check finds the control for
        // a missing field by position.
        for (const Required& r : RequiredColumns()) {
            fields << r.field;
            controls << r.control;
        }
        if (!TD1::CheckRequiredFieldsWithMessage(h, controls, fields)) return false;
    }
    if (data::MemDataSet* goods = Goods();
        goods && !framework::lines::LinesAccepted(framework::lines::SignsOf(PanelTable()), *goods,
                                                  [this](int row) { ShowGoodsLine(row); }))
        return false;
    // The kind's own checks come after the required fields, so on a real document they can count
    // on those being filled.
    if (!ValidateKind()) return false;
    // Comes last because it works on the links themselves, which should happen only for a document
    // that has passed everything else.
    if (d->kind->masterCheck && Links() &&
        !D2->AttachNewDocToProject(Links(), table, h.asInteger(Col("F_ID")), d->controls.masterPage, d->settings))
        return false;
    return true;
}

void TSalesDocForm::ShowGoodsLine(int row)
{
    ShowGoodsRow(Goods(), d->goods, d->controls.pages, d->controls.panelGoods, row);
}

// Needs the key of the written header, so it can run only after WriteMaster; a kind without links
// skips it.
void TSalesDocForm::WriteLinks(int key, db::Query& auxQuery)
{
    if (data::MemDataSet* links = Links())
        d->session->WriteDetail(key, QString::fromLatin1(d->kind->table), QStringLiteral("TS_SLAVE_TABLE"), *links,
                                QStringLiteral("TS_SLAVE_ID"), QStringLiteral("TS_KEY_ID"), QStringLiteral("TBL_SLAVE"),
                                auxQuery, D1->WriteQuery(), {}, {}, QStringLiteral("TBL_SLAVE_KEY_GEN"));
}

// Writes header, links, goods and the kind's own data as one unit. With ownTransaction it begins,
// commits and rolls back by itself and answers with a result. Without it the work joins the
// caller's transaction: errors are thrown on for the caller to roll back, but a declined header
// returns Declined with no exception, so the caller must check the result as well.
TSalesDocForm::WriteResult TSalesDocForm::WriteDocument(bool ownTransaction)
{
    data::MemDataSet& h = *Header();
    const QString table = QString::fromLatin1(d->kind->table);
    // Fixed before the write begins: "I" while the header has no key, "U" once it has one. The
    // hooks below and the journal entry in SaveDocument use this answer.
    d->lastOperation = h.asInteger(Col("KEY_ID")) != 0 ? QStringLiteral("U") : QStringLiteral("I");
    // Recounted once more so the stored header agrees with the lines even if no panel reported the
    // last change.
    CalcTotals();
    // Rows a preset opened and nobody filled are no rows.
    for (int i = 1; i <= d->session->ChildCount(); ++i)
        if (data::MemDataSet* ds = d->session->ClientDataSet(i); ds && IsEditing(*ds)) ds->checkBrowseMode();
    // A working copy: d->key changes only after the header is written, so a declined write leaves
    // it as it was.
    int key = d->key;
    try {
        if (ownTransaction) D1->StartWrite();
        auto aux = D1->NewWriteQuery();
        // Drawn inside the transaction and before the header is posted, because it may still
        // replace the number.
        TakeMasterCounter();
        BeforeHeaderWrite(d->lastOperation == QLatin1String("I"));
        if (IsEditing(h)) h.post();
        if (!d->session->WriteMaster(D1->GetCurrentUserName(d->settings), h.asInteger(Col("MF_ID")),
                                     QString::fromLatin1(d->kind->generator), Col("MF_ID"), Col("USERNAME"),
                                     Col("KEY_ID"), Col("CHNG_DDATE"), table, {}, QString(), D1->WriteQuery(), *aux, h,
                                     key)) {
            // Declined (the concurrent-change question answered No): nothing is written,
            // and the user keeps his edits in the open editor.
            if (ownTransaction) D1->RollbackWrite();
            return WriteResult::Declined;
        }
        // Kept even if a later step fails, so the next attempt goes on with the same key.
        d->key = key;
        WriteLinks(key, *aux);
        if (data::MemDataSet* goods = Goods()) {
            d->session->WriteDetail(key, table, QStringLiteral("TT_DOC_TABLE"), *goods, QStringLiteral("TT_DOC_ID"),
                                    QStringLiteral("TT_KEY_ID"), QStringLiteral("DOC_TOVAR"), *aux, D1->WriteQuery(),
                                    {}, {}, QStringLiteral("DOC_TOVAR_KEY_GEN"));
            // Saved over another user's save: the lines are shown as stored, the other
            // user's with this one's, as the header's totals counted them.
            if (d->session->RecordChangedMeanwhile()) AdoptStoredGoods(*d->session, key, table, *goods);
        }
        WriteKind(key, d->lastOperation == QLatin1String("I"));
        // Runs before the commit, so an exception from it undoes the whole document.
        if (d->extraWrite) d->extraWrite(key);
        // The helper query is released before the transaction is ended below.
        aux.reset();
        // Under stock control nothing is written that takes the stock below nothing.
        if (const QString refusal = framework::stock::WriteRefusal(d->settings, h.asInteger(Col("MF_ID")));
            !refusal.isEmpty()) {
            if (ownTransaction) D1->RollbackWrite();
            core::messageDlg(refusal, core::MsgKind::Error, core::mbOK);
            // The lines already stand in the caller's transaction, and only the caller can take
            // them back. The exception forces that, where a plain result could be overlooked; the
            // user has been told by now.
            if (!ownTransaction) throw AbortError();
            return WriteResult::Declined;
        }
        if (ownTransaction) D1->CommitWrite();
        // Set only when the write has gone through, so after a failure WrittenKey still names the
        // last document that was stored.
        d->written = key;
        d->masterCounter.reset();
        if (d->listDataSet) D1->ReopenAndLocate(Col("KEY_ID"), key, true, d->listDataSet);
    } catch (const db::DbError& e) {
        // Inside another document's write the error is that write's to report.
        if (!ownTransaction) throw;
        D1->ReportDbWriteError(e);
        return WriteResult::Failed;
    } catch (const AbortError&) {
        // A part of the write declined by the user: nothing of it is kept.
        if (!ownTransaction) throw;
        D1->RollbackWrite();
        return WriteResult::Declined;
    } catch (...) {
        // Errors of other kinds are not reported here: the transaction is closed and the error
        // goes on to the caller.
        if (ownTransaction) D1->RollbackWrite();
        throw;
    }
    if (!d->counterNote.isEmpty()) {
        core::messageDlg(d->counterNote, core::MsgKind::Information, core::mbOK);
        d->counterNote.clear();
    }
    WrittenKind(d->written);
    return WriteResult::Written;
}

// Called from within the header's write when someone else saved the document meanwhile. If this
// editor shows lines worth 100 and the other user added one worth 50, the header is stored with
// 150 before taxes. A key of 0 has no stored lines to count.
void TSalesDocForm::TotalsOfStoredLines(int key)
{
    data::MemDataSet* goods = Goods();
    data::MemDataSet* h = Header();
    if (!goods || !h || !goods->isActive() || key == 0) return;
    // The totals are counted over the lines as stored; the user's own lines and changes stay
    // for the lines' write that follows, with the lines' amounts the count changed.
    CountOverStoredGoods(*d->session, key, QString::fromLatin1(d->kind->table), *goods, [this] { CalcTotals(); });
    // Counting put the header back into edit state; it is posted again because its write continues
    // right after this.
    if (IsEditing(*h)) h->post();
}

// Takes the number for real at the moment of saving; until then the editor only showed the one
// expected.
void TSalesDocForm::TakeMasterCounter()
{
    // A note left by an earlier failed attempt must not appear after this one.
    d->counterNote.clear();
    // Set for a new document, or for a stored one that gets its real number now (an offer's
    // proposal issued as a contract).
    if (!d->masterCounter) return;
    data::MemDataSet& h = *Header();
    const MasterCounter& c = *d->masterCounter;
    // The user typed a number of his own, so the counter is left untouched.
    if (h.asString(Col("NUMBER")).trimmed() != c.shown.trimmed()) return;
    QString number;
    D2->NextDocNumber(c.masterTable, c.masterKey, c.docTable, c.masterNumber, c.format, number);
    // Shown 17 and given 17 ends here. Shown 17 but given 18, the header gets 18 and the note
    // names both numbers.
    if (number == c.shown) return;
    // Another document took the shown number meanwhile: this one gets the next.
    EditRow(h);
    h.setValue(Col("NUMBER"), number);
    d->counterNote = QStringLiteral("Номер ") + c.shown + QStringLiteral(" вже видано іншому документу. Документ записано з номером ") +
                     number + QLatin1Char('.');
}

// Checks the number within the same range it is drawn from: the period, the legal entity when the
// numbering method is 1, otherwise the default range of NumberScope. Kinds without numbering are
// not checked.
bool TSalesDocForm::ConfirmNumber()
{
    if (d->kind->numbering == Numbering::None) return true;
    framework::NumberScope scope;
    scope.table = QString::fromLatin1(d->kind->table);
    scope.kindCaption = QString::fromUtf8(d->kind->caption);
    if (d->kind->numbering == Numbering::Period) scope.range = framework::NumberScope::Range::Period;
    else if (d->kind->numbering == Numbering::OwnFirmOrJur &&
             TD1::GetSettingInt(&d->settings, QString::fromUtf8(d->kind->area) + QStringLiteral(": метод нумерації"), 0) == 1)
        scope.range = framework::NumberScope::Range::LegalEntity;
    // The concrete editor may still narrow or change the range chosen above.
    NumberScopeOfKind(scope);
    // Found by object name, so renaming the edit in the header panel would leave this null; a form
    // without that panel passes null as well.
    QWidget* number = d->header ? d->header->findChild<QWidget*>(QStringLiteral("NumberDBE")) : nullptr;
    return ConfirmDocNumber(*Header(), QString::fromLatin1(d->kind->prefix), scope, number);
}

bool TSalesDocForm::SaveDocument()
{
    if (!ValidateDocument()) return false;
    if (!ConfirmNumber()) return false;
    // The owner has taken over the writing: the save counts as done, with no write and no journal
    // entry made here.
    if (WrittenByOwner()) return true;
    // Declined and failed writes look the same from here: the save is reported as not done.
    if (WriteDocument(true) != WriteResult::Written) return false;
    // Logged after the commit, so a document that was rolled back leaves no entry.
    if (d->kind->journal && JournalAllowed() && D2)
        D2->LogDocOperation(QString::fromLatin1(d->kind->table), d->written, d->lastOperation, d->settings);
    return true;
}

QAbstractButton* TSalesDocForm::SaveButton() const { return d->controls.save; }

// True from the copying until the first commit; a failed save does not end it.
bool TSalesDocForm::IsUnwrittenCopy() const { return d->fromSource && d->written == 0; }

bool TSalesDocForm::HasUserChanges() const { return d->session && d->session->HasUserChanges(); }

QString TSalesDocForm::DocumentNumber() const
{
    const data::MemDataSet* h = Header();
    return h && h->isActive() && !h->isEmpty() && h->hasField(Col("NUMBER")) ? h->asString(Col("NUMBER")).trimmed()
                                                                               : QString();
}

// Everything the program fills in comes before the state is marked, or the recounted totals would
// pass for the user's changes. The mark is set only once, so showing the form again does not hide
// edits already made.
void TSalesDocForm::PrepareShowing()
{
    if (d->header) d->header->PrepareForShow();
    LoadTemplateBox();
    CalcTotals();
    ShownKind();
    // What the program filled in up to here is no change of the user's.
    if (d->session && !d->session->HasProgramState()) d->session->MarkProgramState();
}

} // namespace sales
