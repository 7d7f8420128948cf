#include "documents/purchase/oplata/OplataForm.h"
#include "ui_OplataForm.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/attach/AttachedSchetIns.h"
#include "documents/sales/common/UsualControls.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QApplication>

namespace purchase {

namespace {
// A text cut to the room of its column, which holds no more.
QString oplataCutToColumn(const data::MemDataSet& h, const QString& field, const QString& text)
{
    for (const data::FieldDef& f : h.fieldDefs())
        if (f.name.compare(field, Qt::CaseInsensitive) == 0 && f.size > 0) return text.left(f.size);
    return text;
}
} // namespace

TOplataForm::TOplataForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("OPLATA")), parent), ui(std::make_unique<Ui::TOplataForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("OplataForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    m_attach = new AttachedSchetIns(*this, [this] { AfterSchetInChange(); });
    // Leaving the pages: the header is posted and the totals follow.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (Header() && old && ui->PageControl1->isAncestorOf(old) && !(now && ui->PageControl1->isAncestorOf(now)))
            CalcTotals();
    });
}

TOplataForm::~TOplataForm()
{
    // The focus moves while the form's parts are taken down, after this part of it is
    // gone: nothing of the application may call back into it meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    CloseDocument();
}

int TOplataForm::EditOplata(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TOplataForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

TPurchaseDocForm::SessionLayout TOplataForm::Layout(int key) const
{
    SessionLayout layout;
    for (const AttachedSchetIns::SetSql& s : AttachedSchetIns::SessionSets(Table(), key))
        layout.sets << DetailSet{s.sql, s.names, s.values};
    layout.linksIndex = AttachedSchetIns::MastersIndex;
    return layout;
}

void TOplataForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    bind(ui->CatLookupCB, "OP_CAT_ID");
    bind(ui->KursDBEdit, "OP_KURS");
    bind(ui->SNameDBMemo, "OP_SNAME");
    bind(ui->LNameDBMemo, "OP_LNAME");
    bind(ui->RefDBEdit, "OP_REF");
    bind(ui->PaidDBEdit, "OP_PAID_TOTAL");
    bind(ui->NotesDBMemo, "OP_NOTES");
    bind(ui->ActiveCB, "OP_ACTIVE");
    // The sums and the two lists are what the attached invoices come to, and the paid sum
    // is the payment order's: shown, never typed (the next recomputation would replace them).
    for (TDBEdit* shown : {ui->TotalDBE, ui->PaidDBEdit}) shown->SetAlwaysReadOnly(true);
    for (TDBMemo* shown : {ui->SNameDBMemo, ui->LNameDBMemo}) shown->SetAlwaysReadOnly(true);
    m_catTyped = false;
    m_kursTyped = false;
    // What the user types himself stays his: the attached invoices no longer decide it.
    connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (m_applying) return;
        if (field.compare(QLatin1String("OP_CAT_ID"), Qt::CaseInsensitive) == 0) m_catTyped = true;
        if (field.compare(QLatin1String("OP_KURS"), Qt::CaseInsensitive) == 0) m_kursTyped = true;
    });
    LoadCategories();
    m_attach->EmbedGrids(ui->TSSchetIn, ui->TSTovar, true);
    ui->PageControl1->setCurrentWidget(ui->TSSchetIn);
}

void TOplataForm::LoadCategories()
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral(
        "SELECT TC.*, (SELECT COUNT(TG.TG_GRP_ID)  FROM TBL_GRP TG  WHERE TG.TG_MASTER_ID=TC.TC_KEY_ID AND "
        "TG.TG_MASTER_TABLE='TOVAR_CAT') AS TC_CAT_SLAVE_GRP_N, (SELECT COUNT(TV.TV_KEY_ID)  FROM TOVAR TV  WHERE "
        "TV.TV_CAT_ID=TC.TC_KEY_ID) AS TC_CAT_SLAVE_TOVAR_N FROM TOVAR_CAT TC  WHERE (TC.TC_KEY_ID=:TC_KEY_ID)  OR "
        "(TC.TC_PERIOD_ID=:TC_PERIOD_ID)  ORDER BY TC_SNAME COLLATE WIN1251_UA, TC_KEY_ID"));
    q->setParam(QStringLiteral("TC_KEY_ID"), Header()->value(QStringLiteral("OP_CAT_ID")));
    q->setParam(QStringLiteral("TC_PERIOD_ID"), Settings().value(QStringLiteral("PD_KEY_ID")).toInt());
    q->open();
    ui->CatLookupCB->SetListTable(QStringLiteral("TOVAR_CAT"));
    ui->CatLookupCB->LoadList(*q, QStringLiteral("TC_KEY_ID"), QStringLiteral("TC_SNAME"));
}

void TOplataForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    m_attach->DropCopiedSlaves();
}

data::MemDataSet* TOplataForm::AttachedGoods() const { return m_attach->Goods(); }

void TOplataForm::TotalsChanged()
{
    // The attached invoices and their goods as the two texts of the payment.
    data::MemDataSet& h = *Header();
    QStringList invoices;
    if (data::MemDataSet* a = m_attach->Attached(); a && a->isActive()) {
        a->checkBrowseMode();
        const int at = a->recNo();
        for (a->first(); !a->eof() && !a->isEmpty(); a->next()) {
            if (a->asInteger(QStringLiteral("SIN_KEY_ID")) <= 0) continue;   // an invoice in the recycle bin
            const QDate date = a->value(QStringLiteral("SIN_DDATE")).toDateTime().date();
            invoices << a->asString(QStringLiteral("SIN_TYPE")) + u' ' + a->asString(QStringLiteral("SIN_NUMBER")) +
                            QStringLiteral(", ") + (date.isValid() ? core::ShortDateText(date) : QString());
        }
        if (at >= 0) a->setRecNo(at);
    }
    QStringList goods;
    if (data::MemDataSet* g = m_attach->Goods(); g && g->isActive()) {
        const int at = g->recNo();
        for (g->first(); !g->eof() && !g->isEmpty(); g->next()) {
            if (g->isNull(QStringLiteral("TT_KEY_ID"))) continue;   // an invoice without lines
            goods << g->asString(QStringLiteral("TT_RNAME")) + QStringLiteral(" - ") +
                         core::FormatFloat(QStringLiteral("0.####"), g->asFloat(QStringLiteral("TT_NUMBER")));
        }
        if (at >= 0) g->setRecNo(at);
    }
    EditCurrentRow(h);
    h.setValue(QStringLiteral("OP_SNAME"),
               oplataCutToColumn(h, QStringLiteral("OP_SNAME"), invoices.join(QStringLiteral("; "))));
    h.setValue(QStringLiteral("OP_LNAME"),
               oplataCutToColumn(h, QStringLiteral("OP_LNAME"), goods.join(QStringLiteral("; "))));
}

void TOplataForm::AfterSchetInChange()
{
    data::MemDataSet& h = *Header();
    data::MemDataSet* a = m_attach->Attached();
    const bool any = a && a->isActive() && !a->isEmpty();
    m_applying = true;
    try {
        EditCurrentRow(h);
        // The category and rate of the invoice the list stands on, unless the user typed his.
        if (!m_catTyped)
            h.setValue(QStringLiteral("OP_CAT_ID"), any ? a->value(QStringLiteral("SIN_CAT_ID")) : QVariant(0));
        if (!m_kursTyped)
            h.setValue(QStringLiteral("OP_KURS"), any ? a->value(QStringLiteral("SIN_KURS")) : QVariant(0.0));
    } catch (...) {
        m_applying = false;
        throw;
    }
    m_applying = false;
    m_attach->LoadSchetInGoods();
    CalcTotals();
}

void TOplataForm::TotalsOfStoredLines(int key)
{
    // The attached invoices as stored, with this user's changes, and their goods as they
    // are now.
    m_attach->TakeStoredAttachments(key);
    AfterSchetInChange();
}

void TOplataForm::AddSchetIns(const QString& keys) { m_attach->AddSchetIns(keys); }

void TOplataForm::WriteKind(int key, bool isNew)
{
    Q_UNUSED(isNew)
    m_attach->WriteSlaveLinks(key);
}

bool TOplataForm::BeforeSaveKind()
{
    // The totals the save counts are those of the invoices as they are stored now: another
    // user may have changed one since its goods were read.
    m_attach->LoadSchetInGoods();
    return true;
}

void TOplataForm::ShownKind()
{
    m_attach->UpdateActions();
}

} // namespace purchase
