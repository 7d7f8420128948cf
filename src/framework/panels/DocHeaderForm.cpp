/*
 * Drives the header panel of a document and the dialog that changes its own firm and account.
 * Setup stores the names of the bound fields and watches the host window, whose first show runs
 * PrepareForShow: the controls are bound, the lookup lists loaded, a default template filled in,
 * and only then are the header's changes listened to. HeaderDataChange passes each reported field
 * to its reaction, which may reload lists, write further header fields or rescale the prices of
 * the goods. A role whose field name is empty is switched off. The lookup queries are shared state
 * whose current row matters, so methods locate the row they need before reading it. The dialog
 * works on a record of its own and writes to the header on Apply.
 */
#include "framework/panels/DocHeaderForm.h"
#include "ui_DocHeaderForm.h"

#include "core/controls/DBControls.h"
#include "core/data/TableDict.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/settings/Rights.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/ListDispatcher.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The test on M_IS_DELETED belongs to the second group of conditions only: a firm asked for by
// M_KEY_ID is found even when deleted, while those found by period, by M_JUR_ID or through the
// filter must not be. Moving the brackets would change that.
const char kMyFirmsSql[] =
    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID and "
    "VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM MF  LEFT JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE ((MF.M_KEY_ID=:M_KEY_ID)  "
    "OR (((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR (:FILTER_FM_KEY_ID = -1) )  AND (M_IS_DELETED=0)) )  "
    "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";

// The numeric value of a text, 0 for anything that is no number.
double hdrNumber(const QVariant& value)
{
    bool ok = false;
    // A decimal comma is accepted, so " 12,5 " gives 12.5. Blanks are removed at the ends only; "1
    // 234,5" is no number and gives 0.
    const double n = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? n : 0;
}

// True for a changed row as well as a new one. Callers ask before edit(), so that a row already
// open is left as it is, and before post(), so that there is something to post.
bool hdrEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

// Names and values are matched by position. The values are variants, so a parameter can be passed
// as null, which OpenMyFirms relies on.
void hdrOpen(db::Query& q, const QString& sql, const QStringList& names, const QVariantList& values)
{
    D1->OpenQuerySqlVar(q, sql, true, {}, {}, 0, QString(), values, names);
}

QString hdrText(db::Query* q, const QString& field)
{
    // A query that is null, closed or empty, or that lacks the field, gives an empty text. Callers
    // can therefore fill labels without testing, but cannot tell such a case from an empty value.
    if (!q || !q->isOpen() || q->isEmpty() || q->fieldIndex(field) < 0) return QString();
    return q->field(field).asString();
}

// Moves the query to the row whose key field holds key; false when there is none.
bool hdrLocate(db::Query* q, const QString& field, int key)
{
    if (!q || !q->isOpen() || q->isEmpty() || q->fieldIndex(field) < 0) return false;
    // Rows not yet fetched would be missed by the loop, which runs over the fetched ones.
    q->fetchAll();
    for (int row = 0; row < q->fetchedCount(); ++row)
        if (q->fieldAt(row, q->fieldIndex(field)).asInteger() == key) {
            q->setRecNo(row);
            return true;
        }
    // Without a match the query stays on the row it was on, so text read from it afterwards may
    // belong to another key.
    return false;
}

// The rows of a list query as names (several fields joined by blanks) and keys.
void hdrFillCombo(TDBLookupComboBox* box, db::Query* q, const QString& keyField, const QStringList& listFields)
{
    if (!box) return;
    QStringList names;
    QVariantList keys;
    if (q && q->isOpen()) {
        q->fetchAll();
        const int key = q->fieldIndex(keyField);
        for (int row = 0; row < q->fetchedCount(); ++row) {
            // Empty parts are left out together with their separator: "Основний", "" and "UAH"
            // become "Основний | UAH".
            QStringList parts;
            for (const QString& f : listFields) {
                const int i = q->fieldIndex(f);
                if (i >= 0) {
                    const QString t = q->fieldAt(row, i).asString().trimmed();
                    if (!t.isEmpty()) parts << t;
                }
            }
            // Names and keys grow together, one of each per row, because the box pairs them by
            // position.
            names << parts.join(QStringLiteral(" | "));
            keys << (key >= 0 ? q->fieldAt(row, key).asVariant() : QVariant());
        }
    }
    // Also reached with a null or closed query; the box then gets empty lists and loses its old
    // entries.
    box->SetListItems(names, keys);
}

} // namespace

QString framework::MyFirmsOfPeriodSql() { return QString::fromLatin1(kMyFirmsSql); }

// The state of one panel. The header, the goods and the host window belong to others, so they are
// held by QPointer and turn null when destroyed; the settings are a copy.
struct TDocHeaderForm::Private {
    TD1::DocHeaderBinding b;
    core::SettingsList settings;
    QPointer<data::MemDataSet> header;
    QPointer<data::MemDataSet> goods;
    QPointer<QWidget> host;
    db::Query* taxQ = nullptr;
    db::Query* firmQ = nullptr;     // the panel's own counterparty list
    db::Query* firmShown = nullptr; // what FDS shows: the own list or the session's shared one
    db::Query* myFirmQ = nullptr;
    db::Query* accountQ = nullptr;
    db::Query* myContactQ = nullptr;
    db::Query* firmAccountQ = nullptr;
    db::Query* firmContactQ = nullptr;
    db::Query* templateQ = nullptr;
    QList<QAction*> actions;
    // Kept so that the destructor can cut the connection itself.
    QMetaObject::Connection dataConnection;
    std::function<void()> newNumber;
    // The last positive rate, which is the one the prices of the goods were made at. RateChanged
    // divides by it; 0 means that no such rate is known yet.
    double priceRate = 0;
    // The date last seen, by which DateChanged tells a real change from a repeated notice.
    QVariant lastDate;
    bool prepared = false;
    // Set once the change dialog has been accepted; without it the action for a new number stays
    // disabled.
    bool myFirmChanged = false;
    // Above 0 while MyFirmChanged is writing the header. DateChanged then leaves out its question
    // about the rate.
    int reacting = 0;
};

TDocHeaderForm::TDocHeaderForm(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TDocHeaderForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DocHeaderForm"));
    // The counterparties are listed to whoever may read them.
    ui->FirmsLookupCB->SetListTable(QStringLiteral("FIRM"));
    d->taxQ = D1->CreateQuery(this, QStringLiteral("TaxDS"));
    d->firmQ = D1->CreateQuery(this, QStringLiteral("FDS"));
    d->myFirmQ = D1->CreateQuery(this, QStringLiteral("MFDS"));
    d->accountQ = D1->CreateQuery(this, QStringLiteral("MFBDS"));
    d->myContactQ = D1->CreateQuery(this, QStringLiteral("MFCDS"));
    d->firmAccountQ = D1->CreateQuery(this, QStringLiteral("FBDS"));
    d->firmContactQ = D1->CreateQuery(this, QStringLiteral("FCDS"));
    d->templateQ = D1->CreateQuery(this, QStringLiteral("SHDS"));
    // The own list stands in until LoadLists decides between it and the shared one.
    d->firmShown = d->firmQ;
    // Needs setupUi to have run, since the actions are attached to the buttons of the form.
    CreateActions();
    ui->DateDBE->installEventFilter(this);
}

TDocHeaderForm::~TDocHeaderForm()
{
    // The members go before the QObject base class would drop the connection, so a change of the
    // header in between would reach a handler whose data is gone. The event filter on the host is
    // removed for the same reason.
    QObject::disconnect(d->dataConnection);
    if (d->host) d->host->removeEventFilter(this);
    // The session may already have ended. The loop names the panel's own queries and not
    // firmShown, because the shared list is still in use elsewhere in the session.
    if (D1)
        for (db::Query* q : {d->taxQ, d->firmQ, d->myFirmQ, d->accountQ, d->myContactQ, d->firmAccountQ,
                             d->firmContactQ, d->templateQ})
            if (q) D1->ResetQuery(*q);
}

db::Query* TDocHeaderForm::SHDS() const { return d->templateQ; }
db::Query* TDocHeaderForm::FDS() const { return d->firmShown; }
db::Query* TDocHeaderForm::MFDS() const { return d->myFirmQ; }
db::Query* TDocHeaderForm::MFBDS() const { return d->accountQ; }
db::Query* TDocHeaderForm::MFCDS() const { return d->myContactQ; }
db::Query* TDocHeaderForm::FBDS() const { return d->firmAccountQ; }
db::Query* TDocHeaderForm::FCDS() const { return d->firmContactQ; }
db::Query* TDocHeaderForm::TaxDS() const { return d->taxQ; }
data::MemDataSet* TDocHeaderForm::HeaderDS() const { return d->header; }
const TD1::DocHeaderBinding& TDocHeaderForm::Binding() const { return d->b; }
double TDocHeaderForm::PriceRate() const { return d->priceRate; }
bool TDocHeaderForm::Prepared() const { return d->prepared; }

void TDocHeaderForm::SetNewNumberHandler(std::function<void()> handler)
{
    // Whether a handler exists is part of the condition of the new number action, so the actions
    // are evaluated again.
    d->newNumber = std::move(handler);
    UpdateActions();
}

void TDocHeaderForm::CreateActions()
{
    // One row of the action table: the member that receives the action, its texts, an optional
    // shortcut, an optional button, and the functions that enable and run it. A new action needs
    // only a new row and its member.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        const char* shortcut;
        QToolButton* button;
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    // The conditions read the header and the binding when they are called. They can therefore be
    // made before Setup, and simply answer false until there is an active header.
    const auto headerOpen = [this] { return d->header && d->header->isActive(); };
    const auto firmNamed = [this, headerOpen] { return headerOpen() && !d->b.firmField.isEmpty(); };
    const Def defs[] = {
        {&UnlockHeaderAction, "UnlockHeaderAction", "Р    ", "Зняти блокування на поля", nullptr, ui->UnlockBtn,
         [this] {
             // Enabled as long as at least one header field is read-only, so the action switches
             // itself off after it has run.
             if (!d->header || !d->header->isActive()) return false;
             for (const data::FieldDef& f : d->header->fieldDefs())
                 if (f.readOnly) return true;
             return false;
         },
         [this] {
             for (const data::FieldDef& f : d->header->fieldDefs())
                 if (f.readOnly) d->header->setFieldReadOnly(f.name, false);
         }},
        {&HelpHeaderAction, "HelpHeaderAction", "Д   ", "Довідка", nullptr, ui->HelpBtn,
         [] { return core::applicationHelpAvailable(); },
         [this] {
             if (D2) D2->ShowHelpTopic(objectName());
         }},
        {&FindFirmHeaderAction, "FindFirmHeaderAction", "Пошук", "Пошук фірми", nullptr, ui->FindFirmBtn,
         [firmNamed] { return firmNamed() && TD2::HasAdvancedSearch(); },
         [this] {
             // The combo is refilled only when the search reports a choice.
             if (D2 && D2->PickFirm(d->firmShown, d->header, d->b.firmField, d->settings)) LoadFirmCombo();
         }},
        {&OpenFirmHeaderAction, "OpenFirmHeaderAction", "Список", "Відкрити список фірм для вибору", nullptr,
         ui->OpenFirmBtn, firmNamed,
         [this] {
             D1->PickFirmIntoField(nullptr, FirmKey(), d->header, d->b.firmField, d->settings);
             // A firm made in the list after the combo was filled still shows its name.
             LoadFirmCombo();
         }},
        {&OpenDocFirmHeaderAction, "OpenDocFirmHeaderAction", "Підлеглі", "Відкрити документи, підлеглі до фірми",
         nullptr, ui->DocFirmBtn, [this, firmNamed] { return firmNamed() && FirmKey() > 0; },
         [this] { ShowFirmDocuments(); }},
        {&HistoryFirmAction, "HistoryFirmAction", "Історія", "Історія контактів фірми", nullptr, ui->HistoryFirmBtn,
         [this, firmNamed] { return firmNamed() && FirmKey() > 0; }, [this] { ShowFirmDocuments(); }},
        {&RefreshFirmHeaderAction, "RefreshFirmHeaderAction", "Обновити", "Обновити базу фірм", nullptr,
         ui->RefreshFirmBtn,
         [this, firmNamed] { return d->prepared && firmNamed() && FirmKey() > 0; },
         [this] {
             // The load time is cleared first, so that the list does not pass for a recently read
             // one.
             D1->SetFirmListLoadTime(QDateTime());
             D1->OpenFirmList(*d->firmShown, d->settings);
             LoadFirmCombo();
         }},
        {&NewMasterFirmHistoryAction, "NewMasterFirmHistoryAction", "+ Новий (майстер)", "Новий контакт з фірмою",
         "Ctrl+1", nullptr,
         [this, headerOpen] {
             return headerOpen() && TD2::HasFirmHistoryEntry() &&
                    D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen | core::akEdit, d->header.data()) &&
                    D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akNew, nullptr);
         },
         [this] {
             D2->NewFirmHistoryEntry(QString(), nullptr, {QStringLiteral("FH_F_ID")}, {QString::number(FirmKey())},
                                     d->settings);
         }},
        {&ListFirmHistoryAction, "ListFirmHistoryAction", "Історія контактів", "Показати історію контактів з фірмою",
         "Ctrl+0", nullptr,
         [this, headerOpen] {
             return headerOpen() && framework::ListKeyOpens(QStringLiteral("FIRM>FIRM_HIS")) &&
                    D1->CheckActionRight(QStringLiteral("FIRM"), 1, core::akOpen | core::akEdit, d->header.data()) &&
                    D1->CheckActionRight(QStringLiteral("FIRM_HIS"), 1, core::akOpen, nullptr);
         },
         [this] {
             // The firm's key reaches the list through the settings. They are the panel's copy, so
             // the caller's settings do not change.
             TD1::SetSettingValue(QStringLiteral("F_KEY_ID"), QString::number(FirmKey()), d->settings);
             D1->OpenTableList(QStringLiteral("FIRM>FIRM_HIS"), true, d->settings);
         }},
        {&ChangeMyFirmAction, "ChangeMyFirmAction", "Змінити", "Змінити \"Нашу фірму\" або рахунок", nullptr,
         ui->ChangeMyFirmBtn,
         [this, headerOpen] { return headerOpen() && !d->b.myFirmField.isEmpty() && !d->b.accountField.isEmpty(); },
         [this] { ChangeMyFirm(); }},
        {&NewNumberHeaderAction, "NewNumberHeaderAction", "N+", "Вибрати новий номер для документу", nullptr,
         ui->NewNumberBtn,
         [this] { return d->prepared && d->myFirmChanged && bool(d->newNumber) && d->myFirmQ->isOpen(); },
         [this] { d->newNumber(); }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setToolTip(QString::fromUtf8(def.hint));
        action->setStatusTip(QString::fromUtf8(def.hint));
        if (def.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
            // The shortcut works only while the focus is in the panel or one of its children,
            // which keeps Ctrl+1 and Ctrl+0 free in the rest of the window.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        // A shortcut needs its action attached to a widget, and two of the actions have no button
        // that would do it.
        addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // The function is copied into the handler because the table is local and gone after the
        // return. The actions are evaluated after each run, since a run may change the header or
        // the locks their conditions read.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        // The button takes its caption, hint and enabled state from the action from here on.
        if (def.button) def.button->setDefaultAction(action);
        *def.target = action;
        // The list UpdateActions goes through; an action left out of it would keep its first
        // state.
        d->actions << action;
    }
    core::updateHelpControl(ui->HelpBtn);
    core::updateHelpControl(HelpHeaderAction);
    // The header menus hold only the unlock.
    for (QWidget* w : {static_cast<QWidget*>(ui->MyFirmGB), static_cast<QWidget*>(ui->FirmsLookupCB)}) {
        w->setContextMenuPolicy(Qt::ActionsContextMenu);
        w->addAction(UnlockHeaderAction);
    }
    // The two actions without a button become the drop-down of the history button. With
    // MenuButtonPopup a click on the button itself still runs its own action and the arrow opens
    // the menu.
    ui->HistoryFirmBtn->addAction(NewMasterFirmHistoryAction);
    ui->HistoryFirmBtn->addAction(ListFirmHistoryAction);
    ui->HistoryFirmBtn->setPopupMode(QToolButton::MenuButtonPopup);
}

// Restricted to the panel's own actions; those of the host window are not evaluated here.
void TDocHeaderForm::UpdateActions() { core::UpdateActions(d->actions); }

void TDocHeaderForm::Setup(const TD1::DocHeaderBinding& binding)
{
    d->b = binding;
    // A copy, or empty settings when the binding brings none, so later code reads them without a
    // test for null.
    d->settings = binding.settings ? *binding.settings : core::SettingsList();
    d->header = binding.header;
    d->goods = binding.goods;
    // The own firm's group in the colour of the firm's details.
    const int colour = TD1::GetSettingInt(&d->settings, QStringLiteral("Інтерфейс: текст-колір реквізитів НФ"),
                                          int(0xFF00001D));
    // The default 0xFF00001D has its top bit set and is negative as an int, so without the setting
    // the palette stays as it is.
    if (colour >= 0) {
        QPalette p = ui->MyFirmGB->palette();
        p.setColor(QPalette::WindowText, TDocListGridForm::ColorFromSetting(colour));
        ui->MyFirmGB->setPalette(p);
    }
    // The host form's first show prepares the panel; without a parent there is no host.
    if (d->host) d->host->removeEventFilter(this);
    // The window is determined at this moment, so the panel must already sit in its final window
    // when Setup is called.
    d->host = parentWidget() ? window() : nullptr;
    // A panel that is a window itself would otherwise be its own host.
    if (d->host == this) d->host = nullptr;
    if (d->host) d->host->installEventFilter(this);
    UpdateActions();
}

bool TDocHeaderForm::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not swallowed, so the host still handles its own show. Later shows find the
    // panel prepared and do nothing here.
    if (watched == d->host && event->type() == QEvent::Show && !d->prepared) PrepareForShow();
    if (watched == ui->DateDBE && event->type() == QEvent::MouseButtonDblClick && d->header &&
        !d->b.dateField.isEmpty()) {
        // A double click opens the choice of a date; returning true keeps the click from the edit
        // itself.
        D1->PickDateIntoField(*d->header, d->b.dateField);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TDocHeaderForm::PrepareForShow()
{
    // Without a header nothing is marked as prepared, so a later show of the host tries again.
    if (d->prepared || !d->header) return;
    // Set before the work starts, so that a further show event during the loading does not begin
    // it a second time.
    d->prepared = true;
    // The order matters. The controls and lists come first, the default template needs the
    // template list, and the rate and date are taken as the starting values for later comparison.
    // The connection comes last, so none of this sets off the reactions to a change.
    BindControls();
    LoadLists();
    ApplyDefaultTemplate();
    // The prices are taken to fit the rate the document opens with. Without a rate field this is
    // 0, and nothing is rescaled.
    d->priceRate = d->b.rateField.isEmpty() ? 0 : hdrNumber(d->header->value(d->b.rateField));
    d->lastDate = d->b.dateField.isEmpty() ? QVariant() : d->header->value(d->b.dateField);
    d->dataConnection = connect(d->header, &data::MemDataSet::dataChanged, this,
                                [this](const QString& field) { HeaderDataChange(field); });
    UpdateActions();
}

// Meant to run once per panel: a second run would connect the tax fields again and report each
// exit twice.
void TDocHeaderForm::BindControls()
{
    // An edit whose role has no field is disabled and stays unbound, so it can hold no value that
    // would not be saved.
    const auto bindEdit = [this](TDBEdit* e, const QString& field) {
        e->setEnabled(!field.isEmpty());
        if (field.isEmpty()) return;
        e->SetDataField(field);
        e->SetDataSource(d->header);
    };
    bindEdit(ui->NumberDBE, d->b.numberField);
    bindEdit(ui->DateDBE, d->b.dateField);
    bindEdit(ui->VATDBE, d->b.vatValueField);
    bindEdit(ui->NRDBE, d->b.taxValueField);
    // Either of the two VAT roles is enough to show the tax area; the single edits in it are
    // enabled one by one.
    ui->TaxPanel->setVisible(!d->b.vatValueField.isEmpty() || !d->b.vatRateField.isEmpty());
    if (!d->b.vatRateField.isEmpty()) {
        ui->VatRateCB->SetDataField(d->b.vatRateField);
        ui->VatRateCB->SetDataSource(d->header);
    }
    if (!d->b.firmField.isEmpty()) {
        ui->FirmsLookupCB->SetDataField(d->b.firmField);
        ui->FirmsLookupCB->SetDataSource(d->header);
        // An empty counterparty says so in the box, also after its list was closed unchosen.
        ui->FirmsLookupCB->setPlaceholderText(QStringLiteral("Виберіть фірму"));
    }
    ui->FirmsLookupCB->setEnabled(!d->b.firmField.isEmpty());
    // Leaving the tax fields recomputes the totals.
    for (TDBEdit* e : {ui->VATDBE, ui->NRDBE})
        connect(e, &TDBEdit::Exited, this, [this] {
            if (d->b.changed) d->b.changed();
        });
}

void TDocHeaderForm::LoadLists()
{
    hdrOpen(*d->taxQ, QStringLiteral("SELECT * FROM TAX ORDER BY TX_SNAME COLLATE WIN1251_UA, TX_KEY_ID"), {}, {});
    // The key is TX_CODE_RATE_ID and not the row's TX_KEY_ID, because the header field holds the
    // code, which VatRateChanged compares with texts such as "+" and "01".
    hdrFillCombo(ui->VatRateCB, d->taxQ, QStringLiteral("TX_CODE_RATE_ID"), {QStringLiteral("TX_SNAME")});
    // Counterparties: the panel's own list, or with the quick loading the session's shared
    // one (read again at most every ten minutes).
    db::Query* shared = D1->LookupDataSet(QStringLiteral("FirmLookupDS"));
    // The setting counts as switched on when its text is "-1". If it is on but the session has no
    // shared list, the panel's own list serves.
    d->firmShown = d->settings.value(QStringLiteral("База даних: швидка загрузка")) == QLatin1String("-1") && shared
                       ? shared
                       : d->firmQ;
    D1->OpenFirmList(*d->firmShown, d->settings);
    LoadFirmCombo();
    // The own firms come first, since the templates are chosen by the period and key of the firm's
    // row. The hints come last, as they read the firm and account queries.
    OpenMyFirms();
    OpenTemplates();
    OpenMyFirmAccounts();
    OpenFirmLists();
    RefreshHints();
}

void TDocHeaderForm::LoadFirmCombo()
{
    // With a closed list the combo keeps the entries it has.
    if (!d->firmShown->isOpen()) return;
    hdrFillCombo(ui->FirmsLookupCB, d->firmShown, QStringLiteral("F_KEY_ID"), {QStringLiteral("F_SNAME")});
    // A counterparty the list leaves out (one in the archive) still shows its name.
    const int firm = FirmKey();
    if (firm > 0 && ui->FirmsLookupCB->findData(firm) < 0) {
        const QString name = D1->LookupField(QStringLiteral("FIRM"), {QStringLiteral("F_KEY_ID")}, {firm},
                                             QStringLiteral("F_SNAME"), false);
        if (!name.isEmpty()) {
            // SetListItems replaces the whole list, so the present entries are copied and the
            // absent firm is added at the end.
            QStringList names;
            QVariantList keys;
            for (int i = 0; i < ui->FirmsLookupCB->count(); ++i) {
                names << ui->FirmsLookupCB->itemText(i);
                keys << ui->FirmsLookupCB->itemData(i);
            }
            names << name;
            keys << firm;
            ui->FirmsLookupCB->SetListItems(names, keys);
        }
    }
}

// Gives 0 when the role has no field or the header is missing, closed or empty. Callers treat 0 as
// "nothing chosen", so they need no checks of their own.
int TDocHeaderForm::HeaderInt(const QString& field) const
{
    if (field.isEmpty() || !d->header || !d->header->isActive() || d->header->isEmpty()) return 0;
    return d->header->asInteger(field);
}

// The text counterpart of HeaderInt: the same cases give an empty text.
QString TDocHeaderForm::HeaderText(const QString& field) const
{
    if (field.isEmpty() || !d->header || !d->header->isActive() || d->header->isEmpty()) return QString();
    return d->header->asString(field);
}

int TDocHeaderForm::FirmKey() const { return HeaderInt(d->b.firmField); }

// Leaves a row that is already being edited or inserted alone, so it can be called before any
// write to the header.
void TDocHeaderForm::EditHeader()
{
    if (d->header && !hdrEditing(*d->header)) d->header->edit();
}

void TDocHeaderForm::OpenMyFirms()
{
    const int myFirm = HeaderInt(d->b.myFirmField);
    // The period is that of the document's own firm as stored in MY_FIRM, not the one in the
    // settings, so an older document lists the firms of its own period.
    const QString period = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                           QStringLiteral("M_PERIOD_ID"), false);
    // A firm without a period passes null and not 0, since 0 would be taken for a key.
    hdrOpen(*d->myFirmQ, framework::MyFirmsOfPeriodSql(), {QStringLiteral("PD_KEY_ID")},
            {period.isEmpty() ? QVariant() : QVariant(period.toInt())});
    // Leaves the query on the document's firm for the methods that read its fields next.
    hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), myFirm);
}

void TDocHeaderForm::OpenTemplates()
{
    // If the firm is not in the list, period and firm are passed as 0 and not taken from whatever
    // row the query stands on.
    const bool located = hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), HeaderInt(d->b.myFirmField));
    const int myFirm = located ? d->myFirmQ->field(QStringLiteral("M_KEY_ID")).asInteger() : 0;
    const int period = located ? d->myFirmQ->field(QStringLiteral("M_PERIOD_ID")).asInteger() : 0;
    D1->OpenTemplatesOfKind(*d->templateQ, period, myFirm, core::TableCaption(d->b.table));
}

// The firm's key is bound when the queries are opened, so both must be opened again whenever the
// header's own firm changes; ReloadMyFirmLists does that.
void TDocHeaderForm::OpenMyFirmAccounts()
{
    const int myFirm = HeaderInt(d->b.myFirmField);
    hdrOpen(*d->accountQ,
            QStringLiteral("SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, "
                           "MFB_KEY_ID"),
            {QStringLiteral("M_KEY_ID")}, {myFirm});
    hdrOpen(*d->myContactQ,
            QStringLiteral("SELECT * FROM MY_FIRM_CONTACT WHERE MFC_MF_ID=:M_KEY_ID ORDER BY MFC_CONTACT COLLATE WIN1251_UA, MFC_KEY_ID"),
            {QStringLiteral("M_KEY_ID")}, {myFirm});
}

// Tied to the counterparty's key in the same way; FirmChanged opens both lists again.
void TDocHeaderForm::OpenFirmLists()
{
    const int firm = FirmKey();
    hdrOpen(*d->firmAccountQ,
            QStringLiteral("SELECT * FROM FIRM_BANK WHERE FB_F_ID=:F_KEY_ID ORDER BY FB_MAIN_BANK,FB_SNAME COLLATE WIN1251_UA, FB_KEY_ID"),
            {QStringLiteral("F_KEY_ID")}, {firm});
    hdrOpen(*d->firmContactQ,
            QStringLiteral("SELECT * FROM FIRM_CONTACT WHERE (FC_KEY_ID=:FC_KEY_ID)  or (FC_F_ID=:F_KEY_ID)  ORDER BY "
                           "FC_MAIN_CONTACT, FC_CONTACT COLLATE WIN1251_UA, FC_KEY_ID"),
            {QStringLiteral("F_KEY_ID")}, {firm});
}

// OpenMyFirms has to come before OpenTemplates, which looks up the firm's row, and RefreshHints
// has to follow the reopened firm and account queries.
void TDocHeaderForm::ReloadMyFirmLists()
{
    OpenMyFirms();
    OpenMyFirmAccounts();
    OpenTemplates();
    RefreshHints();
}

int TDocHeaderForm::DefaultTemplateKey()
{
    if (!d->templateQ->isOpen()) return 0;
    db::Query& q = *d->templateQ;
    q.fetchAll();
    const int key = q.fieldIndex(QStringLiteral("SH_KEY_ID"));
    const int code = q.fieldIndex(QStringLiteral("SH_DEF_CODE"));
    // Without the key column there is nothing to return, so the answer is 0, "no template".
    if (key < 0) return 0;
    // The own firm's copy of a delivered template: of several, the first of its kind in
    // the delivered list (the lowest code), so a new document is printable as it is.
    int best = 0;
    // With the codes 0, 7 and 3 in this order the first row is skipped, the second taken and then
    // replaced by the third, whose key is returned. Of equal codes the earlier row wins, since the
    // comparison is strict.
    int bestCode = 0;
    // If the list has no SH_DEF_CODE column the loop does not run, and only the rule for a single
    // template remains.
    for (int row = 0; code >= 0 && row < q.fetchedCount(); ++row) {
        // A null code counts as 0 and so as a template that was not delivered.
        const int c = q.fieldAt(row, code).isNull() ? 0 : q.fieldAt(row, code).asInteger();
        if (c > 0 && (best == 0 || c < bestCode)) {
            best = q.fieldAt(row, key).asInteger();
            bestCode = c;
        }
    }
    if (best) return best;
    // Without a delivered one, only a template that is the one of its kind.
    return q.fetchedCount() == 1 ? q.fieldAt(0, key).asInteger() : 0;
}

void TDocHeaderForm::ApplyDefaultTemplate()
{
    // Fills a gap only: a document that already names a template keeps it.
    if (d->b.templateField.isEmpty() || HeaderInt(d->b.templateField) != 0) return;
    const int chosen = DefaultTemplateKey();
    // With no clear default the header is not put into edit, so opening such a document does not
    // mark it as changed.
    if (chosen == 0) return;
    EditHeader();
    d->header->setValue(d->b.templateField, chosen);
}

void TDocHeaderForm::RefreshHints()
{
    // Other methods move these queries too, so both are put back on the document's firm and
    // account before anything is read.
    hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), HeaderInt(d->b.myFirmField));
    // The result decides whether the account's texts are shown. Without that test a missing
    // account would show the details of the row the query happens to stand on.
    const bool account = hdrLocate(d->accountQ, QStringLiteral("MFB_KEY_ID"), HeaderInt(d->b.accountField));
    ui->MyFirmDBText->setText(hdrText(d->myFirmQ, QStringLiteral("M_SNAME")));
    ui->AccDBText->setText(account ? hdrText(d->accountQ, QStringLiteral("MFB_ACCOUNT")) : QString());
    ui->MBankDBText->setText(account ? hdrText(d->accountQ, QStringLiteral("MFB_BANK")) : QString());
    ui->MyFirmDBText->setToolTip(hdrText(d->myFirmQ, QStringLiteral("M_SNAME")) + QStringLiteral("\r\n") +
                                 hdrText(d->myFirmQ, QStringLiteral("M_LNAME")));
    ui->AccDBText->setToolTip(
        account ? QStringLiteral("Назва: ") + hdrText(d->accountQ, QStringLiteral("MFB_SNAME")) + QStringLiteral("\r\n") +
                      QStringLiteral("Р/Р: ") + hdrText(d->accountQ, QStringLiteral("MFB_ACCOUNT")) +
                      QStringLiteral("\r\n") + QStringLiteral("Валюта: ") +
                      hdrText(d->accountQ, QStringLiteral("MFB_CURRENCY"))
                : QString());
    ui->MBankDBText->setToolTip(account ? hdrText(d->accountQ, QStringLiteral("MFB_BANK")) + QStringLiteral("\r\n") +
                                              QStringLiteral("МФО: ") + hdrText(d->accountQ, QStringLiteral("MFB_MFO"))
                                        : QString());
}

void TDocHeaderForm::HeaderDataChange(const QString& field)
{
    // A notice without a field name points to no single role and is ignored.
    if (field.isEmpty() || !d->header) return;
    const auto is = [&field](const QString& name) {
        return !name.isEmpty() && field.compare(name, Qt::CaseInsensitive) == 0;
    };
    // The tests are independent and not alternatives, so one field bound to two roles sets off
    // both reactions.
    if (is(d->b.accountField)) RefreshHints();
    if (is(d->b.myFirmField)) MyFirmChanged();
    if (is(d->b.firmField)) FirmChanged();
    if (is(d->b.vatRateField)) VatRateChanged();
    if (is(d->b.dateField)) DateChanged();
    if (is(d->b.rateField)) RateChanged();
    UpdateActions();
}

void TDocHeaderForm::MyFirmChanged()
{
    const int myFirm = HeaderInt(d->b.myFirmField);
    // Marks the time in which the header is written from here, and holds back the bound controls
    // until all dependent fields fit the new firm.
    ++d->reacting;
    d->header->disableControls();
    try {
        EditHeader();
        // The old account belongs to the former firm, so it is replaced by the new firm's main
        // one. This precedes the reload, whose hints read the account.
        d->header->setValue(d->b.accountField, TD2::GetMyFirmMainBank(myFirm));
        ReloadMyFirmLists();
        const bool located = hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), myFirm);
        // Makes sure that the header is still being edited after the lists were reloaded; if it
        // is, nothing happens.
        EditHeader();
        // The tax values are those of the new firm; if its row was not found, null is written in
        // place of the former firm's figure.
        if (!d->b.vatValueField.isEmpty())
            d->header->setValue(d->b.vatValueField,
                                located ? d->myFirmQ->field(QStringLiteral("M_VAT_VAL")).asVariant() : QVariant());
        if (!d->b.vatRateField.isEmpty())
            d->header->setValue(d->b.vatRateField, hdrText(d->myFirmQ, QStringLiteral("M_VAT_RATE")));
        if (!d->b.taxValueField.isEmpty())
            d->header->setValue(d->b.taxValueField,
                                located ? d->myFirmQ->field(QStringLiteral("M_NR_VAL")).asVariant() : QVariant());
        if (!d->b.templateField.isEmpty()) {
            const int chosen = DefaultTemplateKey();
            // The absence of a default is stored as null and not as key 0. The former firm's
            // template is not kept.
            d->header->setValue(d->b.templateField, chosen ? QVariant(chosen) : QVariant());
        }
    } catch (...) {
        // Both the controls and the counter must be restored on this path too. Otherwise the
        // controls would stay disabled and DateChanged would no longer ask about the rate.
        d->header->enableControls();
        --d->reacting;
        throw;
    }
    d->header->enableControls();
    --d->reacting;
    RefreshHints();
    // Reported once at the end, when firm, account, taxes and template agree with each other.
    if (d->b.changed) d->b.changed();
}

void TDocHeaderForm::FirmChanged()
{
    d->header->disableControls();
    try {
        OpenFirmLists();
        // The price types are recalculated only if the setting is on and a counterparty is chosen;
        // clearing the field just reloads the lists.
        if (d->settings.value(QStringLiteral("Фірми: автозміна типу ціни")) == QLatin1String("-1") && FirmKey() > 0)
            TD2::RecalcFirmPriceTypes(QStringLiteral("F_KEY_ID"), QString::number(FirmKey()), d->settings);
    } catch (...) {
        // The disabling of the controls is balanced on this path as well, before the exception
        // goes on.
        d->header->enableControls();
        throw;
    }
    d->header->enableControls();
}

void TDocHeaderForm::VatRateChanged()
{
    // Needs all three fields bound; a document lacking one of them keeps its values.
    if (d->b.vatRateField.isEmpty() || d->b.vatValueField.isEmpty() || d->b.taxValueField.isEmpty()) return;
    const QString code = HeaderText(d->b.vatRateField).trimmed();
    EditHeader();
    // The code decides what is written: "+" takes both values from the own firm, "01" and "02" set
    // the VAT to 0, "-" sets it to null, and "-budg" sets both to null. Any other code leaves the
    // values as they are. Zero and null are kept apart on purpose: 0 is a value, null is none.
    if (code == QLatin1String("+")) {
        const int myFirm = HeaderInt(d->b.myFirmField);
        const QString vat = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                            QStringLiteral("M_VAT_VAL"), false);
        const QString tax = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                            QStringLiteral("M_NR_VAL"), false);
        // An empty answer becomes null; hdrNumber alone would turn it into 0.
        d->header->setValue(d->b.vatValueField, vat.isEmpty() ? QVariant() : QVariant(hdrNumber(vat)));
        d->header->setValue(d->b.taxValueField, tax.isEmpty() ? QVariant() : QVariant(hdrNumber(tax)));
    } else if (code == QLatin1String("01") || code == QLatin1String("02")) {
        d->header->setValue(d->b.vatValueField, 0);
    } else if (code == QLatin1String("-")) {
        d->header->setValue(d->b.vatValueField, QVariant());
    } else if (code == QLatin1String("-budg")) {
        d->header->setValue(d->b.vatValueField, QVariant());
        d->header->setValue(d->b.taxValueField, QVariant());
    }
    if (d->b.changed) d->b.changed();
}

void TDocHeaderForm::DateChanged()
{
    const QVariant date = d->header->value(d->b.dateField);
    // A notice that brings the same date must not ask the user again.
    if (date == d->lastDate) return;
    // Remembered before the question, so a date whose new rate was declined is not asked about a
    // second time.
    d->lastDate = date;
    if (d->b.rateField.isEmpty() || d->reacting) return;
    if (core::messageDlg(QStringLiteral("Змінити курс на нову дату?"), core::MsgKind::Confirmation, core::mbYesNo) !=
        core::mrYes)
        return;
    // The two currencies are read from the current rows, so both queries are placed first.
    hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), HeaderInt(d->b.myFirmField));
    hdrLocate(d->accountQ, QStringLiteral("MFB_KEY_ID"), HeaderInt(d->b.accountField));
    // The rate runs from the firm's M_TOVAR_CURRENCY to the account's currency on the new date.
    // Writing it below counts as a change of the rate field, whose reaction rescales the prices.
    const double rate = TD2::GetCurrencyRate(hdrText(d->myFirmQ, QStringLiteral("M_TOVAR_CURRENCY")),
                                             hdrText(d->accountQ, QStringLiteral("MFB_CURRENCY")), date.toDate(),
                                             d->settings);
    // No rate (the entry was cancelled) leaves the rate the document has.
    if (rate <= 0) return;
    EditHeader();
    d->header->setValue(d->b.rateField, rate);
}

void TDocHeaderForm::RateChanged()
{
    const double rate = hdrNumber(d->header->value(d->b.rateField));
    const double old = d->priceRate;
    // Prices are rescaled from the rate they were made at; a rate of 0 (or no number)
    // rescales nothing, so the prices wait for the next real rate.
    if (old > 0 && rate > 0 && rate != old && d->goods && d->goods->isActive() && !d->goods->isEmpty()) {
        // The account's row is located first, because every rescaled row receives its currency.
        hdrLocate(d->accountQ, QStringLiteral("MFB_KEY_ID"), HeaderInt(d->b.accountField));
        const QString currency = hdrText(d->accountQ, QStringLiteral("MFB_CURRENCY"));
        data::MemDataSet& goods = *d->goods;
        // A goods row still being edited is posted before the loop moves away from it, so its
        // price is rescaled like the others.
        if (hdrEditing(goods)) goods.post();
        // The loop moves through all rows; the user's position is put back afterwards, also after
        // an exception.
        const int row = goods.recNo();
        goods.disableControls();
        try {
            goods.first();
            while (!goods.eof()) {
                goods.edit();
                // A price of 100 made at rate 40 becomes 100 * 42 / 40 = 105 at rate 42.
                goods.setValue(QStringLiteral("TT_PRICE0"), goods.asFloat(QStringLiteral("TT_PRICE0")) * rate / old);
                goods.setValue(QStringLiteral("TT_CURRENCY"), currency);
                goods.post();
                goods.next();
            }
        } catch (...) {
            goods.setRecNo(row);
            goods.enableControls();
            throw;
        }
        goods.setRecNo(row);
        goods.enableControls();
    }
    // Only a positive rate becomes the new base. If the rate goes from 40 to 0 and then to 42, the
    // base stays 40 in between, and the prices are scaled once by 42 / 40.
    if (rate > 0) d->priceRate = rate;
    if (d->b.changed) d->b.changed();
}

// Serves both the "Підлеглі" and the "Історія" button. The firm is passed by its key as text.
void TDocHeaderForm::ShowFirmDocuments()
{
    if (!D2) return;
    D2->ShowSlaveDocs(QString(), QString(), QString(), QString(), QString::number(FirmKey()),
                      core::TableByCaption(QStringLiteral("+ Всі")), QString(), true, true, false, d->settings);
}

void TDocHeaderForm::ChangeMyFirm()
{
    data::MemDataSet& header = *d->header;
    // A field the header does not have counts as not locked.
    const auto readOnly = [&header](const QString& f) {
        const int i = header.fieldIndex(f);
        return i >= 0 && header.fieldDefs().at(i).readOnly;
    };
    // A lock on either field asks first. The unlocking then goes through the common action and
    // lifts the lock from all header fields, not just these two.
    if (readOnly(d->b.myFirmField) || readOnly(d->b.accountField)) {
        if (core::messageDlg(QStringLiteral("Зміна \"Нашої фірми\" заблокована головним документом. Змінити все одно?"),
                             core::MsgKind::Confirmation, core::mbYesNo) != core::mrYes)
            return;
        TD1::ExecuteAction(UnlockHeaderAction);
    }
    // The old state is gathered before the dialog opens, because Apply writes straight to the
    // header and the reactions may replace the account and the template.
    hdrLocate(d->accountQ, QStringLiteral("MFB_KEY_ID"), HeaderInt(d->b.accountField));
    const QString oldCurrency = hdrText(d->accountQ, QStringLiteral("MFB_CURRENCY"));
    const int oldAccount = HeaderInt(d->b.accountField);
    const int oldMyFirm = HeaderInt(d->b.myFirmField);
    const QVariant oldTemplate = d->b.templateField.isEmpty() ? QVariant() : header.value(d->b.templateField);

    TDocHeaderMyFirmChangeForm dialog(window());
    dialog.Setup(&header, d->b.myFirmField, d->b.accountField, d->settings);
    // A cancelled dialog has not written to the header, so there is nothing to take back.
    if (core::execModal(dialog) != QDialog::Accepted) return;
    d->myFirmChanged = true;

    // The reactions may have reopened these queries; they are placed on the new firm and account
    // before the new currency is read.
    hdrLocate(d->myFirmQ, QStringLiteral("M_KEY_ID"), HeaderInt(d->b.myFirmField));
    hdrLocate(d->accountQ, QStringLiteral("MFB_KEY_ID"), HeaderInt(d->b.accountField));
    const QString newCurrency = hdrText(d->accountQ, QStringLiteral("MFB_CURRENCY"));
    const auto restore = [&] {
        EditHeader();
        header.setValue(d->b.accountField, oldAccount);
        header.setValue(d->b.myFirmField, oldMyFirm);
    };
    // Without goods there are no prices to convert, and with an unchanged currency no reason to.
    if (d->goods && d->goods->isActive() && !d->goods->isEmpty() && newCurrency != oldCurrency) {
        if (core::messageDlg(QStringLiteral("Змінена валюта рахунку! Товари будуть перераховані!"),
                             core::MsgKind::Confirmation, core::mbOKCancel) == core::mrOk) {
            if (!d->b.rateField.isEmpty()) {
                const double factor = TD2::GetCurrencyRate(d->goods->asString(QStringLiteral("TT_CURRENCY")),
                                                            newCurrency, header.value(d->b.dateField).toDate(),
                                                            d->settings);
                // Without a rate of the new currency the change is taken back, not made at 0.
                if (factor <= 0) {
                    restore();
                    return;
                }
                EditHeader();
                // The prices are not touched here: the new rate sets off RateChanged, which
                // rescales them. With a rate of 40 and a factor of 0.5 the rate becomes 20, and a
                // price of 100 becomes 50.
                header.setValue(d->b.rateField, hdrNumber(header.value(d->b.rateField)) * factor);
            }
        } else {
            restore();
        }
    }
    // If the firm is the same as before, a template that differs from the one noted earlier is put
    // back, so a mere change of account does not cost the user the chosen template.
    if (HeaderInt(d->b.myFirmField) == oldMyFirm) {
        if (!d->b.templateField.isEmpty() && header.value(d->b.templateField) != oldTemplate) {
            EditHeader();
            header.setValue(d->b.templateField, oldTemplate);
        }
    } else if (d->goods && d->goods->isActive() && !d->goods->isEmpty() &&
               d->goods->hasField(QStringLiteral("TT_IS_ZAKAZ")) &&
               d->goods->asInteger(QStringLiteral("TT_IS_ZAKAZ")) == -1) {
        // A notice only; the choice of the template is left to the user.
        core::messageDlg(QStringLiteral("Наша фірма змінена! Виберіть новий шаблон замовлення!"),
                         core::MsgKind::Information, core::mbOK);
    }
    UpdateActions();
}

// --- the own-firm change dialog ----------------------------------------------------------

struct TDocHeaderMyFirmChangeForm::Private {
    // One row with the two keys under choice, MF and ACC. The boxes edit this row, so the document
    // is untouched until Apply.
    data::MemDataSet record;
    QPointer<data::MemDataSet> header;
    QString myFirmField, accountField;
    core::SettingsList settings;
    TDBLookupComboBox* myFirmBox = nullptr;
    TDBLookupComboBox* accountBox = nullptr;
    QLabel* bank = nullptr;
    // Owned by the dialog. The accounts query is replaced by a new one on every LoadAccounts, so
    // pointers to it must not be kept.
    std::unique_ptr<db::Query> myFirms;
    std::unique_ptr<db::Query> accounts;
};

TDocHeaderMyFirmChangeForm::TDocHeaderMyFirmChangeForm(QWidget* parent)
    : QDialog(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("DocHeaderMyFirmChangeForm"));
    setWindowTitle(QStringLiteral("Зміна \"Нашої фірми\" документу"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Наша фірма"), this));
    d->myFirmBox = new TDBLookupComboBox(this);
    d->myFirmBox->setObjectName(QStringLiteral("MyFirmCB"));
    d->myFirmBox->SetListTable(QStringLiteral("MY_FIRM"));
    layout->addWidget(d->myFirmBox);
    layout->addWidget(new QLabel(QStringLiteral("Рахунок"), this));
    d->accountBox = new TDBLookupComboBox(this);
    d->accountBox->setObjectName(QStringLiteral("AccountCB"));
    d->accountBox->SetListTable(QStringLiteral("MY_FIRM"));
    layout->addWidget(d->accountBox);
    d->bank = new QLabel(this);
    d->bank->setObjectName(QStringLiteral("MBankDBText"));
    layout->addWidget(d->bank);
    auto* buttons = new QHBoxLayout;
    auto* apply = new QPushButton(QStringLiteral("Застосувати"), this);
    apply->setObjectName(QStringLiteral("ApplyBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Відмінит&и"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(apply, &QPushButton::clicked, this, &TDocHeaderMyFirmChangeForm::Apply);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    d->record.setFieldDefs({data::FieldDef{QStringLiteral("MF"), data::FieldKind::Integer},
                            data::FieldDef{QStringLiteral("ACC"), data::FieldKind::Integer}});
    d->record.createDataSet();
    // Keeps the second box and the bank text in step with the choice. The test of accounts is
    // needed because Setup writes ACC before the accounts are first loaded.
    connect(&d->record, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.compare(QLatin1String("MF"), Qt::CaseInsensitive) == 0) MyFirmChanged();
        if (field.compare(QLatin1String("ACC"), Qt::CaseInsensitive) == 0 && d->accounts) {
            hdrLocate(d->accounts.get(), QStringLiteral("MFB_KEY_ID"), d->record.asInteger(QStringLiteral("ACC")));
            d->bank->setText(hdrText(d->accounts.get(), QStringLiteral("MFB_BANK")));
        }
    });
}

// Defined here, where Private is complete, as the unique_ptr needs it for deleting.
TDocHeaderMyFirmChangeForm::~TDocHeaderMyFirmChangeForm() = default;

TDBLookupComboBox* TDocHeaderMyFirmChangeForm::MyFirmCB() const { return d->myFirmBox; }
TDBLookupComboBox* TDocHeaderMyFirmChangeForm::AccountCB() const { return d->accountBox; }
data::MemDataSet* TDocHeaderMyFirmChangeForm::Record() const { return &d->record; }

void TDocHeaderMyFirmChangeForm::Setup(data::MemDataSet* header, const QString& myFirmField,
                                       const QString& accountField, const core::SettingsList& settings)
{
    d->header = header;
    d->myFirmField = myFirmField;
    d->accountField = accountField;
    d->settings = settings;
    d->myFirms = D1->NewQuery();
    // The firms offered are those of the period in the settings, unlike in the panel, which goes
    // by the period of the document's own firm.
    hdrOpen(*d->myFirms, framework::MyFirmsOfPeriodSql(), {QStringLiteral("PD_KEY_ID")},
            {settings.value(QStringLiteral("PD_KEY_ID")).toInt()});
    hdrFillCombo(d->myFirmBox, d->myFirms.get(), QStringLiteral("M_KEY_ID"),
                 {QStringLiteral("M_SNAME"), QStringLiteral("M_LNAME")});
    d->record.append();
    // MF has to be written before ACC: a change of MF puts the firm's main account into ACC, and
    // the document's own account must have the last word.
    d->record.setValue(QStringLiteral("MF"), header->asInteger(myFirmField));
    d->record.setValue(QStringLiteral("ACC"), header->asInteger(accountField));
    d->record.post();
    // Loads the accounts for the values finally standing in the row.
    LoadAccounts();
    // The boxes are bound last, when their lists are filled and the row holds both keys.
    for (TDBLookupComboBox* box : {d->myFirmBox, d->accountBox}) box->SetDataSource(&d->record);
    d->myFirmBox->SetDataField(QStringLiteral("MF"));
    d->accountBox->SetDataField(QStringLiteral("ACC"));
}

void TDocHeaderMyFirmChangeForm::LoadAccounts()
{
    d->accounts = D1->NewQuery();
    hdrOpen(*d->accounts,
            QStringLiteral("SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, "
                           "MFB_KEY_ID"),
            {QStringLiteral("M_KEY_ID")}, {d->record.asInteger(QStringLiteral("MF"))});
    hdrFillCombo(d->accountBox, d->accounts.get(), QStringLiteral("MFB_KEY_ID"),
                 {QStringLiteral("MFB_SNAME"), QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_CURRENCY")});
    // Places the query on the chosen account, so that the bank named below is the one of that
    // account.
    hdrLocate(d->accounts.get(), QStringLiteral("MFB_KEY_ID"), d->record.asInteger(QStringLiteral("ACC")));
    d->bank->setText(hdrText(d->accounts.get(), QStringLiteral("MFB_BANK")));
}

void TDocHeaderMyFirmChangeForm::MyFirmChanged()
{
    if (!hdrEditing(d->record)) d->record.edit();
    // An account of the former firm would not be in the new list, so the new firm's main account
    // is chosen before the list is loaded.
    d->record.setValue(QStringLiteral("ACC"), TD2::GetMyFirmMainBank(d->record.asInteger(QStringLiteral("MF"))));
    LoadAccounts();
}

void TDocHeaderMyFirmChangeForm::Apply()
{
    // A choice still pending in the row is posted before it is copied to the header.
    if (hdrEditing(d->record)) d->record.post();
    // The header belongs to the document and may be gone by now; the dialog then closes without
    // writing.
    if (d->header) {
        if (!hdrEditing(*d->header)) d->header->edit();
        // The firm goes first, because the panel answers its change by writing the firm's main
        // account. The account chosen here must be written after that to remain.
        d->header->setValue(d->myFirmField, d->record.asInteger(QStringLiteral("MF")));
        d->header->setValue(d->accountField, d->record.asInteger(QStringLiteral("ACC")));
        // Posted before the dialog closes, so the panel compares the old state with a finished
        // header row.
        d->header->post();
    }
    accept();
}
