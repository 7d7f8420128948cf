/*
 * Edits one bank statement entry and keeps its currency rate in step with the document it settles.
 * OpenKind binds the fields and watches the header, so a changed date looks the rate up again
 * through SetRateFromMaster; ShownKind does the same for an entry whose rate is still 0.
 * SetCurrentRate is the other source, a currency rate for the entry's date. Both setters raise
 * m_settingRate while they write, and both leave the entry as it is when they get no rate.
 */
#include "documents/purchase/vypiska/VypiskaForm.h"
#include "ui_VypiskaForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/settings/ShortDate.h"
#include "core/startup/VEDMainForm.h"
#include "documents/purchase/vypiska/StatementRate.h"
#include "documents/sales/common/UsualControls.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"

#include <QAction>
#include <QDateTime>
#include <QToolButton>

namespace purchase {

TVypiskaForm::TVypiskaForm(QWidget* parent)
    : TPurchaseDocForm(PurchaseDocKindOf(QStringLiteral("VYPISKA")), parent), ui(std::make_unique<Ui::TVypiskaForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("VypiskaForm"));
    CommonControls c = sales::UsualControls<CommonControls>(*ui);
    c.help = ui->BitBtn1;
    SetCommonControls(c);

    m_getKurs = new QAction(QStringLiteral("Обновити"), this);
    m_getKurs->setObjectName(QStringLiteral("GetKursAction"));
    m_getKurs->setToolTip(QStringLiteral("Отримати курс з головних документів"));
    m_getKurs->setShortcut(QKeySequence(QStringLiteral("Ctrl+K")));
    m_getDateKurs = new QAction(QStringLiteral("Поточний"), this);
    m_getDateKurs->setObjectName(QStringLiteral("GetDateKursAction"));
    m_getDateKurs->setToolTip(QStringLiteral("Встановити курс на дату виписки"));
    m_getDateKurs->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    // A shortcut works only while its action belongs to a widget, so the actions are added to the
    // form as well as set on the buttons. The window context lets the keys work whichever field
    // has the focus.
    for (QAction* a : {m_getKurs, m_getDateKurs}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    connect(m_getKurs, &QAction::triggered, this, [this] { SetRateFromMaster(); });
    connect(m_getDateKurs, &QAction::triggered, this, [this] { SetCurrentRate(); });
    ui->GetKursBtn->setDefaultAction(m_getKurs);
    ui->GetDateKursBtn->setDefaultAction(m_getDateKurs);
}

TVypiskaForm::~TVypiskaForm()
{
    // The date handler is cut before the document closes, so a field change reported during
    // closing cannot start a rate lookup on a form that is being destroyed.
    QObject::disconnect(m_dateConnection);
    CloseDocument();
}

int TVypiskaForm::EditVypiska(db::Query* listDataSet, int key, const core::SettingsList& settings)
{
    // The form lives on the stack for the length of the modal run; the caller gets the run's
    // result, never the form.
    TVypiskaForm form(VEDMainForm);
    form.OpenDocument(listDataSet, key, settings);
    return core::execModal(form);
}

void TVypiskaForm::OpenKind()
{
    data::MemDataSet* h = Header();
    const auto bind = [h](auto* control, const char* field) { sales::BindField(control, h, field); };
    bind(ui->OrderDBEdit, "V_ORDER_TEXT");
    bind(ui->KursDBEdit, "V_KURS");
    bind(ui->KursTextDBEdit, "V_KURS_TEXT");
    bind(ui->NotesDBMemo, "V_NOTES");
    bind(ui->ActiveCB, "V_ACTIVE");
    // A new date may fall under another invoice or another contract rate.
    QObject::disconnect(m_dateConnection);
    m_dateConnection = connect(h, &data::MemDataSet::dataChanged, this, [this](const QString& field) {
        if (!m_settingRate && field.compare(QLatin1String("V_DDATE"), Qt::CaseInsensitive) == 0) SetRateFromMaster();
    });
}

void TVypiskaForm::InitKind(bool withNumber)
{
    Q_UNUSED(withNumber)   // the frame numbers the entry by its setting
    data::MemDataSet& h = *Header();
    // The own firm comes from the settings, not from the header, and its VAT and НР values are
    // copied into the new row.
    const int myFirm = Settings().value(QStringLiteral("M_KEY_ID")).toInt();
    QString rate;
    TD2::MyFirmVatRate(myFirm, rate);
    EditCurrentRow(h);
    h.setValue(QStringLiteral("V_VAT_VAL"), TD2::MyFirmVatVal(myFirm));
    h.setValue(QStringLiteral("V_NR_VAL"), TD2::MyFirmNrVal(myFirm));
    h.setValue(QStringLiteral("V_VAT_RATE"), rate);
}

// Takes the current row of the links, while RecalcEntryRate takes the stored link with the lowest
// key. Without a header row or an active, filled link set the result is a default StatementRate,
// so found is false.
StatementRate TVypiskaForm::RateFromMaster() const
{
    data::MemDataSet* h = Header();
    data::MemDataSet* links = Links();
    if (!h || h->isEmpty() || !links || !links->isActive() || links->isEmpty()) return {};
    return purchase::RateFromMaster(links->asString(QStringLiteral("TS_MASTER_TABLE")).trimmed(),
                                    links->asInteger(QStringLiteral("TS_MASTER_ID")), h->asInteger(QStringLiteral("V_MF_ID")),
                                    h->asInteger(QStringLiteral("V_MF_ACC_ID")),
                                    h->value(QStringLiteral("V_DDATE")).toDateTime().date(), Settings());
}

bool TVypiskaForm::SetRateFromMaster()
{
    if (m_settingRate) return false;
    const StatementRate r = RateFromMaster();
    // No master, a lapsed invoice or a rate of 0: the rate the entry has stays.
    if (!r.found) return false;
    // While the flag is up, a V_DDATE change reported during these writes does not start a second
    // lookup. It must come down again on the way out, or later date changes would be ignored.
    m_settingRate = true;
    data::MemDataSet& h = *Header();
    EditCurrentRow(h);
    h.setValue(QStringLiteral("V_KURS"), r.rate);
    h.setValue(QStringLiteral("V_KURS_TEXT"), r.text);
    m_settingRate = false;
    return true;
}

void TVypiskaForm::SetCurrentRate()
{
    data::MemDataSet* h = Header();
    if (!h || h->isEmpty()) return;
    const QDate date = h->value(QStringLiteral("V_DDATE")).toDateTime().date();
    // Two currencies are needed: the goods currency of the entry's own firm and the currency of
    // the bank account the entry names. The rate asked for runs from the first to the second, so
    // their order in the call matters.
    const QString goodsCurrency =
        D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {h->asInteger(QStringLiteral("V_MF_ID"))},
                        QStringLiteral("M_TOVAR_CURRENCY"), false);
    const QString accountCurrency = D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                                    {h->asInteger(QStringLiteral("V_MF_ACC_ID"))},
                                                    QStringLiteral("MFB_CURRENCY"), false);
    const double rate = TD2::GetCurrencyRate(goodsCurrency, accountCurrency, date, Settings());
    // A rate the user did not give (the rate entry cancelled) replaces nothing.
    if (rate == 0) return;
    m_settingRate = true;
    EditCurrentRow(*h);
    h->setValue(QStringLiteral("V_KURS"), rate);
    h->setValue(QStringLiteral("V_KURS_TEXT"), QStringLiteral("Поточний на ") + core::ShortDateText(date));
    m_settingRate = false;
}

// Only a rate of exactly 0 starts the lookup: an entry at 41.5 is left alone, and one at 0 whose
// master gives nothing stays at 0 and is tried again the next time it is shown.
void TVypiskaForm::ShownKind()
{
    // An entry written by the import gets its rate the first time it is opened.
    if (data::MemDataSet* h = Header(); h && !h->isEmpty() && h->asFloat(QStringLiteral("V_KURS")) == 0)
        SetRateFromMaster();
}

} // namespace purchase
