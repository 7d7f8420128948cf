/*
 * Edits one incoming invoice on top of the common purchase editor, adding the category, type,
 * contract kind, currency rate and goods list. OpenKind fills the lookup lists and binds the
 * controls, InitKind gives a new invoice its defaults, and TotalsChanged keeps the goods list and
 * an unset category in step with the lines. On saving, WriteKind copies the rates to the supplier
 * and WrittenKind passes on the saved key. All of them work on the shared header dataset, which is
 * put into edit state before each group of writes.
 */
#include "documents/purchase/schetin/SchetInForm.h"
#include "ui_SchetInForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QToolButton>

namespace purchase {

TSchetInForm::TSchetInForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("SCHETIN")), parent), ui(std::make_unique<Ui::TSchetInForm>())
{
    // The controls exist only after this call, so everything that touches ui has to follow it.
    ui->setupUi(this);
    setObjectName(QStringLiteral("SchetInForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    ui->TypeCB->addItems(TypeProposals());
    ui->CategoryLCB->setMaxVisibleItems(20);
    ui->CategoryLCB->view()->setMinimumWidth(500);
    // A category is required and a new database has none: one is added from here.
    ui->CategoryBtn->setEnabled(!framework::EditorOfTable(QStringLiteral("TOVAR_CAT")).isEmpty());
    connect(ui->CategoryBtn, &QToolButton::clicked, this, &TSchetInForm::NewCategory);
    ui->PCParams->setCurrentIndex(0);
}

// The document is closed while the bound controls still exist: ui is destroyed right after this
// body, before the base class destructor runs.
TSchetInForm::~TSchetInForm() { CloseDocument(); }

QStringList TSchetInForm::TypeProposals()
{
    return {QStringLiteral("Рах."), QStringLiteral("Дог."), QStringLiteral("Чек"), QStringLiteral("Ордер"),
            QStringLiteral("Податок"), QStringLiteral("Ведом.")};
}

// The form lives on the stack for the length of the modal run; the dialog's result is returned to
// the caller.
int TSchetInForm::EditSchetIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TSchetInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TSchetInForm::GoodsGroupRoot() const
{
    // The text is the key the setting is stored under, so changing it would lose the stored value.
    // Without the setting the result is 0.
    return TD1::GetSettingInt(&Settings(), QStringLiteral("Товари: групи для вхідних документів (ТМЦ)"), 0);
}

// Returns an open query that the caller owns. LoadLookups reads the list from it, and NewCategory
// gives it to the category editor as the list to write to.
std::unique_ptr<db::Query> TSchetInForm::OpenCategories() const
{
    data::MemDataSet* h = Header();
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral(
        "SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
        "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
        "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
        "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID"));
    const int held = h && h->isActive() && !h->isEmpty() ? h->asInteger(QStringLiteral("SIN_CAT_ID")) : 0;
    // A null parameter matches no row in SQL, so without a held category only those of the current
    // period remain.
    if (held) q->setParam(QStringLiteral("TC_KEY_ID"), held);
    else q->setParamNull(QStringLiteral("TC_KEY_ID"));
    q->setParam(QStringLiteral("TC_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
    q->open();
    return q;
}

void TSchetInForm::NewCategory()
{
    data::MemDataSet* h = Header();
    if (!h || !h->isActive()) return;
    // The category editor writes the new category and stands this list on it.
    auto list = OpenCategories();
    if (framework::OpenEditorOfTable(QStringLiteral("TOVAR_CAT"), list.get(), 0, Settings()) != QDialog::Accepted)
        return;
    // The key is read from the row the list stands on after the editor closes. An empty list gives
    // 0 and leaves the invoice unchanged.
    const int key = list->isOpen() && !list->isEmpty() ? list->field(QStringLiteral("TC_KEY_ID")).asInteger() : 0;
    if (key <= 0) return;
    EditCurrentRow(*h);
    h->setValue(QStringLiteral("SIN_CAT_ID"), key);
    // The lists are reloaded after the category is set, because OpenCategories reads SIN_CAT_ID to
    // include the held one.
    LoadLookups();
}

void TSchetInForm::LoadLookups()
{
    data::MemDataSet* h = Header();
    // The categories of the current period, and the one the invoice holds whatever its period.
    {
        auto q = OpenCategories();
        QStringList names;
        QVariantList keys;
        for (; !q->eof(); q->next()) {
            const QString group = q->field(QStringLiteral("TC_GRP1")).asString().trimmed();
            const QString name = q->field(QStringLiteral("TC_SNAME")).asString().trimmed();
            // A category "Папір" in the group "Канцтовари" is shown as "Папір; Канцтовари", and
            // one without a group by its name alone. Names and keys are filled together, so the
            // same index in both lists means the same category.
            names << (group.isEmpty() ? name : name + QStringLiteral("; ") + group);
            keys << q->field(QStringLiteral("TC_KEY_ID")).asInteger();
        }
        ui->CategoryLCB->SetListTable(QStringLiteral("TOVAR_CAT"));
        ui->CategoryLCB->SetListItems(names, keys);
    }
    {
        auto q = D1->NewQuery();
        // Offers the kinds of one group and also the kind the invoice already holds, even if it
        // belongs to another group, so that a stored choice can still be shown.
        q->setSql(QStringLiteral("SELECT DK.* FROM DOC_KIND DK  WHERE DK.DK_GRP=:DK_GRP OR DK.DK_KEY_ID=:DK_KEY_ID "
                                 "ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"));
        q->setParam(QStringLiteral("DK_GRP"), 1);
        const int held = h && !h->isEmpty() ? h->asInteger(QStringLiteral("SIN_DOG_KIND_ID")) : 0;
        if (held) q->setParam(QStringLiteral("DK_KEY_ID"), held);
        else q->setParamNull(QStringLiteral("DK_KEY_ID"));
        q->open();
        QStringList names;
        QVariantList keys;
        for (; !q->eof(); q->next()) {
            const QString lname = q->field(QStringLiteral("DK_LNAME")).asString().trimmed();
            const QString sname = q->field(QStringLiteral("DK_SNAME")).asString().trimmed();
            names << (lname.isEmpty() ? sname : sname + QStringLiteral("; ") + lname);
            keys << q->field(QStringLiteral("DK_KEY_ID")).asInteger();
        }
        ui->DogKindCB->SetListItems(names, keys);
    }
}

void TSchetInForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    // The lists are loaded before the controls are bound, so a stored category or kind finds its
    // entry at once.
    LoadLookups();
    bind(ui->CategoryLCB, "SIN_CAT_ID");
    bind(ui->TypeCB, "SIN_TYPE");
    bind(ui->DogOtherDBEdit, "SIN_DOGOVOR");
    bind(ui->KursDBEdit, "SIN_KURS");
    bind(ui->DogKindCB, "SIN_DOG_KIND_ID");
    bind(ui->NotesDBMemo, "SIN_NOTES");
    bind(ui->TovarListDBMemo, "SIN_TOVAR_LIST");
    // The goods list is written from the lines at every recomputation: shown, never typed.
    ui->TovarListDBMemo->SetAlwaysReadOnly(true);
    bind(ui->ActiveCB, "SIN_ACTIVE");
}

void TSchetInForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // the supplier's number is typed
    data::MemDataSet& h = *Header();
    // The defaults below go straight into the current header row, which must be in edit state
    // first.
    EditCurrentRow(h);
    h.setValue(QStringLiteral("SIN_VAT_VAL"), 20);
    h.setValue(QStringLiteral("SIN_NR_VAL"), 0);
    h.setValue(QStringLiteral("SIN_VAT_RATE"), QStringLiteral("+"));
    // The rate from the own firm's goods currency to its account's on the invoice date; a
    // cancelled rate entry leaves 0, which the save refuses at the rate.
    const int myFirm = h.asInteger(QStringLiteral("SIN_MF_ID"));
    const int account = h.asInteger(QStringLiteral("SIN_MF_ACC_ID"));
    const QString goodsCurrency =
        D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                        QStringLiteral("M_TOVAR_CURRENCY"), false);
    // Without an account there is no second currency, and an empty text goes to the rate lookup.
    const QString accountCurrency =
        account ? D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")}, {account},
                                  QStringLiteral("MFB_CURRENCY"), false)
                : QString();
    const double rate = TD2::GetCurrencyRate(goodsCurrency.trimmed(), accountCurrency.trimmed(),
                                             h.value(QStringLiteral("SIN_DDATE")).toDateTime().date(), Settings());
    // Edit state is ensured again, because the rate lookup above may have stopped for the user to
    // enter a rate.
    EditCurrentRow(h);
    h.setValue(QStringLiteral("SIN_KURS"), rate);
    h.setValue(QStringLiteral("SIN_TYPE"), QStringLiteral("Рах."));
}

// Gives the control for a field this form adds; null means the field is not one of them.
QWidget* TSchetInForm::KindControl(const QString& field) const
{
    if (field == QLatin1String("SIN_CAT_ID")) return ui->CategoryLCB;
    if (field == QLatin1String("SIN_TYPE")) return ui->TypeCB;
    if (field == QLatin1String("SIN_KURS")) return ui->KursDBEdit;
    return nullptr;
}

void TSchetInForm::TotalsChanged()
{
    data::MemDataSet* h = Header();
    data::MemDataSet* goods = Goods();
    // The flag keeps the method from running inside itself if writing the header leads to another
    // recomputation. It also returns early until both the header and the lines exist.
    if (!h || !goods || m_totalsBusy) return;
    m_totalsBusy = true;
    EditCurrentRow(*h);
    // The column holds text of any length, so the whole list is kept.
    h->setValue(QStringLiteral("SIN_TOVAR_LIST"), TD1::GoodsListText(QStringLiteral("TT_RNAME"), QStringLiteral("; "), *goods));
    // A category chosen is never replaced; an invoice without one takes the current line's.
    const int category = h->asInteger(QStringLiteral("SIN_CAT_ID"));
    // Only the line the goods set stands on is looked at, not all of them. An invoice with
    // category 0 and a current line of category 14 gets 14; one that already has 3 keeps 3, and a
    // line category of 0 changes nothing.
    if (category == 0 && goods->isActive() && !goods->isEmpty()) {
        const int lineCategory = goods->asInteger(QStringLiteral("TT_CAT_ID"));
        if (lineCategory != 0) {
            EditCurrentRow(*h);
            h->setValue(QStringLiteral("SIN_CAT_ID"), lineCategory);
        }
    }
    m_totalsBusy = false;
}

void TSchetInForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(key)
    Q_UNUSED(isNew)
    // The supplier's purchase rates go with the invoice: a failed save leaves them as they were.
    data::MemDataSet& h = *Header();
    const int supplier = h.asInteger(QStringLiteral("SIN_F_ID"));
    // Without a supplier there is no FIRM row to update.
    if (!supplier) return;
    auto q = D1->NewWriteQuery();
    // The two rates are written to the supplier's own row and replace its earlier ones, so the
    // last invoice saved decides them.
    q->setSql(QStringLiteral("UPDATE FIRM SET F_B_VAT_VAL=:F_B_VAT_VAL, F_B_NR_VAL=:F_B_NR_VAL WHERE F_KEY_ID=:F_KEY_ID"));
    q->setParam(QStringLiteral("F_B_VAT_VAL"), HeaderNumber(h, QStringLiteral("SIN_VAT_VAL")));
    q->setParam(QStringLiteral("F_B_NR_VAL"), HeaderNumber(h, QStringLiteral("SIN_NR_VAL")));
    q->setParam(QStringLiteral("F_KEY_ID"), supplier);
    q->exec();
}

// Passes the saved invoice's key to the session as the selected key.
void TSchetInForm::WrittenKind(int key) { D1->SetSelectedKey(key); }

} // namespace purchase
