/*
 * Edits one power of attorney on top of the shared sales document form. OpenKind binds the
 * controls to the header row and listens to it; from then on a changed field arrives in
 * HeaderChanged, which moves the validity date or reloads the contacts and then refreshes the
 * sums. InitKind fills a new document, and ShownKind brings contacts and sums up to date once
 * more. LoadContacts is called from several of these places and remembers the firm it last loaded,
 * so repeated calls cost no query.
 */
#include "documents/sales/dov/DovForm.h"
#include "ui_DovForm.h"

#include "core/controls/DBControls.h"
#include "core/session/DisplayFormat.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/panels/DocHeaderForm.h"
#include "documents/sales/dov/DovRules.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QDateTime>
#include <QEvent>

namespace sales {

namespace {
// A click on the validity date opens the calendar for it.
class DovValidDateClick : public QObject {
public:
    // The form becomes the QObject parent and so deletes the filter; installEventFilter itself
    // takes no ownership.
    explicit DovValidDateClick(TDovForm* form) : QObject(form), m_form(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts on the release of any mouse button. Returning true keeps the release from the
        // control; while there is no header the event takes its normal way.
        if (event->type() == QEvent::MouseButtonRelease && m_form->Header()) {
            D1->PickDateIntoField(*m_form->Header(), QStringLiteral("DV_VALID_DDATE"));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TDovForm* m_form;
};
} // namespace

struct TDovForm::Private {
    // Kept so that the destructor can cut the link before the document is closed.
    QMetaObject::Connection headerConnection;
    // Starts at -1 and not 0, because 0 is a possible result in LoadContacts when no firm is
    // known; the first call therefore always loads.
    int contactsOf = -1;   // the own firm whose contacts the list holds
};

TDovForm::TDovForm(QWidget* parent)
    : TSalesDocForm(SalesDocKindOf(QStringLiteral("DOV")), parent), ui(std::make_unique<Ui::TDovForm>()),
      d(std::make_unique<Private>())
{
    // Has to come first: the lines below use the controls it creates.
    ui->setupUi(this);
    setObjectName(QStringLiteral("DovForm"));
    SetCommonControls(UsualControls<CommonControls>(*ui));
    ui->PCParams->setCurrentIndex(0);
    ui->ValidDateDBE->installEventFilter(new DovValidDateClick(this));
}

// The order matters: the link is cut first so that changes during closing no longer reach
// HeaderChanged, and CloseDocument runs here while ui and d still exist. In the base destructor
// this class's overrides would no longer be called.
TDovForm::~TDovForm()
{
    QObject::disconnect(d->headerConnection);
    CloseDocument();
}

TDBLookupComboBox* TDovForm::ContactBox() const { return ui->MFContactLookupCB; }

int TDovForm::EditDov(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The editor lives on the stack for the length of the modal run, so the caller gets just the
    // dialog's result and nothing to delete.
    TDovForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TDovForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { BindField(control, h, field); };
    bind(ui->ValidDateDBE, "DV_VALID_DDATE");
    bind(ui->OrderDBEdit, "DV_ORDER_TEXT");
    bind(ui->NotesDBMemo, "DV_NOTES");
    bind(ui->ActiveCB, "DV_ACTIVE");
    // The list is filled before the box is bound, so the stored contact can be found among its
    // entries.
    LoadContacts();
    bind(ui->MFContactLookupCB, "DV_MF_CONTACT_ID");
    d->headerConnection = connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& f) { HeaderChanged(f); });
    connect(h, &data::MemDataSet::afterScroll, this, [this] { UpdateSums(); });
    // Opening a row need not announce a change, so the labels get their first values here.
    UpdateSums();
}

void TDovForm::LoadContacts()
{
    data::MemDataSet* h = Header();
    const int myFirm = h && h->isActive() && !h->isEmpty() ? h->asInteger(QStringLiteral("DV_MF_ID")) : 0;
    // The document's own firm wins; a missing or zero DV_MF_ID falls back to M_KEY_ID of the
    // settings. With DV_MF_ID 0 and M_KEY_ID 7 the contacts of firm 7 are loaded.
    const int firm = myFirm ? myFirm : Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    if (firm == d->contactsOf) return;
    d->contactsOf = firm;
    auto q = D1->NewQuery();
    q->setSql(dov::ContactsSql());
    q->setParam(QStringLiteral("MFC_MF_ID"), firm);
    q->open();
    ui->MFContactLookupCB->SetListTable(QStringLiteral("MY_FIRM"));
    ui->MFContactLookupCB->LoadList(*q, QStringLiteral("MFC_KEY_ID"), QStringLiteral("MFC_CONTACT"));
}

void TDovForm::HeaderChanged(const QString& field)
{
    data::MemDataSet* h = Header();
    if (field.compare(QLatin1String("DV_DDATE"), Qt::CaseInsensitive) == 0 && h) {
        // The validity always follows the date of issue, over whatever was typed before.
        const QVariant issued = h->value(QStringLiteral("DV_DDATE"));
        // Writing the validity date can raise dataChanged again. That nested call matches neither
        // field and only refreshes the sums, so it ends there.
        EditRow(*h);
        // An emptied date of issue empties the validity too. Otherwise only the day counts: an
        // issue at 14:30 still gives a validity date at 00:00.
        if (issued.isNull()) h->setValue(QStringLiteral("DV_VALID_DDATE"), QVariant());
        else
            h->setValue(QStringLiteral("DV_VALID_DDATE"),
                        QDateTime(dov::ValidUntil(issued.toDateTime().date()), QTime(0, 0)));
    } else if (field.compare(QLatin1String("DV_MF_ID"), Qt::CaseInsensitive) == 0) {
        // Another own firm has other employees.
        LoadContacts();
    }
    // Runs after a change of any field, not only of the two handled above.
    UpdateSums();
}

void TDovForm::UpdateSums()
{
    // These three labels get formatted text and are not bound to the header, so each change has to
    // be copied into them by hand.
    const auto text = [this](const char* field) { return HeaderMoney(QString::fromLatin1(field)); };
    ui->NetDBText->setText(text("DV_TOTAL_NET"));
    ui->VatDBText->setText(text("DV_VAT"));
    ui->NrDBText->setText(text("DV_NR"));
}

bool TDovForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    EditRow(h);
    const QDate today = QDate::currentDate();
    h.setValue(QStringLiteral("DV_DDATE"), QDateTime(today, QTime(0, 0)));
    // Set here directly, so a new document has its validity date whether or not HeaderChanged is
    // already connected.
    h.setValue(QStringLiteral("DV_VALID_DDATE"), QDateTime(dov::ValidUntil(today), QTime(0, 0)));
    // Fixed rates: a power of attorney is the purchase side's, not the own firm's.
    h.setValue(QStringLiteral("DV_VAT_VAL"), dov::kVatValue);
    h.setValue(QStringLiteral("DV_NR_VAL"), dov::kNrValue);
    h.setValue(QStringLiteral("DV_VAT_RATE"), QString::fromLatin1(dov::kVatRate));
    LoadContacts();
    return true;
}

QList<TSalesDocForm::Required> TDovForm::RequiredColumns() const
{
    // The header panel may be missing; the column is then still required, but there is no control
    // to go with it.
    QWidget* header = HeaderPanel();
    const auto inHeader = [header](const char* name) -> QWidget* {
        return header ? header->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    };
    return {{QStringLiteral("DV_F_ID"), inHeader("FirmsLookupCB")},
            {QStringLiteral("DV_NUMBER"), inHeader("NumberDBE")},
            {QStringLiteral("DV_TOTAL"), ui->TotalDBE},
            {QStringLiteral("DV_DDATE"), inHeader("DateDBE")},
            {QStringLiteral("DV_SHABLON_ID"), ui->ShablonDBLookupComboBox},
            {QStringLiteral("DV_MF_CONTACT_ID"), ui->MFContactLookupCB}};
}

void TDovForm::ShownKind()
{
    // Cheap when the own firm is unchanged, since LoadContacts then returns before its query.
    LoadContacts();
    UpdateSums();
}

} // namespace sales
