/*
 * Runs the editor shared by cash receipt and cash payment orders. The constructor adapts the form
 * to the table, OpenKind binds the controls to the header row and listens to its changes, InitKind
 * gives a new order its own firm's rates, and ShownKind fills the box of accountable persons.
 * After that HeaderChanged reacts to each header change, keeps only one kind of other party and
 * composes the passport text. The two subclasses differ in the table name they pass on and in
 * their static openers.
 */
#include "documents/purchase/cash/KasForms.h"
#include "ui_KasForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "framework/panels/DocHeaderForm.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QAbstractItemView>
#include <QKeyEvent>

namespace purchase {

TKasForm::TKasForm(const QString& table, QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(table), parent), ui(std::make_unique<Ui::TKasForm>())
{
    ui->setupUi(this);
    const bool out = table == QLatin1String("KASOUT");
    setObjectName(out ? QStringLiteral("KasOutForm") : QStringLiteral("KasInForm"));
    // The passport line is shown for payment orders only, which matches OpenKind, where the box is
    // bound only if the header has that column.
    ui->PassportDBEditLabel->setVisible(out);
    ui->PassportDBEdit->setVisible(out);
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    // The help button is put in by hand and has to be there before SetCommonControls receives the
    // set.
    c.help = ui->BitBtn2;
    SetCommonControls(c);
    ui->ContactLookupCB->view()->setMinimumWidth(500);
    // The accountable person is shown in green, apart from a counterparty.
    ui->ContactLookupCB->setStyleSheet(QStringLiteral("color: green;"));
}

// The document is closed here, while ui and this class's overrides still exist; in the base
// destructor both would already be gone.
TKasForm::~TKasForm() { CloseDocument(); }

TKasInForm::TKasInForm(QWidget* parent) : TKasForm(QStringLiteral("KASIN"), parent) {}
TKasOutForm::TKasOutForm(QWidget* parent) : TKasForm(QStringLiteral("KASOUT"), parent) {}

// The form lives on the stack and is gone on return, so the caller gets only the result of
// execModal, not the form or its WrittenKey().
int TKasInForm::EditKasIn(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TKasInForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

int TKasOutForm::EditKasOut(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    TKasOutForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TKasForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const QString& field) {
        control->SetDataField(field);
        control->SetDataSource(h);
    };
    bind(ui->ContactLookupCB, Col("MF_CONTACT_ID"));
    bind(ui->KorAccDBEdit, Col("KOR_ACC"));
    bind(ui->KodAnalitDBEdit, Col("KOD_ANALIT"));
    bind(ui->KodShifrDBEdit, Col("KOD_SHIFR"));
    bind(ui->UsageDBEdit, Col("USAGE"));
    bind(ui->AdditionalDBEdit, Col("ADDITIONAL"));
    // The header's own columns decide, not the table name; HeaderChanged uses the same test before
    // it writes the passport text.
    if (h->hasField(Col("PASSPORT"))) bind(ui->PassportDBEdit, Col("PASSPORT"));
    bind(ui->NotesDBMemo, Col("NOTES"));
    bind(ui->ActiveCB, Col("ACTIVE"));
    // The unique connection keeps a second opening of the same editor from attaching the handler
    // twice to the same header.
    connect(h, &data::MemDataSet::dataChanged, this, &TKasForm::HeaderChanged, Qt::UniqueConnection);
}

void TKasForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)
    data::MemDataSet& h = *Header();
    // A missing or non-numeric own-firm key becomes 0 and is passed on as such to the three
    // lookups below.
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    QString rate;
    TD2::MyFirmVatRate(myFirm, rate);
    EditCurrentRow(h);
    h.setValue(Col("VAT_VAL"), TD2::MyFirmVatVal(myFirm));
    h.setValue(Col("NR_VAL"), TD2::MyFirmNrVal(myFirm));
    h.setValue(Col("VAT_RATE"), rate);
}

QString TKasForm::PassportText(int contactKey)
{
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral("SELECT MFC_PASSPORT_SER, MFC_PASSPORT_NUM, MFC_PASSPORT_GIVEN, MFC_PASSPORT_DATE FROM "
                             "MY_FIRM_CONTACT WHERE MFC_KEY_ID=:K"));
    q->setParam(QStringLiteral("K"), contactKey);
    q->open();
    const auto text = [&q](const char* field) {
        return q->isEmpty() ? QString() : q->field(QString::fromLatin1(field)).asString();
    };
    const QDate given =
        q->isEmpty() ? QDate() : q->field(QStringLiteral("MFC_PASSPORT_DATE")).asVariant().toDateTime().date();
    // The fixed words are written even when the contact is not found: the series, number, issuer
    // and date between them are then blank. An invalid date alone leaves only the end empty.
    return QStringLiteral("Паспорт: серія ") + text("MFC_PASSPORT_SER") + QStringLiteral(" номер ") +
           text("MFC_PASSPORT_NUM") + QStringLiteral(", видано ") + text("MFC_PASSPORT_GIVEN") + QStringLiteral(", ") +
           (given.isValid() ? core::ShortDateText(given) : QString());
}

void TKasForm::HeaderChanged(const QString& field)
{
    // The writes below change the same header and so raise this signal again; the flag makes those
    // nested calls leave at once.
    if (m_changing) return;
    data::MemDataSet& h = *Header();
    const bool out = h.hasField(Col("PASSPORT"));
    m_changing = true;
    try {
        // The other party is a counterparty or an accountable person, never both.
        if (field.compare(Col("F_ID"), Qt::CaseInsensitive) == 0 && h.asInteger(Col("F_ID")) > 0) {
            // Only a key above 0 clears the other side, so emptying one party does not touch the
            // other, and both may be empty.
            h.setValue(Col("MF_CONTACT_ID"), QVariant());
            if (out) h.setValue(Col("PASSPORT"), QVariant());
        } else if (field.compare(Col("MF_CONTACT_ID"), Qt::CaseInsensitive) == 0 &&
                   h.asInteger(Col("MF_CONTACT_ID")) > 0) {
            // With counterparty 12 set, choosing contact 5 empties F_ID and, on a payment order,
            // rewrites PASSPORT from contact 5, replacing text typed there before.
            h.setValue(Col("F_ID"), QVariant());
            if (out) h.setValue(Col("PASSPORT"), PassportText(h.asInteger(Col("MF_CONTACT_ID"))));
        }
    } catch (...) {
        // PassportText runs a query and may throw. Without this reset, one failure would leave the
        // handler deaf for as long as the editor lives.
        m_changing = false;
        throw;
    }
    m_changing = false;
}

// Without a header panel or an open contact query the box keeps the items it had.
void LoadAccountablePersons(TDBLookupComboBox& box, TDocHeaderForm* header)
{
    if (!header || !header->MFCDS() || !header->MFCDS()->isOpen()) return;
    db::Query& q = *header->MFCDS();
    // The loop counts fetched rows only, so everything is fetched first; otherwise later contacts
    // would be missing from the box.
    q.fetchAll();
    QStringList names;
    QVariantList keys;
    for (int row = 0; row < q.fetchedCount(); ++row) {
        const QString position = q.fieldAt(row, q.fieldIndex(QStringLiteral("MFC_POSITION"))).asString();
        QString text = q.fieldAt(row, q.fieldIndex(QStringLiteral("MFC_CONTACT"))).asString();
        // Contact A with position B is shown as "A | B", and without a position as plain "A".
        // Names and keys are appended in pairs, so equal indexes mean the same person.
        if (!position.isEmpty()) text += QStringLiteral(" | ") + position;
        names << text;
        keys << q.fieldAt(row, q.fieldIndex(QStringLiteral("MFC_KEY_ID"))).asVariant();
    }
    box.SetListTable(QStringLiteral("MY_FIRM"));
    box.SetListItems(names, keys);
}

void TKasForm::LoadContacts() { LoadAccountablePersons(*ui->ContactLookupCB, HeaderPanel()); }

// The box is filled on showing, so it takes the contacts the header panel has open at that moment.
void TKasForm::ShownKind()
{
    LoadContacts();
}

void TKasForm::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier, so that one is masked out and both Enter
    // keys step on. Ctrl+Enter or Shift+Enter still reaches the base class.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        // Enter alone steps to the next control, as Tab does.
        event->accept();
        focusNextChild();
        return;
    }
    TPurchaseDocForm::keyPressEvent(event);
}

} // namespace purchase
