/*
 * Edits the entries behind an order's discount by amount in two dialogs that share the caller's
 * in-memory dataset. The list window puts a row into insert or edit state and runs the entry
 * editor on it; the editor changes fields only, and the list window then posts or cancels the row.
 * Posts and deletes signal back to refresh the total label, while the order itself receives the
 * totals when the list window is saved. Within the editor, field changes drive the rate lookup and
 * the converted total. Each window is opened with its datasets before it is shown.
 */
#include "directories/orders/TovarZakazVipForm.h"
#include "ui_TovarZakazVipEditForm.h"
#include "ui_TovarZakazVipForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "directories/orders/OrderRules.h"
#include "framework/dm2/TD2.h"
#include "framework/lists/DocListGridForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"
#include "platform/text/DecimalText.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

namespace {

const QStringList& vipCurrencies()
{
    static const QStringList list{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};
    return list;
}

// A freshly appended row counts as being edited too, so callers post it or write to it without
// starting a second edit.
bool vipEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

// Makes the current row writable before a setValue: a pending edit or insert is left as it is, and
// an empty dataset gets a new row because there is none to edit.
void vipEditRow(data::MemDataSet& ds)
{
    if (vipEditing(ds)) return;
    if (ds.isEmpty()) ds.append();
    else ds.edit();
}

// Blank means null or nothing but spaces. A numeric 0 is not blank, since its text is "0", so a
// stored zero is never replaced by a default.
bool vipEmpty(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

} // namespace

// --- the details window -------------------------------------------------------------------------------

struct TTovarZakazVipForm::Private {
    // Both datasets belong to the caller. The guarded pointers turn null if a dataset is destroyed
    // first, which is why the methods test them before use; the types query below has no such
    // guard and must outlive the window.
    QPointer<data::MemDataSet> order;
    QPointer<data::MemDataSet> entries;
    db::Query* types = nullptr;
    core::SettingsList settings;
    QString currency;
    TDocListGridForm* panel = nullptr;
    QMenu* popup = nullptr;
    QList<QAction*> actions;
    QList<QMetaObject::Connection> connections;
};

// Builds the actions and the popup menu before any dataset is known. The enabling conditions read
// the entries each time they are evaluated, so the actions stay disabled until OpenDetails
// supplies an active dataset.
TTovarZakazVipForm::TTovarZakazVipForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TTovarZakazVipForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    // A dialog's auto-default button reacts to Enter pressed elsewhere in the window; switching
    // this off keeps Enter in the list from saving or cancelling.
    ui->SaveBtn->setAutoDefault(false);
    ui->CancelBtn->setAutoDefault(false);
    d->popup = new QMenu(this);
    d->popup->setObjectName(QStringLiteral("PopupMenu1"));
    const auto make = [this](const char* name, const char* caption, const char* shortcut, std::function<bool()> enabled,
                             std::function<void()> execute) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only while its action belongs to a widget; adding it to the window
        // makes the keys work without opening the popup menu.
        addAction(a);
        core::SetActionUpdate(a, std::move(enabled));
        // The states are evaluated again after each command, because the command may change them:
        // deleting the last entry, for instance, must disable editing, deleting and export.
        core::SetActionExecute(a, [this, execute = std::move(execute)] {
            execute();
            UpdateActions();
        });
        d->actions << a;
        return a;
    };
    const auto open = [this] { return d->entries && d->entries->isActive(); };
    // Testing open() first keeps isEmpty() from being called on a missing dataset.
    const auto rows = [this, open] { return open() && !d->entries->isEmpty(); };
    NewAction = make("NewAction", "Додати", "Ctrl+N", open, [this] { AddEntry(); });
    EditAction = make("EditAction", "Редагувати", "Ctrl+O", rows, [this] { EditEntry(); });
    DeleteAction = make("DeleteAction", "Стерти", "Ctrl+Del", rows, [this] { DeleteEntry(); });
    RefreshAction = make("RefreshAction", "Обновити", "Ctrl+R", open, [this] { RefreshEntries(); });
    ExportAction = make("ExportAction", "Експорт", "Ctrl+E", [rows] { return rows() && TD1::HasExportDialog(); },
                        [this] { D1->ExportListGrid(d->panel, QStringLiteral("ZAKAZ_R"), d->settings); });
    d->popup->addActions({NewAction, EditAction, DeleteAction});
    d->popup->addSeparator();
    d->popup->addActions({RefreshAction, ExportAction});
    connect(d->popup, &QMenu::aboutToShow, this, &TTovarZakazVipForm::UpdateActions);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TTovarZakazVipForm::SaveTotals);
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
}

TTovarZakazVipForm::~TTovarZakazVipForm()
{
    // The connections are cut before the members go, so a signal from the longer-lived dataset
    // cannot reach a label that is being destroyed.
    for (const QMetaObject::Connection& c : std::as_const(d->connections)) QObject::disconnect(c);
    // The panel was given the address of d->settings. Left to Qt's parent cleanup, it would be
    // deleted after d and would hold a dangling pointer in between.
    delete d->panel;
}

TDocListGridForm* TTovarZakazVipForm::ListPanel() const { return d->panel; }
QString TTovarZakazVipForm::LabelText() const { return ui->TotalLabel->text(); }
void TTovarZakazVipForm::UpdateActions() { core::UpdateActions(d->actions); }

// Ties the window to the order and its entries, then builds the list. The currency has to be read
// before the panel is set up, because it is part of a column caption; it is read once, and stays
// empty when there is no order row.
void TTovarZakazVipForm::OpenDetails(data::MemDataSet* order, data::MemDataSet* entries, db::Query* types,
                                     const core::SettingsList& settings)
{
    d->order = order;
    d->entries = entries;
    d->types = types;
    d->settings = settings;
    // Every post or delete of an entry changes the totals.
    d->connections << connect(entries, &data::MemDataSet::afterPost, this, &TTovarZakazVipForm::CalcReductionTotals)
                   << connect(entries, &data::MemDataSet::afterDelete, this, &TTovarZakazVipForm::CalcReductionTotals);
    d->currency = order && !order->isEmpty() ? order->asString(QStringLiteral("Z_CURRENCY")) : QString();
    d->panel = new TDocListGridForm(this);
    d->panel->setObjectName(QStringLiteral("EntriesGrid"));
    d->panel->SetupListGrid(ui->ListGB,
                            {QStringLiteral("TP_SNAME"), QStringLiteral("ZR_DDATE"), QStringLiteral("ZR_CURRENCY"),
                             QStringLiteral("ZR_RATE"), QStringLiteral("ZR_TOTAL"), QStringLiteral("ZR_TOTAL_RATED"),
                             QStringLiteral("ZR_NOTES")},
                            {QStringLiteral("Тип"), QStringLiteral("Дата"), QStringLiteral("Валюта"), QStringLiteral("Курс"),
                             QStringLiteral("Всього"), QStringLiteral("Всього ") + d->currency, QStringLiteral("Примітки")},
                            {80, 80, 80, 50, 100, 100, 150}, d->popup, entries, EditAction, nullptr, QString(),
                            QStringLiteral("ZR_KEY_ID"), QString(), false, QStringLiteral("Розшифровка"), false,
                            &d->settings);
    // The converted total is calculated from the amount and the rate rather than typed, so its
    // column gets the colour of disabled text.
    d->panel->SetColumnsColor({QStringLiteral("ZR_TOTAL_RATED")}, palette().color(QPalette::Disabled, QPalette::WindowText));
    d->panel->FocusGrid();
    // The signals report later changes only, so the label needs this first calculation for entries
    // that already exist.
    CalcReductionTotals();
    UpdateActions();
}

// Refreshes the label from the entries, called both by the dataset's signals and directly. It does
// not touch the order; that is left to SaveTotals.
void TTovarZakazVipForm::CalcReductionTotals()
{
    if (!d->entries) return;
    ui->TotalLabel->setText(orders::ReductionLabel(d->currency, orders::CalcReductionTotals(*d->entries)));
}

// Expects the current row to be in insert or edit state already, and leaves posting or cancelling
// to the caller. The editor is destroyed on return, so its field rules no longer listen when the
// row is posted.
bool TTovarZakazVipForm::RunEditor()
{
    TTovarZakazVipEditForm editor(this);
    editor.OpenEntry(d->entries, d->currency, d->types, d->settings);
    return core::execModal(editor) == Accepted;
}

void TTovarZakazVipForm::AddEntry()
{
    if (!d->entries) return;
    // Posting a pending edit first means that the cancel below can drop nothing but the new row.
    if (vipEditing(*d->entries)) d->entries->post();
    d->entries->append();
    if (RunEditor()) d->entries->post();
    else d->entries->cancel();
}

// Works on the current row in place: cancel takes back what the editor wrote, while post keeps it
// and triggers the totals.
void TTovarZakazVipForm::EditEntry()
{
    if (!d->entries || d->entries->isEmpty()) return;
    d->entries->edit();
    if (RunEditor()) d->entries->post();
    else d->entries->cancel();
}

void TTovarZakazVipForm::DeleteEntry()
{
    if (!d->entries || d->entries->isEmpty()) return;
    if (core::messageDlg(QStringLiteral("Ви впевнені, що бажаєте видалити запис?"), core::MsgKind::Confirmation,
                         core::mbYesNo) == core::mrYes)
        d->entries->remove();
}

void TTovarZakazVipForm::RefreshEntries()
{
    // The entries live in memory until the order is saved: reading them again from the
    // database would lose the unsaved ones, so the list is only brought up to date.
    if (!d->entries) return;
    // Unposted changes are kept by posting them, not discarded as a refresh from the database
    // might do.
    if (vipEditing(*d->entries)) d->entries->post();
    if (d->panel) d->panel->DataSetChanged();
    // Needed when no row was being edited, as then no post has signalled the label.
    CalcReductionTotals();
}

// Posts the pending row so that it counts in the sum, then hands the totals to the order and
// closes with OK. If either dataset is gone, nothing happens and the window stays open. Cancel
// skips this transfer, but does not itself take back entries already posted.
void TTovarZakazVipForm::SaveTotals()
{
    if (!d->entries || !d->order) return;
    if (vipEditing(*d->entries)) d->entries->post();
    CalcReductionTotals();
    orders::ApplyReductionTotals(*d->order, orders::CalcReductionTotals(*d->entries));
    done(Accepted);
}

void TTovarZakazVipForm::keyPressEvent(QKeyEvent* event)
{
    // An empty list: any key starts the first entry.
    const bool plain = event->key() != Qt::Key_Escape && event->key() != Qt::Key_Shift &&
                       event->key() != Qt::Key_Control && event->key() != Qt::Key_Alt && event->key() != Qt::Key_Tab &&
                       event->key() != Qt::Key_Backtab;
    // Escape, Tab and the modifier keys keep their normal role, so the window can still be closed,
    // left by focus or given a shortcut. Any other key that arrives here is used up by opening the
    // editor and is not typed into it.
    if (plain && d->entries && d->entries->isActive() && d->entries->isEmpty()) {
        event->accept();
        AddEntry();
        UpdateActions();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Save, Cancel and Escape all end here. Disconnecting first keeps changes made to the entries
// after closing from updating a finished window; clearing the list leaves the destructor nothing
// to repeat.
void TTovarZakazVipForm::done(int result)
{
    for (const QMetaObject::Connection& c : std::as_const(d->connections)) QObject::disconnect(c);
    d->connections.clear();
    QDialog::done(result);
}

// --- the entry editor --------------------------------------------------------------------------------

struct TTovarZakazVipEditForm::Private {
    QPointer<data::MemDataSet> entries;
    QString currency;
    db::Query* types = nullptr;
    core::SettingsList settings;
    // Held so the destructor can cut it: the dataset lives on after each short-lived editor.
    QMetaObject::Connection changed;
    bool inRule = false;
};

TTovarZakazVipEditForm::TTovarZakazVipEditForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TTovarZakazVipEditForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    ui->SaveBtn->setAutoDefault(false);
    ui->CancelBtn->setAutoDefault(false);
    connect(ui->SaveBtn, &QPushButton::clicked, this, &TTovarZakazVipEditForm::SaveEntry);
    connect(ui->CancelBtn, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(ui->RateBtn, &QToolButton::clicked, this, &TTovarZakazVipEditForm::FetchRate);
    ui->DateDBEdit->installEventFilter(this);
}

// Disconnects before ui and d are destroyed, since FieldChanged uses both.
TTovarZakazVipEditForm::~TTovarZakazVipEditForm() { QObject::disconnect(d->changed); }

// Binds the controls to the current row, then connects the field rules, then fills the defaults.
// That order matters: the defaults pass through FieldChanged, so a new entry gets its rate and
// type name without the user touching a field.
void TTovarZakazVipEditForm::OpenEntry(data::MemDataSet* entries, const QString& orderCurrency, db::Query* types,
                                       const core::SettingsList& settings)
{
    d->entries = entries;
    d->currency = orderCurrency;
    d->types = types;
    d->settings = settings;
    ui->RateLabel->setText(QStringLiteral("Курс до ") + orderCurrency);
    ui->TotalRatedLabel->setText(QStringLiteral("Сума у ") + orderCurrency);
    QVariantList codes;
    // The displayed text and the stored value are the same currency code.
    for (const QString& c : vipCurrencies()) codes << c;
    ui->CurrencyCB->SetListItems(vipCurrencies(), codes);
    ui->TypeCB->SetListTable(QStringLiteral("TYPES"));
    if (types && types->isOpen()) ui->TypeCB->LoadList(*types, QStringLiteral("TP_VALUE_INTEGER"), QStringLiteral("TP_SNAME"));
    const auto bind = [entries](TDBEdit* e, const char* field) {
        e->SetDataField(QString::fromLatin1(field));
        e->SetDataSource(entries);
    };
    bind(ui->DateDBEdit, "ZR_DDATE");
    bind(ui->TotalDBEdit, "ZR_TOTAL");
    bind(ui->RateDBEdit, "ZR_RATE");
    bind(ui->NotesDBEdit, "ZR_NOTES");
    ui->CurrencyCB->SetDataField(QStringLiteral("ZR_CURRENCY"));
    ui->CurrencyCB->SetDataSource(entries);
    ui->TypeCB->SetDataField(QStringLiteral("ZR_TYPE_ID"));
    ui->TypeCB->SetDataSource(entries);
    d->changed = connect(entries, &data::MemDataSet::dataChanged, this, &TTovarZakazVipEditForm::FieldChanged);
    SetDefaults();
    // Naming the calculated field skips the recalculation, so this just shows the stored converted
    // total of an existing entry.
    FieldChanged(QStringLiteral("ZR_TOTAL_RATED"));
}

// Fills blank fields only, so an existing entry keeps its values. The date goes first: with the
// currency still blank it starts no rate lookup, and setting the currency then starts one with
// both values known.
void TTovarZakazVipEditForm::SetDefaults()
{
    data::MemDataSet* e = d->entries;
    if (!e) return;
    vipEditRow(*e);
    // An invalid time paired with a valid date gives midnight, so the field holds a plain day.
    if (vipEmpty(e->value(QStringLiteral("ZR_DDATE")))) e->setValue(QStringLiteral("ZR_DDATE"), QDateTime(QDate::currentDate(), QTime()));
    if (vipEmpty(e->value(QStringLiteral("ZR_CURRENCY")))) e->setValue(QStringLiteral("ZR_CURRENCY"), d->currency);
    if (vipEmpty(e->value(QStringLiteral("ZR_TYPE_ID")))) e->setValue(QStringLiteral("ZR_TYPE_ID"), orders::kReductionActive);
}

// Applies the rules that follow from one changed field. Its own writes signal again and re-enter
// it: a fetched rate comes back as ZR_RATE and recalculates the converted total before the outer
// call goes on. A change without a field name is ignored.
void TTovarZakazVipEditForm::FieldChanged(const QString& field)
{
    data::MemDataSet* e = d->entries;
    if (!e || !e->isActive() || field.isEmpty()) return;
    const QString f = field.toUpper();
    // This test ends the recursion: writing the converted total below re-enters here under that
    // very name and must not calculate it again.
    if (f != QLatin1String("ZR_TOTAL_RATED")) {
        double rated = 0;
        // When RatedTotal returns false, the previous converted total stays.
        if (orders::RatedTotal(e->asFloat(QStringLiteral("ZR_TOTAL")), e->asFloat(QStringLiteral("ZR_RATE")), rated)) {
            vipEditRow(*e);
            e->setValue(QStringLiteral("ZR_TOTAL_RATED"), rated);
        }
    }
    // A lookup needs both currencies and a day; while one is missing, changing the currency or
    // date leaves the rate alone.
    const bool rateKnown = !d->currency.isEmpty() && !vipEmpty(e->value(QStringLiteral("ZR_CURRENCY"))) &&
                           !vipEmpty(e->value(QStringLiteral("ZR_DDATE")));
    if (f == QLatin1String("ZR_CURRENCY") && rateKnown) {
        FetchRate();
    } else if (f == QLatin1String("ZR_DDATE") && rateKnown) {
        vipEditRow(*e);
        // A rate already present may have been typed by hand, so a new date replaces it only after
        // a Yes. With a rate of 40 the question appears and No keeps 40; with 0 the lookup runs at
        // once.
        if (e->asFloat(QStringLiteral("ZR_RATE")) != 0) {
            if (core::messageDlg(QStringLiteral("Змінити курс на нову дату?"), core::MsgKind::Confirmation,
                                 core::mbYesNo) == core::mrYes)
                FetchRate();
        } else {
            FetchRate();
        }
    } else if (f == QLatin1String("ZR_TYPE_ID") && e->hasField(QStringLiteral("TP_SNAME"))) {
        // The list shows the new type's name before the entry is saved.
        QString name;
        if (d->types && d->types->isOpen())
            name = d->types->lookup({QStringLiteral("TP_VALUE_INTEGER")}, {e->value(QStringLiteral("ZR_TYPE_ID"))},
                                    QStringLiteral("TP_SNAME"))
                       .toString();
        vipEditRow(*e);
        e->setValue(QStringLiteral("TP_SNAME"), name);
    }
    // Read again here because the nested calls above may have changed it. A null shows as blank
    // rather than as zero.
    const QVariant rated = e->value(QStringLiteral("ZR_TOTAL_RATED"));
    ui->TotalRatedEdit->setText(rated.isNull() ? QString() : platform::DecimalText(rated.toDouble(), 2, 2));
}

// Looks up the rate between the order's currency and the entry's for the entry's day. The button
// calls it directly and so replaces an existing rate without asking.
void TTovarZakazVipEditForm::FetchRate()
{
    data::MemDataSet* e = d->entries;
    if (!e) return;
    const QVariant date = e->value(QStringLiteral("ZR_DDATE"));
    const QDate day = date.typeId() == QMetaType::QDateTime ? date.toDateTime().date() : date.toDate();
    const double rate =
        TD2::GetCurrencyRate(d->currency, e->asString(QStringLiteral("ZR_CURRENCY")), day, d->settings);
    // A zero result is not stored, so the rate already in the row survives.
    if (rate == 0) return;
    vipEditRow(*e);
    e->setValue(QStringLiteral("ZR_RATE"), rate);
}

// Runs the record updaters before checking the required fields, so the check sees their result. A
// failed check returns false with the editor still open. On success it just closes: the list
// window posts the row. The type is not checked, as it has a default.
bool TTovarZakazVipEditForm::SaveEntry()
{
    data::MemDataSet* e = d->entries;
    if (!e) return false;
    e->runRecordUpdaters();
    if (!TD1::CheckRequiredFields(*e, {ui->DateDBEdit, ui->CurrencyCB, ui->RateDBEdit, ui->TotalDBEdit},
                                  {QStringLiteral("ZR_DDATE"), QStringLiteral("ZR_CURRENCY"), QStringLiteral("ZR_RATE"),
                                   QStringLiteral("ZR_TOTAL")}))
        return false;
    done(Accepted);
    return true;
}

void TTovarZakazVipEditForm::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Enter saves from the keyboard; plain Enter goes on to the dialog's normal handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & Qt::ControlModifier)) {
        event->accept();
        SaveEntry();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Releasing a mouse button over the date field opens the date picker, which writes to the row's
// field. The event is consumed, so the field does not handle the release as well.
bool TTovarZakazVipEditForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->DateDBEdit && event->type() == QEvent::MouseButtonRelease && d->entries) {
        D1->PickDateIntoField(*d->entries, QStringLiteral("ZR_DDATE"));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTovarZakazVipEditForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set after the base class has shown the window. Typing starts at the amount, because date,
    // currency and type already have defaults.
    ui->TotalDBEdit->setFocus();
}
