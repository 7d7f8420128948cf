/*
 * Edits a document's goods lines in place: the controls are bound straight to the current row of
 * one dataset, so there is no separate copy of the line. SetDataSet comes first, since Setup hands
 * the same dataset to the account tree and the embedded tax panel. A change of the row, or a move
 * to another one, leads to DataChanged, which decides what edits and actions are open. PriceTyped
 * and ApplyFormulas keep prices, discount and quantity in step. Saving posts the row and runs the
 * optional line check, while rejecting returns the dataset to the save point taken when the form
 * was shown.
 */
#include "framework/panels/DocTovarForm.h"
#include "ui_DocTovarForm.h"

#include "core/controls/DBControls.h"
#include "core/data/DocTotals.h"
#include "core/session/ActionUpdate.h"
#include "core/session/Messages.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/Formula.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/LocalTaxesForm.h"
#include "platform/Error.h"
#include "platform/db/Query.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>

namespace {

// Takes the categories of one period, or a single one by its key, with the number of its group
// links and of the goods filed under it. Setup names only the period parameter.
const char kCategoriesSql[] =
    "SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
    "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
    "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
    "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID";

// The conversion expects a dot, so a decimal comma is replaced first: " 12,5 " gives 12.5. Empty
// text and text that is not a number, such as "12 kg", give 0, so a blank parameter enters a
// formula as 0.
double lineNumber(const data::MemDataSet& ds, const QString& field)
{
    bool ok = false;
    const double n = ds.asString(field).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? n : 0;
}

// An inserted row counts as being edited too, so callers do not call edit() on a row that is still
// new and do not forget to post it.
bool lineEditing(const data::MemDataSet& ds)
{
    return ds.state() == data::MemDataSet::State::Edit || ds.state() == data::MemDataSet::State::Insert;
}

} // namespace

// The form does not own the dataset; the guarded pointer turns null when the dataset is destroyed,
// which is why methods test it before use. closing records that the outcome is settled, so a
// reject() that follows does not restore the save point.
struct TDocTovarForm::Private {
    QPointer<data::MemDataSet> goods;
    core::SettingsList settings;
    data::MemDataSet::SavePoint savePoint;
    std::unique_ptr<db::Query> categories;
    QList<QAction*> actions;
    QMetaObject::Connection dataConnection, scrollConnection;
    bool closing = false;
    LineCheck lineCheck;
};

TDocTovarForm::TDocTovarForm(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDocTovarForm>()), d(std::make_unique<Private>())
{
    ui->setupUi(this);
    ui->PageControl1->setCurrentIndex(0);
    ui->CurrencyDBComboBox->addItems({QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"),
                                      QStringLiteral("RUR")});
    ui->DiscountCB->addItems({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                              QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                              QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50")});
    // A table row ties an action to its button, its condition and its work. The loop below turns
    // the rows into QAction objects, so a new action needs only a new row and a member to hold it.
    struct Def {
        QAction** target;
        const char* name;
        const char* caption;
        const char* hint;
        const char* shortcut;
        QAbstractButton* button;
        std::function<bool()> enabled;
        std::function<void()> run;
    };
    // Conditions may be evaluated before SetDataSet or on an empty dataset, so they start with
    // this test and read fields only after it.
    const auto row = [this] { return d->goods && d->goods->isActive() && !d->goods->isEmpty(); };
    const Def defs[] = {
        {&SaveAction, "SaveAction", "Записати", nullptr, "Ctrl+S", ui->SaveBtn,
         [this, row] { return row() && !d->goods->asString(QStringLiteral("TT_SNAME")).trimmed().isEmpty(); },
         [this] { SaveLine(); }},
        {&CalcDiscountFromPriceAction, "CalcDiscountFromPriceAction", "%",
         "Знайти знижку відповідно до введеного значення", nullptr, ui->CalcDiscountBtn,
         [this, row] {
             // The action is open only when the prices give a discount and it differs from the
             // stored one; when the two already agree there is nothing to write.
             double discount = 0;
             return row() &&
                    DiscountFromPrices(d->goods->asFloat(QStringLiteral("TT_PRICE0")),
                                       d->goods->asFloat(QStringLiteral("TT_PRICE")), discount) &&
                    discount != d->goods->asFloat(QStringLiteral("TT_DISCOUNT"));
         },
         [this] { CalcDiscountFromPrice(); }},
        {&ClearCatAction, "ClearCatAction", "X", "Очистити", nullptr, ui->ClearCatBtn,
         [this, row] { return row() && d->goods->asInteger(QStringLiteral("TT_CAT_ID")) != 0; },
         [this] {
             // A null is written, not 0, so the line refers to no category row. edit() is called
             // only when the row is not open already.
             if (!lineEditing(*d->goods)) d->goods->edit();
             d->goods->setValue(QStringLiteral("TT_CAT_ID"), QVariant());
         }},
        {&ClearReceivedAction, "ClearReceivedAction", "X", "Очистити", nullptr, ui->ClearReceivedBtn,
         [this, row] { return row() && !d->goods->isNull(QStringLiteral("TT_RECEIVED_DDATE")); },
         [this] {
             if (!lineEditing(*d->goods)) d->goods->edit();
             d->goods->setValue(QStringLiteral("TT_RECEIVED_DDATE"), QVariant());
         }},
    };
    for (const Def& def : defs) {
        auto* action = new QAction(QString::fromUtf8(def.caption), this);
        action->setObjectName(QString::fromLatin1(def.name));
        if (def.hint) action->setToolTip(QString::fromUtf8(def.hint));
        if (def.shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
            action->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(action);
        core::SetActionUpdate(action, def.enabled);
        // run is copied into the handler because the table is local to the constructor and gone by
        // the time an action fires. The refresh afterwards brings the other actions in line with
        // what the handler changed.
        core::SetActionExecute(action, [this, run = def.run] {
            run();
            UpdateActions();
        });
        // A tool button takes over the action's caption, hint and enabled state; a plain button
        // only passes its click on to the action.
        if (auto* tool = qobject_cast<QToolButton*>(def.button)) tool->setDefaultAction(action);
        else if (def.button) connect(def.button, &QAbstractButton::clicked, action, &QAction::trigger);
        *def.target = action;
        d->actions << action;
    }
    connect(ui->CancelBtn, &QPushButton::clicked, this, &TDocTovarForm::reject);
    connect(ui->HelpBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBtn);
    // A step off the row posts its pending edit first, so values typed on one line are stored
    // before another line is shown. Rejecting the form still undoes them through the save point.
    const auto move = [this](void (data::MemDataSet::*step)()) {
        if (!d->goods || d->goods->isEmpty()) return;
        if (lineEditing(*d->goods)) d->goods->post();
        (d->goods.data()->*step)();
    };
    connect(ui->FirstBtn, &QToolButton::clicked, this, [move] { move(&data::MemDataSet::first); });
    connect(ui->PriorBtn, &QToolButton::clicked, this, [move] { move(&data::MemDataSet::prior); });
    connect(ui->NextBtn, &QToolButton::clicked, this, [move] { move(&data::MemDataSet::next); });
    connect(ui->LastBtn, &QToolButton::clicked, this, [move] { move(&data::MemDataSet::last); });
    ui->ReceivedDBEdit->installEventFilter(this);
    connect(ui->PriceDBEdit, &TDBEdit::TextWritten, this, &TDocTovarForm::PriceTyped);
    // Leaving the parameters group computes the formulas.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moving between two edits of the group does not count as leaving it. Focus going nowhere,
        // as when the window is deactivated, does count, so the formulas are computed then too.
        if (old && ui->ParamsGB->isAncestorOf(old) && (!now || !ui->ParamsGB->isAncestorOf(now))) ApplyFormulas();
    });
}

TDocTovarForm::~TDocTovarForm()
{
    // The focus moves while the form's parts are taken down, after this part of it is
    // gone: nothing of the application may call back into it meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    // The members these handlers use are destroyed before the QObject base would drop the
    // connections itself, so a dataset that outlives the form has to be cut off here.
    QObject::disconnect(d->dataConnection);
    QObject::disconnect(d->scrollConnection);
}

// Null is accepted and means no dataset: the controls are detached and nothing is connected.
void TDocTovarForm::SetDataSet(data::MemDataSet* goods)
{
    d->goods = goods;
    BindControls();
    QObject::disconnect(d->dataConnection);
    QObject::disconnect(d->scrollConnection);
    // Taking the save point may post a row. Both handlers are disconnected at this moment, so
    // DataChanged does not run halfway through the switch; the call at the end refreshes once.
    TakeSavePoint();
    if (goods) {
        d->dataConnection = connect(goods, &data::MemDataSet::dataChanged, this, [this] { DataChanged(); });
        d->scrollConnection = connect(goods, &data::MemDataSet::afterScroll, this, [this] { DataChanged(); });
    }
    DataChanged();
}

void TDocTovarForm::BindControls()
{
    struct Bind {
        TDBEdit* edit;
        const char* field;
    };
    const Bind edits[] = {
        {ui->SNameDBEdit, "TT_SNAME"},      {ui->RNameDBEdit, "TT_RNAME"},     {ui->CodeDBEdit, "TT_CODE"},
        {ui->UnitDBEdit, "TT_UNIT"},        {ui->UktzedDBEdit, "TT_UKTZED"},   {ui->AcDBEdit, "TT_AC_ID"},
        {ui->ReceivedDBEdit, "TT_RECEIVED_DDATE"}, {ui->Price0DBEdit, "TT_PRICE0"}, {ui->PriceDBEdit, "TT_PRICE"},
        {ui->NumberDBEdit, "TT_NUMBER"},    {ui->InPriceDBEdit, "TT_INPRICE"}, {ui->KoregNumberDBEdit, "TT_KOREG_NUMBER"},
        {ui->KoregPriceDBEdit, "TT_KOREG_PRICE"}, {ui->KoregReasonDBEdit, "TT_KOREG_REASON"},
    };
    for (const Bind& b : edits) {
        b.edit->SetDataField(QString::fromLatin1(b.field));
        b.edit->SetDataSource(d->goods);
    }
    // The ten parameter rows are found by object name: i = 3 binds P3NameDBEdit, P3DBEdit and
    // P3HiddenCB to TT_P3_NAME, TT_P3 and TT_P3_HIDDEN. Renaming one of them in the form breaks
    // this at run time, not at compile time.
    for (int i = 1; i <= 10; ++i) {
        auto* name = findChild<TDBEdit*>(QStringLiteral("P%1NameDBEdit").arg(i));
        auto* value = findChild<TDBEdit*>(QStringLiteral("P%1DBEdit").arg(i));
        auto* hidden = findChild<TDBCheckBox*>(QStringLiteral("P%1HiddenCB").arg(i));
        name->SetDataField(QStringLiteral("TT_P%1_NAME").arg(i));
        name->SetDataSource(d->goods);
        value->SetDataField(QStringLiteral("TT_P%1").arg(i));
        value->SetDataSource(d->goods);
        hidden->SetDataField(QStringLiteral("TT_P%1_HIDDEN").arg(i));
        hidden->SetDataSource(d->goods);
    }
    ui->LNameDBMemo->SetDataField(QStringLiteral("TT_LNAME"));
    ui->LNameDBMemo->SetDataSource(d->goods);
    ui->FormulaInPriceMemo->SetDataField(QStringLiteral("TT_FORMULA_INPRICE"));
    ui->FormulaInPriceMemo->SetDataSource(d->goods);
    ui->FormulaPriceMemo->SetDataField(QStringLiteral("TT_FORMULA_PRICE"));
    ui->FormulaPriceMemo->SetDataSource(d->goods);
    ui->FormulaNumberMemo->SetDataField(QStringLiteral("TT_FORMULA_NUMBER"));
    ui->FormulaNumberMemo->SetDataSource(d->goods);
    ui->DiscountCB->SetDataField(QStringLiteral("TT_DISCOUNT"));
    ui->DiscountCB->SetDataSource(d->goods);
    ui->CurrencyDBComboBox->SetDataField(QStringLiteral("TT_CURRENCY"));
    ui->CurrencyDBComboBox->SetDataSource(d->goods);
    ui->KindCB->SetDataField(QStringLiteral("TT_KIND"));
    ui->KindCB->SetDataSource(d->goods);
    ui->CatCB->SetDataField(QStringLiteral("TT_CAT_ID"));
    ui->CatCB->SetDataSource(d->goods);
}

// The account tree and the tax panel are handed their dataset only here. A later SetDataSet
// rebinds the form's own controls but does not reach those two.
void TDocTovarForm::Setup(const core::SettingsList& settings)
{
    d->settings = settings;
    d->categories = D1->NewQuery();
    D1->OpenQuerySqlVar(*d->categories, QString::fromLatin1(kCategoriesSql), true, {}, {}, 0, QString(),
                        {settings.value(QStringLiteral("PD_KEY_ID")).toInt()}, {QStringLiteral("TC_PERIOD_ID")});
    d->categories->fetchAll();
    {
        // The two lists run in parallel: the name at one index belongs to the key at the same
        // index.
        QStringList names;
        QVariantList keys;
        const int key = d->categories->fieldIndex(QStringLiteral("TC_KEY_ID"));
        const int name = d->categories->fieldIndex(QStringLiteral("TC_SNAME"));
        const int grp = d->categories->fieldIndex(QStringLiteral("TC_GRP1"));
        for (int r = 0; r < d->categories->fetchedCount(); ++r) {
            QString text = d->categories->fieldAt(r, name).asString();
            // A filled TC_GRP1 is appended, so "Paint" with "Materials" reads "Paint | Materials",
            // and equal names in different groups can be told apart.
            if (grp >= 0 && !d->categories->fieldAt(r, grp).asString().isEmpty())
                text += QStringLiteral(" | ") + d->categories->fieldAt(r, grp).asString();
            names << text;
            keys << d->categories->fieldAt(r, key).asVariant();
        }
        ui->CatCB->SetListTable(QStringLiteral("TOVAR_CAT"));
        ui->CatCB->SetListItems(names, keys);
    }
    // The session's list is used when it is open; otherwise the kinds are read with a query that
    // lives only for the other branch. The key taken is TK_CODE_ID, not the row key TK_KEY_ID.
    if (db::Query* kinds = D1->LookupDataSet(QStringLiteral("TovarKindDS")); kinds && kinds->isOpen()) {
        ui->KindCB->LoadList(*kinds, QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME"));
    } else {
        auto own = D1->NewQuery();
        own->setSql(QStringLiteral("SELECT TK.* FROM TOVAR_KIND TK  ORDER BY TK_SNAME COLLATE WIN1251_UA, TK_KEY_ID"));
        own->open();
        ui->KindCB->LoadList(*own, QStringLiteral("TK_CODE_ID"), QStringLiteral("TK_SNAME"));
    }
    D1->AttachTypeComboTree(ui->AcDBEdit, d->goods, QStringLiteral("TT_AC_ID"), QStringLiteral("AccountCard"),
                            QStringLiteral("0"));
    // The panel edits the same row through its own TT_ fields and becomes a child of
    // LocalTaxPanel, which then deletes it, so the returned pointer need not be kept.
    TLocalTaxesForm::Embed(ui->LocalTaxPanel, this, QStringLiteral("TT_LOCAL_TAXES"), QStringLiteral("TT_VAT_RATE"),
                           QStringLiteral("TT_VAT_VAL"), QStringLiteral("TT_VAT0_ARTICLE_ID"), d->goods, settings);
    UpdateActions();
}

void TDocTovarForm::SetKoregMode(bool koreg)
{
    // The page is looked up, so pages may be reordered in the form. Hiding a tab keeps the page,
    // its index and its bound controls.
    const int index = ui->PageControl1->indexOf(ui->TSKoreg);
    ui->PageControl1->setTabVisible(index, koreg);
    if (koreg) {
        QPalette p = ui->TSKoreg->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        p.setColor(QPalette::Text, QColor(0, 0, 255));
        ui->TSKoreg->setPalette(p);
        ui->PageControl1->setCurrentIndex(index);
    } else {
        ui->PageControl1->setCurrentIndex(0);
    }
}

// A pending edit is posted first, so the save point holds it as part of the starting state. An
// inactive dataset leaves the earlier save point as it was.
void TDocTovarForm::TakeSavePoint()
{
    if (!d->goods || !d->goods->isActive()) return;
    if (lineEditing(*d->goods)) d->goods->post();
    d->savePoint = d->goods->savePoint();
}

void TDocTovarForm::showEvent(QShowEvent* event)
{
    // What the lines hold when the editor shows is what "Відмінити" goes back to.
    TakeSavePoint();
    QDialog::showEvent(event);
}

// A value that has a formula is closed to typing, because ApplyFormulas would overwrite it.
void TDocTovarForm::DataChanged()
{
    const bool row = d->goods && d->goods->isActive() && !d->goods->isEmpty();
    // Without a row the answer is yes and no field is read.
    const auto empty = [this, row](const char* field) {
        return !row || d->goods->asString(QString::fromLatin1(field)).trimmed().isEmpty();
    };
    // -1 is the stored yes. The start price and the discount close together with the price, since
    // the price follows from them; the cost stays open unless it has a formula.
    const bool order = row && d->goods->asInteger(QStringLiteral("TT_IS_ZAKAZ")) == -1;
    // A composite order keeps its price and quantity from the order.
    ui->PriceDBEdit->setEnabled(!order && empty("TT_FORMULA_PRICE"));
    ui->InPriceDBEdit->setEnabled(empty("TT_FORMULA_INPRICE"));
    ui->NumberDBEdit->setEnabled(!order && empty("TT_FORMULA_NUMBER"));
    ui->Price0DBEdit->setEnabled(!order);
    ui->DiscountCB->setEnabled(!order);
    UpdateActions();
}

void TDocTovarForm::UpdateActions() { core::UpdateActions(d->actions); }

bool TDocTovarForm::DiscountFromPrices(double price0, double price, double& discount)
{
    return core::DiscountFromPrices(price0, price, discount);
}

// The caller must make sure there is a current row, as the action's condition and PriceTyped do.
// When the prices give no discount the line is not even put into edit.
void TDocTovarForm::CalcDiscountFromPrice()
{
    // The stored numbers themselves, so the lines' computation finds this very discount.
    data::MemDataSet& g = *d->goods;
    double discount = 0;
    if (!DiscountFromPrices(g.asFloat(QStringLiteral("TT_PRICE0")), g.asFloat(QStringLiteral("TT_PRICE")), discount))
        return;
    if (!lineEditing(g)) g.edit();
    g.setValue(QStringLiteral("TT_DISCOUNT"), discount);
}

// The typed number is read back from TT_PRICE, so this has to run after the edit has written its
// text to the row.
void TDocTovarForm::PriceTyped()
{
    if (!d->goods || !d->goods->isActive() || d->goods->isEmpty()) return;
    data::MemDataSet& g = *d->goods;
    if (!lineEditing(g)) g.edit();
    // With a start price of 0 and 80 typed, TT_PRICE0 becomes 80 and TT_DISCOUNT 0. With a start
    // price of 100 it stays 100, and CalcDiscountFromPrice adjusts the discount instead.
    if (g.asFloat(QStringLiteral("TT_PRICE0")) == 0) {
        g.setValue(QStringLiteral("TT_PRICE0"), g.asFloat(QStringLiteral("TT_PRICE")));
        g.setValue(QStringLiteral("TT_DISCOUNT"), 0.0);
        return;
    }
    CalcDiscountFromPrice();
}

// Works out the cost, then the start price, then the quantity. The order matters, because the row
// is read again before each step: the second formula sees the cost the first has just stored. No
// formula is offered the name of its own result.
void TDocTovarForm::ApplyFormulas()
{
    if (!d->goods || !d->goods->isActive() || d->goods->isEmpty()) return;
    data::MemDataSet& g = *d->goods;
    // Text still sitting in a control has to reach the row before the parameters are read, or the
    // formulas would use the old values.
    g.runRecordUpdaters();
    if (!lineEditing(g)) g.edit();
    const auto params = [&g](QStringList& names, QList<double>& values) {
        // Names and values are matched by position: TT_P1 holding "2,5" goes in as [P1] with 2.5.
        for (int i = 1; i <= 10; ++i) {
            names << QStringLiteral("[P%1]").arg(i);
            values << lineNumber(g, QStringLiteral("TT_P%1").arg(i));
        }
    };
    const auto evaluate = [&g](const char* formulaField, const char* resultField, const QStringList& names,
                               const QList<double>& values) {
        const QString formula = g.asString(QString::fromLatin1(formulaField));
        const QString result = QString::fromLatin1(resultField);
        // A field without a formula keeps what was typed in it.
        if (formula.trimmed().isEmpty()) return;
        g.setValue(result, TD2::EvalFormula(names, values, formula, lineNumber(g, result)));
    };
    {
        QStringList names;
        QList<double> values;
        params(names, values);
        names << QStringLiteral("[PRICE]") << QStringLiteral("[NUM]");
        values << lineNumber(g, QStringLiteral("TT_PRICE")) << lineNumber(g, QStringLiteral("TT_NUMBER"));
        evaluate("TT_FORMULA_INPRICE", "TT_INPRICE", names, values);
    }
    {
        QStringList names;
        QList<double> values;
        params(names, values);
        names << QStringLiteral("[INPRICE]") << QStringLiteral("[NUM]");
        values << lineNumber(g, QStringLiteral("TT_INPRICE")) << lineNumber(g, QStringLiteral("TT_NUMBER"));
        // The result goes to TT_PRICE0, not TT_PRICE: the lines' computation takes the start price
        // less the discount, so a result put into the price itself would not last.
        evaluate("TT_FORMULA_PRICE", "TT_PRICE0", names, values);
    }
    {
        QStringList names;
        QList<double> values;
        params(names, values);
        names << QStringLiteral("[PRICE]") << QStringLiteral("[INPRICE]");
        values << lineNumber(g, QStringLiteral("TT_PRICE")) << lineNumber(g, QStringLiteral("TT_INPRICE"));
        evaluate("TT_FORMULA_NUMBER", "TT_NUMBER", names, values);
    }
}

void TDocTovarForm::SetLineCheck(LineCheck check) { d->lineCheck = std::move(check); }

// The post comes before the line check, so the check sees the stored values. A failure in either
// keeps the form open.
void TDocTovarForm::SaveLine()
{
    if (d->goods && lineEditing(*d->goods)) {
        // A value the line cannot keep is told once, and the editor stays open with it.
        try {
            d->goods->post();
        } catch (const AbortError&) {
            // This one ends the save without a message, while a VedError shows its text first.
            return;
        } catch (const VedError& e) {
            core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
            return;
        }
    }
    // The check is asked even when no edit is pending, since the navigator may have posted this
    // line earlier.
    if (d->goods && d->lineCheck && !d->lineCheck(*d->goods)) {
        // A refusal keeps the posted values and reopens the row, so the user can correct them or
        // still reject everything.
        d->goods->edit();
        return;
    }
    // Set before accept(), so that a reject() coming after it cannot roll the saved line back.
    d->closing = true;
    accept();
}

// Restoring the save point also undoes lines the navigator has already posted. A plain cancel()
// drops only the pending edit of the current row and serves when there is no valid save point.
void TDocTovarForm::CancelEdits()
{
    if (!d->goods || !d->goods->isActive()) return;
    if (d->savePoint.isValid()) d->goods->restoreSavePoint(d->savePoint);
    else if (lineEditing(*d->goods)) d->goods->cancel();
}

// Escape and the window's close button arrive here just as the cancel button does, so they restore
// the lines too. Once closing is set, a further call restores nothing.
void TDocTovarForm::reject()
{
    if (!d->closing) CancelEdits();
    d->closing = true;
    QDialog::reject();
}

bool TDocTovarForm::eventFilter(QObject* watched, QEvent* event)
{
    // A double click opens the date choice; returning true keeps the event from the edit, which
    // would otherwise select text.
    if (watched == ui->ReceivedDBEdit && event->type() == QEvent::MouseButtonDblClick && d->goods) {
        D1->PickDateIntoField(*d->goods, QStringLiteral("TT_RECEIVED_DDATE"));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
