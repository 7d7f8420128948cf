/*
 * Edits one advance report in a session of a header and four detail datasets, of which
 * AttachedSchetIns supplies the statements, shows the first two in grids and writes the
 * attachments back. The overridden hooks bind the header, refresh the attachments and fill in the
 * balance fields. A change of the attachments, typed advances, leaving the pages and the save all
 * lead to CalcTotals, and TotalsChanged then derives the balance from AV_TOTAL. Goods have to be
 * loaded before totals are taken, because the total comes from the attached invoices' lines.
 */
#include "documents/purchase/avans/AvansForm.h"
#include "ui_AvansForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/attach/AttachedSchetIns.h"
#include "documents/purchase/cash/KasForms.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>

namespace purchase {

TAvansForm::TAvansForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("AVANS")), parent), ui(std::make_unique<Ui::TAvansForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("AvansForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    // The callback captures this form and reloads the goods before the totals, so the mechanism
    // itself needs to know nothing of the balance.
    m_attach = new AttachedSchetIns(*this, [this] { AfterSchetInChange(); });
    ui->ContactLookupCB->view()->setMinimumWidth(500);
    // Leaving the pages: the header is posted and the totals follow what was typed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Moving between two controls inside PCMain does nothing. A null now, as when the
        // application loses the focus, counts as leaving. Without a header there is nothing to
        // total yet.
        if (Header() && old && ui->PCMain->isAncestorOf(old) && !(now && ui->PCMain->isAncestorOf(now)))
            CalcTotals();
    });
    // The two date boxes send their events through eventFilter below; without these two calls a
    // click on them would open no date picker.
    ui->SignUserDBEdit->installEventFilter(this);
    ui->SignBuchDBEdit->installEventFilter(this);
}

TAvansForm::~TAvansForm()
{
    // The focus moves while the form's parts are taken down, after this part of it is
    // gone: nothing of the application may call back into it meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    // Called here because a virtual call made from the base destructor would no longer reach this
    // class's overrides, and ui is still alive at this point.
    CloseDocument();
}

// The form lives on the stack, so it is destroyed as soon as the modal run has produced its
// result.
int TAvansForm::EditAvans(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TAvansForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

TPurchaseDocForm::SessionLayout TAvansForm::Layout(int key) const
{
    SessionLayout layout;
    // The order has to stay as SessionSets gives it: the sets are found later by position, the
    // first being dataset 1 (AttachedIndex) and the last dataset 4 (SlavesIndex).
    for (const AttachedSchetIns::SetSql& s : AttachedSchetIns::SessionSets(Table(), key))
        layout.sets << DetailSet{s.sql, s.names, s.values};
    layout.linksIndex = AttachedSchetIns::MastersIndex;
    return layout;
}

void TAvansForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    bind(ui->ContactLookupCB, "AV_MF_CONTACT_ID");
    bind(ui->UsageDBEdit, "AV_USAGE");
    bind(ui->ReceivedSum1DBEdit, "AV_RECEIVED_SUM1");
    bind(ui->ReceivedSum2DBEdit, "AV_RECEIVED_SUM2");
    bind(ui->ReceivedSum3DBEdit, "AV_RECEIVED_SUM3");
    bind(ui->ReceivedDescr1DBEdit, "AV_RECEIVED_DESCR1");
    bind(ui->ReceivedDescr2DBEdit, "AV_RECEIVED_DESCR2");
    bind(ui->ReceivedDescr3DBEdit, "AV_RECEIVED_DESCR3");
    bind(ui->ReceivedTotalDBEdit, "AV_RECEIVED_TOTAL");
    bind(ui->SpentTotalDBEdit, "AV_SPENT_TOTAL");
    bind(ui->RestTotalDBEdit, "AV_REST_TOTAL");
    bind(ui->OverTotalDBEdit, "AV_OVER_TOTAL");
    // What the report computes from its invoices and advances is shown, never typed.
    for (TDBEdit* computed : {ui->TotalDBE, ui->ReceivedTotalDBEdit, ui->SpentTotalDBEdit, ui->RestTotalDBEdit,
                              ui->OverTotalDBEdit})
        computed->SetAlwaysReadOnly(true);
    bind(ui->SignUserDBEdit, "AV_DDATE_SIGN_USER");
    bind(ui->SignBuchDBEdit, "AV_DDATE_SIGN_BUCH");
    bind(ui->NotesDBMemo, "AV_NOTES");
    bind(ui->ActiveCB, "AV_ACTIVE");
    // The prefix matches AV_RECEIVED_SUM1 to AV_RECEIVED_SUM3 but not AV_RECEIVED_TOTAL, so the
    // fields CalcBalance writes do not start this handler again.
    connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (field.startsWith(QLatin1String("AV_RECEIVED_SUM"), Qt::CaseInsensitive)) CalcTotals();
    });
    m_attach->EmbedGrids(ui->TSSchetIn, ui->TSTovar, false);
    ui->PCMain->setCurrentWidget(ui->TSSchetIn);
}

void TAvansForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    // A copy keeps its attachments (written anew by the save), not the source's other slaves.
    m_attach->DropCopiedSlaves();
}

void TAvansForm::ApplyPresets(const QStringList& names, const QStringList& values)
{
    if (names.isEmpty()) return;
    for (data::MemDataSet* ds : {Header(), Links()}) {
        if (!ds || !ds->isActive()) continue;
        // One matching field is enough for a dataset to be given the whole lists; a dataset with
        // none of the names is left untouched.
        bool any = false;
        for (const QString& n : names) any = any || ds->hasField(n);
        if (any) TD2::SetDataSetValues(ds, names, values);
    }
}

QWidget* TAvansForm::KindControl(const QString& field) const
{
    if (field == QLatin1String("AV_MF_CONTACT_ID")) return ui->ContactLookupCB;
    return nullptr;
}

data::MemDataSet* TAvansForm::AttachedGoods() const { return m_attach->Goods(); }

void TAvansForm::TotalsChanged() { CalcBalance(); }

// Splits the difference between advances and spending into two fields that are never negative.
// Advances of 500, 300 and 200 give 1000 received: with 850 spent the rest is 150 and the
// overspend 0, with 1200 spent the rest is 0 and the overspend 200. When both sides are equal,
// both fields are 0.
void TAvansForm::CalcBalance()
{
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    const double received = HeaderNumber(h, QStringLiteral("AV_RECEIVED_SUM1")) +
                            HeaderNumber(h, QStringLiteral("AV_RECEIVED_SUM2")) +
                            HeaderNumber(h, QStringLiteral("AV_RECEIVED_SUM3"));
    // The spent sum is read from AV_TOTAL, so that field has to be up to date before this runs.
    const double spent = HeaderNumber(h, QStringLiteral("AV_TOTAL"));
    h.setValue(QStringLiteral("AV_RECEIVED_TOTAL"), received);
    h.setValue(QStringLiteral("AV_SPENT_TOTAL"), spent);
    h.setValue(QStringLiteral("AV_REST_TOTAL"), received - spent >= 0 ? received - spent : 0.0);
    h.setValue(QStringLiteral("AV_OVER_TOTAL"), spent - received >= 0 ? spent - received : 0.0);
}

bool TAvansForm::BeforeSaveKind()
{
    // The required total is the one the invoices come to, as they are stored now: another
    // user may have changed one since its goods were read.
    m_attach->LoadSchetInGoods();
    CalcTotals();
    // This hook never stops a save; it only refreshes the figures that go into it.
    return true;
}

void TAvansForm::AfterSchetInChange()
{
    m_attach->LoadSchetInGoods();
    CalcTotals();
}

void TAvansForm::TotalsOfStoredLines(int key)
{
    // The attached invoices as stored, with this user's changes, and their goods as they
    // are now.
    m_attach->TakeStoredAttachments(key);
    // The merge above changes only the list of invoices. Their goods still have to be read for the
    // new list before the totals are right, and this call does both in that order.
    AfterSchetInChange();
}

void TAvansForm::AddSchetIns(const QString& keys) { m_attach->AddSchetIns(keys); }

void TAvansForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(isNew)
    m_attach->WriteSlaveLinks(key);
}

void TAvansForm::ShownKind()
{
    // The header panel's own-firm contacts are the accountable-person box's list.
    if (TDocHeaderForm* header = HeaderPanel()) {
        // The widgets are looked up by object name, and one that is not found is simply skipped.
        for (const char* name : {"Label3", "FirmsLookupCB", "FirmButtons"})
            if (QWidget* w = header->findChild<QWidget*>(QString::fromLatin1(name))) w->hide();
        LoadAccountablePersons(*ui->ContactLookupCB, header);
    }
    m_attach->UpdateActions();
}

// Releasing any mouse button over one of the two signature dates lets the user pick a date
// straight into the matching header field. The event then goes on to the base filter, whose answer
// decides whether the box still receives it.
bool TAvansForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && Header()) {
        if (watched == ui->SignUserDBEdit) D1->PickDateIntoField(*Header(), QStringLiteral("AV_DDATE_SIGN_USER"));
        if (watched == ui->SignBuchDBEdit) D1->PickDateIntoField(*Header(), QStringLiteral("AV_DDATE_SIGN_BUCH"));
    }
    return TPurchaseDocForm::eventFilter(watched, event);
}

} // namespace purchase
