/*
 * Edits one invoice on top of the common sales document form, which drives the opening, filling
 * and saving and calls the overrides here at each stage. The constructor builds the controls and
 * actions before there is a document; OpenKind() then binds them to the header data set and
 * connects its signals. From then on a header change passes through HeaderChanged(), which
 * refreshes the sums and the actions. InitKind() fills a new invoice and may refuse it, and
 * WriteKind() adds the writes to the counterparty and projects that go with a save.
 */
#include "documents/sales/invoice/SchetForm.h"
#include "ui_SchetForm.h"

#include "core/controls/ComboTreeView.h"
#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/DisplayFormat.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "documents/sales/invoice/InvoiceRules.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/TovarGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QEvent>
#include <QMouseEvent>

namespace sales {

// The panel, the trees and the signal connection are made in OpenKind() and are empty until then,
// so the accessors may return null. The actions and the click filter exist from the constructor
// on.
struct TSchetForm::Private {
    TDocListGridForm* statements = nullptr;
    TRyDBComboTreeView* typeTree = nullptr;
    TRyDBComboTreeView* stateTree = nullptr;
    QList<QAction*> actions;
    QMetaObject::Connection headerConnection;
    class ValidDateClick* validDateClick = nullptr;
};

// A click on the validity date opens the calendar for it.
class ValidDateClick : public QObject {
public:
    ValidDateClick(TSchetForm* form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Reacts to the release of the button and returns true, so the field itself doesn't get
        // that event. Without an open header there is nothing to write the date into, and the
        // event goes its usual way.
        if (event->type() == QEvent::MouseButtonRelease && m_form->Header()) {
            D1->PickDateIntoField(*m_form->Header(), QStringLiteral("S_DATE_EX"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TSchetForm* m_form;
};

TSchetForm::TSchetForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("SCHET")), parent), ui(std::make_unique<Ui::TSchetForm>()),
      d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SchetForm"));
    SetCommonControls(UsualControls<CommonControls>(*ui));
    ui->PCParams->setCurrentIndex(0);
    // InitKind() gives a new invoice the importance 100, so that value has to stay in the list.
    ui->ImportanceDBComboBox->addItems({QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20"),
                                        QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"),
                                        QStringLiteral("60"), QStringLiteral("70"), QStringLiteral("80"),
                                        QStringLiteral("90"), QStringLiteral("100")});
    d->validDateClick = new ValidDateClick(this);
    ui->ValidDateDBE->installEventFilter(d->validDateClick);

    // Describes one button: the member that receives the action, its texts, the header field that
    // decides whether it is available, and what it runs.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        QToolButton* button;
        const char* field;
        std::function<void()> run;
    };
    const QString period = QString();
    const Def defs[] = {
        {&OpenTypeSchetAction, "OpenTypeSchetAction", "...", "Довідник типів рахунку", ui->OpenTypeBtn, "S_TYPE",
         [this] {
             D2->EditTypeCategory(QStringLiteral("SchetType"), QStringLiteral("Типи рахунку"), QStringLiteral("SCHET"),
                                  Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("S_TYPE"), {},
                                  Settings());
         }},
        {&OpenStateSchetAction, "OpenStateSchetAction", "...", "Довідник станів рахунку", ui->OpenStateBtn, "S_STATE",
         [this] {
             D2->EditTypeCategory(QStringLiteral("SchetState"), QStringLiteral("Стани рахунку"), QStringLiteral("SCHET"),
                                  Settings().value(QStringLiteral("PD_KEY_ID")).toInt(), QStringLiteral("S_STATE"), {},
                                  Settings());
         }},
        {&ClearMasterUserSchetAction, "ClearMasterUserSchetAction", "X", "Очистити", ui->ClearMasterUserBtn,
         "S_MASTER_USER",
         [this] {
             TD2::SetResponsibleUser(Header()->asInteger(QStringLiteral("S_F_ID")), Settings(), Header(),
                                     QStringLiteral("S_MASTER_USER"));
         }},
    };
    // Each entry yields one action, which is stored in its member, put on its button and added to
    // d->actions, the list UpdateActions() goes through.
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setIconText(action->text());  // a button shows the icon text, from which "..." would be stripped
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        addAction(action);
        const QString field = QString::fromLatin1(def.field);
        // Header() is asked for anew at every update, since this runs in the constructor, before a
        // document is open. A field of 0 turns the button off: with S_TYPE 0 the type directory
        // can't be opened from here, and with S_MASTER_USER 0 there is no user to replace.
        core::SetActionUpdate(action, [this, field] {
            data::MemDataSet* h = Header();
            return h && h->isActive() && !h->isEmpty() && h->asInteger(field) != 0 && D2;
        });
        // The function is copied into the lambda because defs is gone once the constructor
        // returns. The actions are updated afterwards, as the run may have changed the field they
        // depend on.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        def.button->setDefaultAction(action);
        *def.target = action;
        d->actions << action;
    }
}

TSchetForm::~TSchetForm()
{
    // The order matters: the change handler is cut off first, so nothing during the closing calls
    // back into a form being destroyed, and the statements grid goes before CloseDocument(),
    // because it was set up over a data set of the session.
    QObject::disconnect(d->headerConnection);
    delete d->statements;
    d->statements = nullptr;
    CloseDocument();
}

TDocListGridForm* TSchetForm::StatementsPanel() const { return d->statements; }
// Number 2 follows from the place DetailSets() gives the statements. Null when no session is open.
data::MemDataSet* TSchetForm::Statements() const { return Session() ? Session()->ClientDataSet(2) : nullptr; }
TRyDBComboTreeView* TSchetForm::TypeTree() const { return d->typeTree; }
TRyDBComboTreeView* TSchetForm::StateTree() const { return d->stateTree; }
void TSchetForm::UpdateActions() { core::UpdateActions(d->actions); }

int TSchetForm::EditSchet(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form lives on the stack for the length of the modal run, so the document is closed by
    // its destructor before the caller gets the result.
    TSchetForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

// The position is part of the contract with Statements(): inserted at 1 here, the set is read
// there as ClientDataSet(2). The two parameter names and the two values match by order, so the key
// goes to TS_MASTER_ID and SCHET to TS_MASTER_TABLE.
QList<TSalesDocForm::DetailSet> TSchetForm::DetailSets(int key) const
{
    QList<DetailSet> sets = TSalesDocForm::DetailSets(key);
    // Goods lines, the statements made from the invoice, then the links.
    sets.insert(1, DetailSet{invoice::StatementsSql(), {QStringLiteral("TS_MASTER_ID"), QStringLiteral("TS_MASTER_TABLE")},
                             {QString::number(key), QStringLiteral("SCHET")}});
    return sets;
}

void TSchetForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(ui->ValidDateDBE, "S_DATE_EX");
    // The validity date is picked with a click, never typed.
    ui->ValidDateDBE->SetAlwaysReadOnly(true);
    bind(ui->KursDBE, "S_KURS");
    bind(ui->DogovorDBE, "S_DOGOVOR");
    bind(ui->NotesDBMemo, "S_NOTES");
    bind(ui->ActiveDBCheckBox, "S_ACTIVE");
    bind(ui->AlertDBCheckBox, "S_SVC_ALERT_ACTIVE");
    bind(ui->ImportanceDBComboBox, "S_IMPORTANCE");
    bind(ui->TypeDBEdit, "S_TYPE");
    bind(ui->StateDBEdit, "S_STATE");
    {
        auto users = D1->NewQuery();
        users->setSql(QStringLiteral("SELECT U_KEY_ID, U_SNAME, U_LNAME FROM USERS WHERE (U_GRP_ID IS NULL OR "
                                     "U_GRP_ID=0) ORDER BY U_SNAME COLLATE WIN1251_UA, U_KEY_ID"));
        users->open();
        // All rows are fetched first, since the loop runs to fetchedCount(), which counts only
        // what has been read.
        users->fetchAll();
        QStringList names;
        QVariantList keys;
        // Names and keys are filled in step, so row r of one belongs to row r of the other. The
        // long name is added only when there is one: "Іван" alone, or "Іван | Іваненко".
        for (int r = 0; r < users->fetchedCount(); ++r) {
            QString name = users->fieldAt(r, 1).asString();
            if (!users->fieldAt(r, 2).asString().isEmpty()) name += QStringLiteral(" | ") + users->fieldAt(r, 2).asString();
            names << name;
            keys << users->fieldAt(r, 0).asVariant();
        }
        ui->MasterUserCB->SetListTable(QStringLiteral("USERS"));
        ui->MasterUserCB->SetListItems(names, keys);
        bind(ui->MasterUserCB, "S_MASTER_USER");
    }
    // The statements made from the invoice: shown, never written.
    d->statements = new TDocListGridForm(this);
    d->statements->SetupListGrid(ui->VypiskaGB, {QStringLiteral("V_DDATE"), QStringLiteral("V_NUMBER"), QStringLiteral("V_TOTAL")},
                                 {QStringLiteral("Дата"), QStringLiteral("Номер"), QStringLiteral("Сума")}, {100, 100, 100},
                                 nullptr, Statements(), nullptr, nullptr, QStringLiteral("VYPISKA"),
                                 QStringLiteral("V_KEY_ID"), QStringLiteral("V_ACTIVE"), true, QString(), true,
                                 &Settings());
    // Both trees offer the types and states of the period the document was opened in, taken from
    // PD_KEY_ID.
    const QString period = Settings().value(QStringLiteral("PD_KEY_ID"));
    d->typeTree = D1->AttachTypeComboTree(ui->TypeDBEdit, h, QStringLiteral("S_TYPE"), QStringLiteral("SchetType"), period);
    d->stateTree =
        D1->AttachTypeComboTree(ui->StateDBEdit, h, QStringLiteral("S_STATE"), QStringLiteral("SchetState"), period);
    // Connected after the binding, so the signals serve later changes only; the two calls below
    // give the sums and buttons their first state. The connection is kept because the destructor
    // has to break it.
    d->headerConnection = connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateSums(); });
    UpdateSums();
    UpdateActions();
}

// Only a change of S_F_ID sets the responsible user. The action writes S_MASTER_USER, and should
// that change come back here, its name doesn't match and the action isn't started again.
void TSchetForm::HeaderChanged(const QString& field)
{
    // Another counterparty: an invoice with a responsible user takes the new one's.
    if (field.compare(QLatin1String("S_F_ID"), Qt::CaseInsensitive) == 0) TD1::ExecuteAction(ClearMasterUserSchetAction);
    UpdateSums();
    UpdateActions();
}

void TSchetForm::UpdateSums()
{
    const auto text = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(text("S_TOTAL_NET"));
    ui->VatDBText->setText(text("S_VAT"));
    ui->NrDBText->setText(text("S_NR"));
}

// Returns false when the invoice can't be created, which happens only for want of a rate; the
// values after that check are then not set.
bool TSchetForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    const core::SettingsList& s = Settings();
    EditRow(h);
    const QDate today = QDate::currentDate();
    // Counted from today with the number of days in the setting, 3 when it isn't given.
    h.setValue(QStringLiteral("S_DATE_EX"),
               QDateTime(invoice::ValidUntil(today, TD1::GetSettingInt(&s, QStringLiteral("Рахунок: кількість днів дійсний"), 3)),
                         QTime(0, 0)));
    // The rate at which goods priced in the firm's goods currency are invoiced in the
    // account's currency.
    const int myFirm = h.asInteger(QStringLiteral("S_MF_ID"));
    QString goodsCurrency = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                            QStringLiteral("M_TOVAR_CURRENCY"), false)
                                .trimmed();
    QString accountCurrency = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                              {h.asInteger(QStringLiteral("S_MF_ACC_ID"))},
                                              QStringLiteral("MFB_CURRENCY"), false)
                                  .trimmed();
    // Without an account (or a currency of it) the goods are invoiced in their own currency.
    if (accountCurrency.isEmpty()) accountCurrency = goodsCurrency;
    // The mirror case: a firm without a goods currency takes the account's. If goods are in EUR
    // and the account has no currency, the rate asked for is EUR to EUR; with goods empty and the
    // account in UAH it is UAH to UAH.
    if (goodsCurrency.isEmpty()) goodsCurrency = accountCurrency;
    const double rate = TD2::GetCurrencyRate(goodsCurrency, accountCurrency, today, s);
    if (rate <= 0) {
        // A rate of 0 would make every later rate change divide by it: no invoice without one.
        core::messageDlg(QStringLiteral("Не задано курс ") + goodsCurrency + QLatin1Char('/') + accountCurrency +
                             QStringLiteral(" на ") + core::ShortDateText(today) +
                             QStringLiteral(". Рахунок не створено."),
                         core::MsgKind::Warning, core::mbOK);
        return false;
    }
    EditRow(h);
    h.setValue(QStringLiteral("S_KURS"), rate);
    h.setValue(QStringLiteral("S_SVC_ALERT_ACTIVE"), -1);
    // 0 marks an ordinary invoice, for which WrittenByOwner() returns false and JournalAllowed()
    // leaves the answer to the base form.
    h.setValue(QStringLiteral("S_IS_OFFER"), 0);
    h.setValue(QStringLiteral("S_TYPE"), TD1::GetSettingInt(&s, QStringLiteral("Рахунок: початковий тип"), 0));
    h.setValue(QStringLiteral("S_STATE"), TD1::GetSettingInt(&s, QStringLiteral("Рахунок: початковий стан"), 0));
    // The user at work becomes responsible, taken from U_KEY_ID in the settings.
    h.setValue(QStringLiteral("S_MASTER_USER"), s.value(QStringLiteral("U_KEY_ID")).toInt());
    h.setValue(QStringLiteral("S_IMPORTANCE"), 100);
    return true;
}

// Pairs each column that must be filled with the control that stands for it. The number, date and
// counterparty controls belong to the header panel and are found by object name, so renaming one
// there yields null here without a build error; the same happens while there is no panel.
QList<TSalesDocForm::Required> TSchetForm::RequiredColumns() const
{
    QWidget* header = HeaderPanel();
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("S_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("S_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("S_TOTAL"), ui->TotalDBE},
            {QStringLiteral("S_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("S_DATE_EX"), ui->ValidDateDBE},
            {QStringLiteral("S_SHABLON_ID"), ui->ShablonDBLookupComboBox}};
}

// The counterparty is handled at every save, the projects only when the invoice is new, so a later
// save doesn't set back a project that has moved on. Both writes belong to the save that is
// running.
void TSchetForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(key)
    data::MemDataSet& h = *Header();
    invoice::GiveFirmResponsibleUser(h.asInteger(QStringLiteral("S_F_ID")), h.asInteger(QStringLiteral("S_MASTER_USER")));
    if (!isNew || !Links()) return;
    data::MemDataSet& links = *Links();
    for (int row = 0; row < links.recordCount(); ++row) {
        const int tableField = links.fieldIndex(QStringLiteral("TS_MASTER_TABLE"));
        const int keyField = links.fieldIndex(QStringLiteral("TS_MASTER_ID"));
        // The links may lead to documents of other kinds, and only the projects among them are
        // changed: of links to PROEKT 15 and ZAKAZ 7, SetProjectState() gets 15 alone.
        if (links.value(row, tableField).toString().trimmed() == QLatin1String("PROEKT"))
            invoice::SetProjectState(links.value(row, keyField).toInt(), Settings());
    }
}

// A header with S_IS_OFFER of -1 is kept out of the journal, whatever the base form allows; the
// base is asked first.
bool TSchetForm::JournalAllowed() const
{
    return TSalesDocForm::JournalAllowed() && Header()->asInteger(QStringLiteral("S_IS_OFFER")) != -1;
}

bool TSchetForm::WrittenByOwner() const
{
    // A proposal invoice is written by the offer that holds it.
    return Header()->asInteger(QStringLiteral("S_IS_OFFER")) != 0;
}

// Sums and button states are computed here and not bound to fields, so they have to be refreshed
// by hand when a document is shown.
void TSchetForm::ShownKind()
{
    UpdateSums();
    UpdateActions();
}

void TSchetForm::EditOrder()
{
    if (GoodsPanel()) GoodsPanel()->EditOrder();
}

} // namespace sales
