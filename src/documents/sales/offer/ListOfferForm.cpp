/*
 * Shows the offers as a list and turns a chosen offer into a real contract or invoice. The
 * overrides feed the base list form with the offer's SQL, columns, state category and menu, mostly
 * by passing on what the offer rules return. Issuing runs from the menu action through IssueOffer
 * to PrepareIssue, which opens the linked proposal in its own editor, changes its header in memory
 * and hangs the recording of the offer's result on that editor's save. The list is refreshed only
 * after a save has given a written key. Printing goes by the current row's key, and the order
 * print follows the same offer links as issuing.
 */
#include "documents/sales/offer/ListOfferForm.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "documents/sales/common/SalesText.h"
#include "documents/sales/common/SlaveDocBuilder.h"
#include "documents/sales/contract/ContractRules.h"
#include "documents/sales/contract/DogForm.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "documents/sales/invoice/SchetForm.h"
#include "documents/sales/offer/OfferForm.h"
#include "documents/sales/offer/OfferRules.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>

namespace sales {

namespace {

// Each entry is a field name, a caption and a width. F_SNAME and U_SNAME lack the OF_ prefix of
// the other fields, so the list query has to deliver them beside the offer's own columns.
const SalesListColumn kOfferColumns[] = {
    {"OF_ACTIVE", "А", 10},
    {"OF_DDATE", "Дата", 60},
    {"OF_NUMBER", "Номер", 60},
    {"F_SNAME", "Фірма", 140},
    {"OF_DOC_TOTAL", "Всього", 100},
    {"OF_TERM_DDATE", "Термін", 60},
    {"OF_IMPORTANCE", "%", 30},
    {"OF_RESULT_TEXT", "Результат", 150},
    {"OF_TYPETP_SNAME", "Тип", 100},
    {"OF_STATETP_SNAME", "Стан", 100},
    {"U_SNAME", "Відповідальний К", 100},
    {"OF_USERNAME", "Змінив", 70},
    {"OF_CHNG_DDATE", "Змінено", 130},
    {"OF_CRT_DDATE", "Створено", 130},
};

} // namespace

TListOfferForm::TListOfferForm(QWidget* parent) : TSalesListForm(SalesListKindOf(QStringLiteral("OFFER")), parent)
{
    setWindowTitle(QStringLiteral("Пропозиції"));
}

TListOfferForm::~TListOfferForm() = default;

const QList<SalesListColumn>& TListOfferForm::OfferColumns()
{
    // Built once on the first call and kept for the whole run, so the returned reference stays
    // valid for callers that hold it.
    static const QList<SalesListColumn> columns(std::begin(kOfferColumns), std::end(kOfferColumns));
    return columns;
}

QString TListOfferForm::ListSql(const QStringList& paramNames) const { return offer::ListSql(paramNames); }
QString TListOfferForm::TypeTreeSql(const QStringList& paramNames) const { return offer::TypeTreeSql(paramNames); }
QString TListOfferForm::StateCategory() const { return QStringLiteral("OfferState"); }
QString TListOfferForm::MasterUserColumn() const { return QStringLiteral("OF_MASTER_USER"); }
QString TListOfferForm::PrintSql() const { return offer::PrintSql(); }
QList<SalesListColumn> TListOfferForm::Columns() const { return OfferColumns(); }
TSalesDocForm* TListOfferForm::CreateEditor() { return new TOfferForm(this); }

void TListOfferForm::OpenEditor(int key)
{
    // The namespace has to be written out: a plain OpenEditor would find this method instead of
    // the framework function. The editor is chosen by its registered class name, not through
    // CreateEditor.
    framework::OpenEditor(QStringLiteral("TOfferForm"), ListQuery(), key, Settings());
}

bool TListOfferForm::DeleteKeys(const QString& keys) { return D2->DeleteOffer(keys, ListQuery(), Settings()); }

// Works on the document the offer already has instead of making a new one: it opens that document,
// lifts its proposal marks, gives it a number and registers the work its save must do. The caller
// owns the returned editor and has to show it; dropping it without a save leaves the offer's
// result unrecorded.
std::unique_ptr<TSalesDocForm> TListOfferForm::PrepareIssue(int offerKey, db::Query* listDataSet,
                                                            const core::SettingsList& settings, QWidget* parent)
{
    // A contract wins over an invoice. With contract 12 and invoice 30 linked, contract 12 is
    // opened as DOG and the invoice is left alone; with contract 0 and invoice 30, the invoice is
    // opened as SCHET.
    const offer::OfferLinks links = offer::FindOfferLinks(offerKey);
    const bool dog = links.contract != 0;
    if (!dog && !links.invoice) return nullptr;
    const QString table = dog ? QStringLiteral("DOG") : QStringLiteral("SCHET");
    const QString area = dog ? QStringLiteral("Договір") : QStringLiteral("Рахунок");
    std::unique_ptr<TSalesDocForm> form;
    if (dog) form = std::make_unique<TDogForm>(parent);
    else form = std::make_unique<TSchetForm>(parent);
    form->OpenDocument(listDataSet, dog ? links.contract : links.invoice, settings);
    data::MemDataSet& h = *form->Header();
    // The counterparty may be changed again: nothing is frozen any more.
    EditRow(h);
    // NewProposal lists the counterparty field here to freeze it. Clearing the column removes the
    // stored freeze, but the fields of the dataset already open keep their read-only flags, so the
    // loop below has to lift those separately.
    h.setValue(form->Col("DIS_FIELDS"), QVariant());
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.readOnly) h.setFieldReadOnly(f.name, false);
    // The number is shown now and its counter taken inside the save's write, so an issue
    // left with Cancel takes no number.
    const int myFirm = h.asInteger(form->Col("MF_ID"));
    // Method 0 counts within our own firm and method 1 within the legal entity found for that
    // firm. Any other value leaves masterTable empty, so unless the project rule below applies,
    // the document gets no counter.
    const int method = SettingWholeNumber(settings, area + QStringLiteral(": метод нумерації"), 0);
    TSalesDocForm::MasterCounter counter;
    counter.docTable = table;
    if (method == 0) {
        counter.masterTable = QStringLiteral("MY_FIRM");
        counter.masterKey = myFirm;
    } else if (method == 1) {
        counter.masterTable = QStringLiteral("JUR_FIRM");
        counter.masterKey = D1->OwnFirmJurId(myFirm);
    }
    // Comes after the method switch because it replaces that choice: a contract linked to a
    // project is then counted under the project, even with a method that named no master table.
    // Invoices do not take this path, and the setting must be exactly -1.
    if (dog && links.project &&
        settings.value(QStringLiteral("Договір: номер брати з договору (рахунку)")).trimmed() == QLatin1String("-1")) {
        counter.masterTable = QStringLiteral("PROEKT");
        counter.masterKey = links.project;
        counter.masterNumber = D1->LookupField(QStringLiteral("PROEKT"), {QStringLiteral("PK_KEY_ID")}, {links.project},
                                               QStringLiteral("PK_NUMBER"), false)
                                   .trimmed();
        counter.format = settings.value(QStringLiteral("Договір: формат номеру підлеглого"));
    }
    QString number;
    // Without a master table the number stays an empty string and is still written below, so the
    // text the proposal carried as its number does not survive into the issued document.
    if (!counter.masterTable.isEmpty()) {
        number = PeekSlaveNumber(counter.masterTable, counter.masterKey, table, counter.masterNumber, counter.format);
        counter.shown = number;
        form->SetMasterCounter(counter);
    }
    h.setValue(form->Col("NUMBER"), number);
    // Takes back the -1 that NewProposal set; from here on the row counts as a real document. The
    // likelihood copied from the offer gives way to 100.
    h.setValue(form->Col("IS_OFFER"), 0);
    h.setValue(form->Col("IMPORTANCE"), 100);
    if (links.project && form->Links()) {
        TD2::AppendKeyRows(form->Links(), {QStringLiteral("TS_MASTER_TABLE"), QStringLiteral("TS_SLAVE_TABLE")},
                           {QStringLiteral("PROEKT"), table}, QStringLiteral("TS_MASTER_ID"),
                           QString::number(links.project), true);
    }
    // Posting settles the values set above in the row, and the edit that follows leaves it open
    // for the editor.
    h.post();
    h.edit();
    // The lambda below runs at save time, long after this function has returned, so it holds its
    // own copy of the settings instead of the caller's reference.
    const core::SettingsList own = settings;
    // Runs with the key the document is saved under. The offer's key, the table and the settings
    // area are captured by value, because none of these locals exists any more at that moment.
    form->SetExtraWrite([offerKey, table, area, own](int key) {
        offer::RecordOfferResult(offerKey, table, key, area, own);
    });
    // The composite order of the goods line is loaded before the editor is shown, so the
    // editor's save writes it again under the line, inside the same write transaction.
    if (dog) static_cast<TDogForm*>(form.get())->EditGoodsOrder();
    else static_cast<TSchetForm*>(form.get())->EditOrder();
    return form;
}

// Does nothing without a current row or when the offer has no proposal to issue. The editor gets
// no list dataset, since the document it edits is not a row of this list. After a save the offer's
// own key is refreshed, not the document's, because it is the offer's row that has a new result.
void TListOfferForm::IssueOffer()
{
    const int key = CurrentKey();
    if (!key) return;
    std::unique_ptr<TSalesDocForm> form = PrepareIssue(key, nullptr, Settings(), this);
    if (!form) return;
    core::execModal(*form);
    if (form->WrittenKey()) RefreshList(key);
}

void TListOfferForm::PrintDocument()
{
    const int key = CurrentKey();
    if (!key) return;
    D1->PrintDocument(QStringLiteral("OFFER"), PrintSql(),
                      PrintFileName(QStringLiteral("Пропозиція: префікс"), QString(),
                                    QStringLiteral("Пропозиція: зберігати до файлу")),
                      QStringLiteral("OF_KEY_ID"), key, Settings(), QString(), false, true);
}

// Unlike issuing, this does not choose between the two documents: an offer linked to both a
// contract and an invoice prints two orders, the contract's first.
void TListOfferForm::PrintOrder()
{
    const int key = CurrentKey();
    if (!key) return;
    const offer::OfferLinks links = offer::FindOfferLinks(key);
    for (const auto& [docKey, table, sql, name] :
         {std::tuple{links.contract, QStringLiteral("DOG"), contract::OrderPrintSql(), QStringLiteral("DOGZAKAZ")},
          std::tuple{links.invoice, QStringLiteral("SCHET"), invoice::OrderPrintSql(), QStringLiteral("SCHETZAKAZ")}}) {
        // A zero key means that the offer has no document of this kind; the other kind still gets
        // its turn.
        if (docKey <= 0) continue;
        const QString p = table == QLatin1String("DOG") ? QStringLiteral("D_") : QStringLiteral("S_");
        QString file;
        // The file name is built from the number of the linked document, read by its key, and from
        // the counterparty's short name in the current list row. The result comes back through the
        // last argument.
        TD2::MakeDocFileName(Settings().value(QStringLiteral("Замовлення: зберігати до файлу")) == QLatin1String("-1"),
                             Settings().value(QStringLiteral("Замовлення: префікс")),
                             D1->LookupField(table, {p + QStringLiteral("KEY_ID")}, {docKey}, p + QStringLiteral("NUMBER"),
                                             false),
                             ListQuery()->field(QStringLiteral("F_SNAME")).asString(), file);
        D1->PrintDocument(QStringLiteral("ZAKAZ"), sql, file, p + QStringLiteral("KEY_ID"), docKey, Settings(), name,
                          false, true);
    }
}

void TListOfferForm::CreateKindActions()
{
    using namespace core;
    // The total is filled when a proposal is confirmed in the offer editor and cleared in a new or
    // copied offer, so the test above zero also holds back offers that propose nothing yet. Both
    // creation rights are asked for, whichever document the offer holds, because its links are
    // read only when the action runs.
    AddAction({"NewDogOfferAction", "Оформити пропозицію", "Створити новий договір або рахунок на основі пропозиції",
               "Ctrl+Alt+N", akEdit, true},
              [this] { IssueOffer(); },
              [this] {
                  db::Query* q = ListQuery();
                  return q && q->isOpen() && !q->isEmpty() && q->field(QStringLiteral("OF_DOC_TOTAL")).asFloat() > 0 &&
                         q->field(QStringLiteral("OF_ACTIVE")).asInteger() == -1 &&
                         D1->CheckActionRight(QStringLiteral("DOG"), 1, core::akNew) &&
                         D1->CheckActionRight(QStringLiteral("SCHET"), 1, core::akNew);
              });
    // These three actions are not created here, only given the offer's own wording, so each is
    // looked up by name and skipped if it is not found.
    if (QAction* p = FindAction(QStringLiteral("PrintOfferAction"))) p->setText(QStringLiteral("Друк пропозиції"));
    if (QAction* f = FindAction(QStringLiteral("FindOfferAction"))) f->setText(QStringLiteral("Пошук пропозиції"));
    if (QAction* e = FindAction(QStringLiteral("EditOfferAction"))) e->setText(QStringLiteral("Відкрити пропозицію"));
    AddAction({"PrintOfferZakazAction", "Друк замовлення", "Друк замовлення з пропозиції", nullptr, akPrint, true},
              [this] { PrintOrder(); }, [] { return TD1::HasPrintDialog(); });
    AddAction({"HOfferAction", "Історія", nullptr, nullptr, akEdit, true}, [] {});
    AddAction({"ShowHistroyOfferAction", "Історія контактів", nullptr, "Ctrl+0", akEdit, true},
              [this] {
                  // The counterparty has to be in the settings before the next call, because the
                  // history list is opened with those settings and receives no key of its own.
                  TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), ListQuery()->field(QStringLiteral("OF_F_ID")).asString(),
                                       MutableSettings());
                  D1->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, Settings());
              },
              [] {
                  return framework::ListKeyOpens(QStringLiteral("FIRM>FIRM_HIS")) &&
                         D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen);
              });
    AddAction({"NewMasterHistoryInOfferAction", "+ Новий (майстер)", nullptr, "Ctrl+1", akOpen | akEdit, true},
              QStringLiteral("FIRM"),
              [this] {
                  D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")},
                                          {ListQuery()->field(QStringLiteral("OF_F_ID")).asString()}, Settings());
              },
              [] {
                  return TD2::HasFirmHistoryEntry() && D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew);
              });
}

QStringList TListOfferForm::MenuOrder() const
{
    // A dash is a separator, a name after > opens a submenu and < closes it, so the two have to
    // stay paired. The other entries are action names and must match those given to AddAction
    // letter for letter, ShowHistroyOfferAction included.
    return {QStringLiteral("NewOfferAction"),        QStringLiteral("CopyOfferAction"),
            QStringLiteral("TemplateOfferAction"),   QStringLiteral("EditOfferAction"),
            QStringLiteral("DeleteOfferAction"),     QStringLiteral("-"),
            QStringLiteral("NewDogOfferAction"),     QStringLiteral("PrintOfferAction"),
            QStringLiteral("PrintOfferZakazAction"), QStringLiteral("MessageOfferAction"),
            QStringLiteral("-"),                     QStringLiteral("FindOfferAction"),
            QStringLiteral("FirmOfferAction"),       QStringLiteral("RefreshOfferAction"),
            QStringLiteral(">Історія"),              QStringLiteral("HistoryOfferAction"),
            QStringLiteral("-"),                     QStringLiteral("ShowHistroyOfferAction"),
            QStringLiteral("NewMasterHistoryInOfferAction"), QStringLiteral("<"),
            QStringLiteral("-"),                     QStringLiteral(">Виконати"),
            QStringLiteral("GSelectAllOfferAction"), QStringLiteral("GTypeOfferAction"),
            QStringLiteral("GStateOfferAction"),     QStringLiteral("GActiveOfferAction"),
            QStringLiteral("GMasterUserAction"),     QStringLiteral("GMessageOfferAction"),
            QStringLiteral("<"),                     QStringLiteral("-"),
            QStringLiteral("ExportOfferAction")};
}

} // namespace sales
