/*
 * Leads the user through the data of a new own firm and writes it in one step at the end. Until
 * then the answers live in a private in-memory session, one firm row and one account row, bound to
 * the page controls by field name. Start must fill that session before the wizard is shown. Each
 * page's Next first writes pending text to its row, then checks required fields, then asks about
 * doubtful values. Finish does not write the session itself: it copies the rows into an unattended
 * firm editor, adds templates and employees, and lets that editor save.
 */
#include "directories/ownfirms/WizardMyFirm.h"

#include "core/controls/DBControls.h"
#include "core/controls/WrappedText.h"
#include "core/data/ConstUnit.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/VEDMainForm.h"
#include "directories/common/DirectoryHelpers.h"
#include "directories/ownfirms/MyFirmForm.h"
#include "directories/ownfirms/OwnFirmRules.h"
#include "framework/dm2/ClientDS.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWizardPage>

using directories::EditRow;
using directories::CheckFirmCodeForm;

namespace {

// The first entry is the default currency for both the account and the goods in Start.
const QStringList kWmfCurrencies{QStringLiteral("UAH"), QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("RUR")};

// Start passes 0 for M_KEY_ID because no stored firm is wanted here; the query supplies the
// columns, and the row worked on is appended afterwards.
const char* const kWmfWizardFirmSql =
    " SELECT MF.*, PD.*, JF.*,  (select count(VV_KEY_ID) from VARVAL where VV_MASTER_ID=M_KEY_ID and "
    "VV_MASTER_TABLE='MY_FIRM') as VarValMyFirmCountF FROM MY_FIRM MF  LEFT JOIN PERIOD PD ON "
    "(MF.M_PERIOD_ID=PD.PD_KEY_ID)  LEFT JOIN JUR_FIRM JF ON (MF.M_JUR_ID=JF.JF_KEY_ID)  WHERE ((MF.M_KEY_ID=:M_KEY_ID)  "
    "OR (((M_PERIOD_ID=:PD_KEY_ID)  OR (M_JUR_ID=:JF_KEY_ID) OR (:FILTER_FM_KEY_ID = -1) )  AND (M_IS_DELETED=0)) )  "
    "ORDER BY M_SNAME COLLATE WIN1251_UA, M_KEY_ID";

struct wmfQuickSetting {
    // The caption shown in the list.
    const char* name;
    // The rate code written to M_VAT_RATE; VatRateExit looks up its percentage in the TAX table.
    const char* rate;
};
// The position in this array is also the index in the combo box, which Start fills in the same
// order and TaxTemplateChange uses to find the entry.
const wmfQuickSetting kWmfQuickSettings[] = {
    {"Загальна система. ПДВ=20%", "+"},
    {"Загальна система. Без ПДВ.", "-"},
    {"Єдиний податок. Без ПДВ", "-"},
};

} // namespace

// The widgets, the session and the tax query belong to the Qt parent chain, not to this struct.
struct TWizardMyFirmForm::Private {
    TClientDS* session = nullptr;
    // Belongs to the caller; it is only passed on to the firm editor at the end.
    db::Query* listDataSet = nullptr;
    // A copy, so the wizard does not depend on how long the caller's settings live.
    core::SettingsList settings;
    db::Query* tax = nullptr;
    // Keyed by field name, so an edit is found by the column it shows.
    QHash<QString, TDBEdit*> edits;
    TDBLookupComboBox* accountCurrency = nullptr;
    TDBLookupComboBox* vatRate = nullptr;
    TDBLookupComboBox* goodsCurrency = nullptr;
    QComboBox* quick = nullptr;
    // Per page, the line that says which field Next waits for; it stays until the page
    // passes or is left, where the hint at the field is gone at the next mouse move.
    QHash<int, QLabel*> missing;
    // The code and the account (with its MFO) the user kept after "Ні".
    QString codeKept, accountKept;
};

// Builds the pages, checks and signal connections but binds no data: until Start runs, the
// controls have no dataset.
TWizardMyFirmForm::TWizardMyFirmForm(QWidget* parent) : TRouteWizard(parent), d(std::make_unique<Private>())
{
    setObjectName(QStringLiteral("WizardMyFirmForm"));
    setWindowTitle(QStringLiteral("Майстер настройки -> Наша фірма"));
    resize(720, 420);
    d->session = new TClientDS(this);

    // Creates an edit and registers it under its field. An edit made any other way would be missed
    // by Start, which binds the registered ones, and by FinishWrite, which flushes them.
    const auto edit = [this](const char* name, const char* field) {
        auto* e = new TDBEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->SetDataField(QString::fromLatin1(field));
        d->edits.insert(QString::fromLatin1(field), e);
        return e;
    };
    // Builds a page from label and widget rows and closes it with a hidden red line for the
    // missing field. That line is stored under the page id, which is how CheckPage finds it.
    const auto page = [this](PageId id, const char* name, const QString& title, const QString& subTitle,
                             const QList<QPair<QString, QWidget*>>& rows) {
        auto* p = new QWizardPage(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setTitle(title);
        p->setSubTitle(subTitle);
        auto* form = new QFormLayout(p);
        for (const auto& [label, widget] : rows) {
            // An empty label lets the widget take the full width of the form, as the texts on the
            // last page do.
            if (label.isEmpty()) form->addRow(widget);
            else form->addRow(label, widget);
        }
        auto* missing = new QLabel(p);
        missing->setObjectName(QStringLiteral("RequiredLabel"));
        missing->setWordWrap(true);
        missing->setStyleSheet(QStringLiteral("color: #b00000;"));
        missing->hide();
        form->addRow(missing);
        d->missing.insert(id, missing);
        setPage(id, p);
        return p;
    };

    // Braced lists are evaluated from left to right, so the edits are created in the order of the
    // rows. Keep the calls in visual order, because the Tab order follows creation.
    page(NamePage, "NamePage", QStringLiteral("Назва"),
         QStringLiteral("Введіть коротку та повну назву нашої фірми, а також телефон та юридичну адресу (для податкової та "
                        "інших документів)"),
         {{QStringLiteral("Коротка назва"), edit("SNameDBEdit", "M_SNAME")},
          {QStringLiteral("Повна назва"), edit("LNameDBEdit", "M_LNAME")},
          {QStringLiteral("Телефон"), edit("TelDBEdit", "M_TEL")},
          {QStringLiteral("Юридична адреса"), edit("AddressDBEdit", "M_ADDRESS")}});
    page(CodePage, "CodePage", QStringLiteral("Коди"), QStringLiteral("Введіть коди нашої фірми"),
         {{QStringLiteral("Код ЄДРПОУ"), edit("CodeDBEdit", "M_CODE")},
          {QStringLiteral("Інд. податковий номер"), edit("NalogDBEdit", "M_NALOG")},
          {QStringLiteral("Номер свідоцтва платника ПДВ"), edit("SvidDBEdit", "M_SVID_NO")}});
    page(ContactPage, "ContactPage", QStringLiteral("Працівники"),
         QStringLiteral("Введіть основних працівників підприємства для документів - Прізвище, Ім’я, По батькові"),
         {{QStringLiteral("Директор"), edit("DirDBEdit", "M_DIR")},
          {QStringLiteral("Бухгалтер"), edit("BuchDBEdit", "M_BUCH")},
          {QStringLiteral("Касир"), edit("KasirDBEdit", "M_KASIR")}});

    // Created in the order of the page, which is the order Tab follows.
    TDBEdit* accountName = edit("SNameAccountDBEdit", "MFB_SNAME");
    auto* mfoRow = new QWidget(this);
    auto* mfoLayout = new QHBoxLayout(mfoRow);
    mfoLayout->setContentsMargins(0, 0, 0, 0);
    // The edit is created with the wizard as its parent and becomes a child of the row widget once
    // the row's layout takes it.
    mfoLayout->addWidget(edit("MFODBEdit", "MFB_MFO"));
    auto* bankButton = new QToolButton(mfoRow);
    bankButton->setObjectName(QStringLiteral("SpeedButton1"));
    bankButton->setText(QStringLiteral("..."));
    bankButton->setToolTip(QStringLiteral("Вибрати банк"));
    mfoLayout->addWidget(bankButton);
    // This combo and the two on the tax page are not in the edits hash, so Start binds them
    // separately.
    d->accountCurrency = new TDBLookupComboBox(this);
    d->accountCurrency->setObjectName(QStringLiteral("CurrencyDBComboBox"));
    d->accountCurrency->SetDataField(QStringLiteral("MFB_CURRENCY"));
    d->accountCurrency->SetListItems(kWmfCurrencies, {kWmfCurrencies[0], kWmfCurrencies[1], kWmfCurrencies[2], kWmfCurrencies[3]});
    page(AccountPage, "AccountPage", QStringLiteral("Рахунок"),
         QStringLiteral("Введіть головний р/р нашої фірми. Інші рахунки Ви зможете додати в настройках нашої фірми "
                        "(Довідники\\Наша фірма)"),
         {{QStringLiteral("Назва рахунку (для списків)"), accountName},
          {QStringLiteral("МФО"), mfoRow},
          {QStringLiteral("Банк"), edit("BankDBEdit", "MFB_BANK")},
          {QStringLiteral("Рахунок"), edit("AccountDBEdit", "MFB_ACCOUNT")},
          {QStringLiteral("Валюта"), d->accountCurrency}});
    // The MFO's caption names its field, not the row that also holds the bank button.
    if (auto* form = qobject_cast<QFormLayout*>(this->page(AccountPage)->layout()))
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(mfoRow)))
            label->setBuddy(d->edits.value(QStringLiteral("MFB_MFO")));

    // Bound to no field: a choice here only sets other fields through TaxTemplateChange, and the
    // choice itself is not saved.
    d->quick = new QComboBox(this);
    d->quick->setObjectName(QStringLiteral("TaxTemplateCB"));
    d->vatRate = new TDBLookupComboBox(this);
    d->vatRate->setObjectName(QStringLiteral("VatRateCB"));
    d->vatRate->SetDataField(QStringLiteral("M_VAT_RATE"));
    d->goodsCurrency = new TDBLookupComboBox(this);
    d->goodsCurrency->setObjectName(QStringLiteral("CurrTovarCB"));
    d->goodsCurrency->SetDataField(QStringLiteral("M_TOVAR_CURRENCY"));
    d->goodsCurrency->SetListItems(kWmfCurrencies, {kWmfCurrencies[0], kWmfCurrencies[1], kWmfCurrencies[2], kWmfCurrencies[3]});
    page(TaxPage, "TaxPage", QStringLiteral("Податки"),
         QStringLiteral("Виберіть систему податків нашої фірми. Важливо одразу правильно встановити систему податків, так "
                        "як від цього залежать шаблони документів, що будуть сформовані автоматично"),
         {{QStringLiteral("Швидка настройка"), d->quick},
          {QStringLiteral("Ставка ПДВ"), d->vatRate},
          {QStringLiteral("ПДВ, %"), edit("VatDBEdit", "M_VAT_VAL")},
          {QStringLiteral("ПзР, %"), edit("NRDBEdit", "M_NR_VAL")},
          {QStringLiteral("Валюта товарів"), d->goodsCurrency}});

    auto* saveText = new QLabel(QStringLiteral("Натисніть кнопку «Завершити» для запису до бази даних."), this);
    saveText->setObjectName(QStringLiteral("SaveLabel"));
    saveText->setWordWrap(true);
    // Stays hidden until FinishWrite fails and has a reason to show.
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("ReasonLabel"));
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_reason->hide();
    page(SavePage, "SavePage", QStringLiteral("Запис"), QStringLiteral("Основні дані для створення нової нашої фірми введені. "),
         {{QString(), saveText}, {QString(), m_reason}});

    connect(this, &QWizard::currentIdChanged, this, [this] {
        // All the lines are hidden, not just that of the page being left, so coming back to a page
        // does not show an old complaint.
        for (QLabel* l : std::as_const(d->missing)) l->hide();
    });
    // The last page has no check of its own; its work is the finish step, which keeps the wizard
    // open when it returns false.
    SetNextCheck(NamePage, [this] { return NamePageNext(); });
    SetNextCheck(CodePage, [this] { return CodePageNext(); });
    SetNextCheck(ContactPage, [this] { return ContactPageNext(); });
    SetNextCheck(AccountPage, [this] { return AccountPageNext(); });
    SetNextCheck(TaxPage, [this] { return TaxPageNext(); });
    SetFinishStep([this] { return FinishWrite(); });
    UpdateRouteMap();

    // The lookups by field name work only after the pages are built; for a field not registered
    // yet the hash would return a null pointer.
    connect(d->edits.value(QStringLiteral("M_CODE")), &TDBEdit::Exited, this, &TWizardMyFirmForm::CodeExit);
    directories::ExplainBankLookup(d->edits.value(QStringLiteral("MFB_MFO")), d->edits.value(QStringLiteral("MFB_BANK")));
    connect(d->edits.value(QStringLiteral("MFB_MFO")), &TDBEdit::Exited, this, &TWizardMyFirmForm::MfoExit);
    connect(d->edits.value(QStringLiteral("MFB_ACCOUNT")), &TDBEdit::Exited, this, &TWizardMyFirmForm::AccountExit);
    connect(bankButton, &QToolButton::clicked, this, &TWizardMyFirmForm::SelectBank);
    // Qt sends activated only for a choice by the user, so resetting the list in Start does not
    // touch the tax fields.
    connect(d->quick, &QComboBox::activated, this, &TWizardMyFirmForm::TaxTemplateChange);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The percentage is looked up once the focus leaves the rate combo, not with each change
        // inside it.
        if (old == d->vatRate && now != d->vatRate) VatRateExit();
    });
}

TWizardMyFirmForm::~TWizardMyFirmForm()
{
    // Hiding the dialog as it goes moves the focus: the session and controls are gone by
    // then, so nothing of the application may call back into this form.
    disconnect(qApp, nullptr, this, nullptr);
}

// The index is the place of the query in Start's SQL list: 0 is the firm and 2 its accounts.
// Reordering that list would make these two return the wrong dataset.
data::MemDataSet* TWizardMyFirmForm::Record() const { return d->session->ClientDataSet(0); }
data::MemDataSet* TWizardMyFirmForm::Account() const { return d->session->ClientDataSet(2); }

// Prepares a fresh firm and account row and goes to the first page. The order matters: the
// datasets are opened first, then the controls are bound, then the defaults are set, because the
// defaults use the tax list loaded on the way.
void TWizardMyFirmForm::Start(db::Query* listDataSet, const core::SettingsList& settings)
{
    d->listDataSet = listDataSet;
    d->settings = settings;
    d->quick->clear();
    for (const wmfQuickSetting& q : kWmfQuickSettings) d->quick->addItem(QString::fromUtf8(q.name), QString::fromLatin1(q.rate));
    // No entry is preselected, so the combo does not suggest that a quick setting has been
    // applied.
    d->quick->setCurrentIndex(-1);
    const QStringList key{QStringLiteral("M_KEY_ID")};
    // One query per slot: firm, employees, accounts, templates. The parameter names and their
    // values follow as two sets in the same order, so each slot needs its entry in all three.
    d->session->OpenTables(
        D1->Database(), D1->ReadTransaction(),
        TClientDS::MakeSqlList(
            QString::fromLatin1(kWmfWizardFirmSql),
            QStringLiteral("SELECT * FROM MY_FIRM_CONTACT WHERE MFC_MF_ID=:M_KEY_ID ORDER BY MFC_CONTACT COLLATE WIN1251_UA, MFC_KEY_ID"),
            QStringLiteral("SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, MFB_KEY_ID"),
            QStringLiteral("SELECT SH.* FROM SHABLON SH  WHERE (SH.SH_KEY_ID=:SH_KEY_ID) OR  ((SH.SH_MF_ID=:M_KEY_ID) OR "
                           "(SH.SH_PERIOD_ID=:PD_KEY_ID)) AND ((SH.SH_IS_DELETED=:SH_IS_DELETED) or (:FILTER_FSH_IS_DELETED = "
                           "-1))  AND ((SH.SH_KIND=:SH_KIND) or (:FILTER_FSH_KIND = -1))  AND (SH.SH_IS_DEF=:SH_IS_DEF)  ORDER "
                           "BY SH_NAME COLLATE WIN1251_UA, SH_KEY_ID")),
        TClientDS::MakeRows4(key, key, key,
                             {QStringLiteral("M_KEY_ID"), QStringLiteral("SH_IS_DEF"), QStringLiteral("FILTER_FSH_IS_DELETED"),
                              QStringLiteral("FILTER_FSH_KIND")}),
        TClientDS::MakeRows4({QStringLiteral("0")}, {QStringLiteral("0")}, {QStringLiteral("0")},
                             {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("-1")}));
    // Created on the first Start and kept; the rows are read again each time.
    if (!d->tax) d->tax = D1->CreateQuery(this, QStringLiteral("TaxDS"));
    D1->OpenQuerySql(*d->tax, QStringLiteral("SELECT * FROM TAX ORDER BY TX_SNAME COLLATE WIN1251_UA, TX_KEY_ID"), true, {}, {}, 0, QString(),
                     {}, {});
    // The combo shows the tax name but stores the rate code, the same code VatRateExit searches
    // for.
    d->vatRate->LoadList(*d->tax, QStringLiteral("TX_CODE_RATE_ID"), QStringLiteral("TX_SNAME"));

    data::MemDataSet* r = Record();
    data::MemDataSet* a = Account();
    // The MFB_ prefix alone decides the dataset: such fields go to the account row, the others to
    // the firm row. A new account field has to carry it.
    for (TDBEdit* e : std::as_const(d->edits))
        e->SetDataSource(e->DataField().startsWith(QLatin1String("MFB_")) ? a : r);
    d->accountCurrency->SetDataSource(a);
    d->vatRate->SetDataSource(r);
    d->goodsCurrency->SetDataSource(r);

    r->append();
    // Fills a field only if it is still null, so a value the appended row already has is not
    // replaced.
    const auto setDefault = [r](const char* field, const QVariant& value) {
        const QString name = QString::fromLatin1(field);
        if (r->isNull(name)) r->setValue(name, value);
    };
    setDefault("M_IS_DELETED", 0);
    setDefault("M_TOVAR_CURRENCY", kWmfCurrencies.first());
    setDefault("M_VAT_RATE", QStringLiteral("+"));
    setDefault("M_VAT_VAL", 20);
    setDefault("M_NR_VAL", 0);
    // Replaces the 20 set above by the percentage the TAX table gives for "+". If the table has no
    // value for that code, 20 stays.
    VatRateExit();
    // Worked out only now because it depends on the final VAT and M_NR_VAL figures; the template
    // folder below is built from the same code.
    const QString code = TD1::TemplateSetCode(r->asFloat(QStringLiteral("M_VAT_VAL")), r->asFloat(QStringLiteral("M_NR_VAL")));
    setDefault("M_SHABLON_DEF_NAME", code);
    setDefault("M_LOCKED", 0);
    setDefault("M_SKLAD_CONTROL", 0);
    setDefault("M_SKLADALL_CONTROL", -1);
    setDefault("M_DOC_DIR", ownfirms::DefaultDocFolder());
    setDefault("M_SAVE_DOC", 0);
    setDefault("M_TPL_DIR", ownfirms::DefaultTemplateFolder(code));
    r->post();
    // The account row is posted at once, as the firm row was, so both start in browse state.
    a->append();
    a->setValue(QStringLiteral("MFB_CURRENCY"), kWmfCurrencies.first());
    a->post();
    m_reason->hide();
    // Takes the wizard back to its first page now that the new rows are bound.
    restart();
    UpdateRouteMap();
}

// Controls and fields are matched by position, and so are the optional flags saying which of them
// are required. The message line is that of the current page, so only the page on screen may be
// checked.
bool TWizardMyFirmForm::CheckPage(const QList<QWidget*>& controls, const QStringList& fields, data::MemDataSet* dataSet,
                                  const QList<bool>& checks)
{
    // What the focused field holds counts before the check.
    for (QWidget* c : controls)
        if (auto* e = qobject_cast<TDBEdit*>(c)) e->UpdateRecord();
    // The check reads the dataset, so a row still being edited is posted first.
    if (dataSet->state() != data::MemDataSet::State::Browse) dataSet->post();
    // The page's own line names the field; it goes when the page passes.
    return TD1::CheckRequiredFields(*dataSet, controls, fields, checks, d->missing.value(currentId()));
}

// Tells whether the focus has just gone to one of the wizard's own buttons, which lets the exit
// handlers hold back their questions.
bool TWizardMyFirmForm::LeavingByButton() const
{
    QWidget* now = QApplication::focusWidget();
    // With no focused widget, for example when another program is in front, the answer is false,
    // as for any ordinary move.
    if (!now) return false;
    for (const WizardButton which : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton, QWizard::CancelButton})
        if (now == button(which)) return true;
    return false;
}

bool TWizardMyFirmForm::NamePageNext()
{
    return CheckPage({d->edits.value(QStringLiteral("M_SNAME")), d->edits.value(QStringLiteral("M_LNAME")),
                      d->edits.value(QStringLiteral("M_TEL")), d->edits.value(QStringLiteral("M_ADDRESS"))},
                     {QStringLiteral("M_SNAME"), QStringLiteral("M_LNAME"), QStringLiteral("M_TEL"), QStringLiteral("M_ADDRESS")},
                     Record());
}

bool TWizardMyFirmForm::CodePageNext()
{
    // The tests run from left to right and stop at the first failure: missing fields, then the
    // form of the code, then the question about its validity. The user gets one complaint at a
    // time.
    return CheckPage({d->edits.value(QStringLiteral("M_CODE")), d->edits.value(QStringLiteral("M_NALOG")),
                      d->edits.value(QStringLiteral("M_SVID_NO"))},
                     {QStringLiteral("M_CODE"), QStringLiteral("M_NALOG"), QStringLiteral("M_SVID_NO")}, Record()) &&
           CheckFirmCodeForm(Record()->asString(QStringLiteral("M_CODE")), d->edits.value(QStringLiteral("M_CODE"))) &&
           CodeQuestion();
}

bool TWizardMyFirmForm::ContactPageNext()
{
    return CheckPage({d->edits.value(QStringLiteral("M_DIR")), d->edits.value(QStringLiteral("M_BUCH")),
                      d->edits.value(QStringLiteral("M_KASIR"))},
                     {QStringLiteral("M_DIR"), QStringLiteral("M_BUCH"), QStringLiteral("M_KASIR")}, Record());
}

bool TWizardMyFirmForm::AccountPageNext()
{
    // The account is questioned only when its fields are complete, since the question needs both
    // the MFO and the number.
    return CheckPage({d->edits.value(QStringLiteral("MFB_SNAME")), d->edits.value(QStringLiteral("MFB_MFO")),
                      d->edits.value(QStringLiteral("MFB_BANK")), d->edits.value(QStringLiteral("MFB_ACCOUNT")),
                      d->accountCurrency},
                     {QStringLiteral("MFB_SNAME"), QStringLiteral("MFB_MFO"), QStringLiteral("MFB_BANK"),
                      QStringLiteral("MFB_ACCOUNT"), QStringLiteral("MFB_CURRENCY")},
                     Account()) &&
           AccountQuestion();
}

bool TWizardMyFirmForm::TaxPageNext()
{
    data::MemDataSet* r = Record();
    // M_NR_VAL is not among the controls passed to CheckPage and would not be flushed there, so
    // both figures are written to the row here.
    for (const QString& f : {QStringLiteral("M_VAT_VAL"), QStringLiteral("M_NR_VAL")}) d->edits.value(f)->UpdateRecord();
    if (r->state() != data::MemDataSet::State::Browse) r->post();
    // The percentage is required only for the rate code "+". For "-" the third flag below is false
    // and an empty M_VAT_VAL passes.
    const bool withVat = r->asString(QStringLiteral("M_VAT_RATE")) == QLatin1String("+");
    return CheckPage({d->vatRate, d->goodsCurrency, d->edits.value(QStringLiteral("M_VAT_VAL"))},
                     {QStringLiteral("M_VAT_RATE"), QStringLiteral("M_TOVAR_CURRENCY"), QStringLiteral("M_VAT_VAL")}, r,
                     {true, true, withVat});
}

// Leaving a field by a button of the wizard asks nothing there: a question in the middle
// of the button's click would swallow the click. Next asks it in its check, so that "Ні"
// goes on to the next page at once; Back and Cancel go without it.
void TWizardMyFirmForm::CodeExit()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty() || LeavingByButton()) return;
    if (!CheckFirmCodeForm(r->asString(QStringLiteral("M_CODE")), d->edits.value(QStringLiteral("M_CODE")))) return;
    // The result is not needed here: a "Yes" has already put the focus back on the code.
    CodeQuestion();
}

// True lets the user go on: with no row, with the check switched off in the settings, with a valid
// code, or with the very code already confirmed.
bool TWizardMyFirmForm::CodeQuestion()
{
    data::MemDataSet* r = Record();
    if (!r || r->isEmpty()) return true;
    if (d->settings.value(QStringLiteral("Настройки: перевірка коду")) == QLatin1String("0")) return true;
    const QString code = r->asString(QStringLiteral("M_CODE"));
    if (core::CheckEdrpouCode(code) || code == d->codeKept) return true;
    if (core::messageDlg(QStringLiteral("Ви ввели невірний код підприємства! Певернутись для виправлення?\n\r  "),
                         core::MsgKind::Warning, core::mbYesNo) == core::mrYes) {
        TD1::FocusControl(d->edits.value(QStringLiteral("M_CODE")));
        return false;
    }
    // The exact text is remembered. After "Ні" at the field, Next does not ask again about the
    // same code, but a different wrong code raises the question anew.
    d->codeKept = code;
    return true;
}

// Same rule as in the account editor: a lookup that yields no name clears both MFO and bank. The
// row is posted here as well, because no outer editor does that for the wizard.
void TWizardMyFirmForm::MfoExit()
{
    data::MemDataSet* a = Account();
    if (!a || a->isEmpty()) return;
    QString name;
    // A user who may not read the bank directory keeps the code as typed and names the bank.
    if (!TD2::CheckBankMfo(a->asString(QStringLiteral("MFB_MFO")), name)) return;
    EditRow(*a);
    a->setValue(QStringLiteral("MFB_BANK"), name);
    if (name.isEmpty()) a->setValue(QStringLiteral("MFB_MFO"), QVariant());
    a->post();
}

void TWizardMyFirmForm::AccountExit()
{
    if (!LeavingByButton()) AccountQuestion();
}

bool TWizardMyFirmForm::AccountQuestion()
{
    data::MemDataSet* a = Account();
    // Without an account row there is nothing to question, so Next is not held up.
    if (!a || a->isEmpty()) return true;
    // Checked as the account editors check it: refused where the settings forbid a wrong
    // account, else a question whose Yes leads back.
    return directories::AccountAccepted(a->asString(QStringLiteral("MFB_MFO")), a->asString(QStringLiteral("MFB_ACCOUNT")),
                                        d->settings, d->edits.value(QStringLiteral("MFB_ACCOUNT")), &d->accountKept);
}

// Lets the user pick a bank and writes its name and MFO together. The bank of the MFO already
// entered is looked up first so the picker can start from it; 0 stands for none.
void TWizardMyFirmForm::SelectBank()
{
    data::MemDataSet* a = Account();
    if (!a || !D2) return;
    const QString mfo = a->isEmpty() ? QString() : a->asString(QStringLiteral("MFB_MFO"));
    // The picker says why to whoever may not open the banks; their codes are not looked up.
    const int current = mfo.isEmpty() || !TD2::MayLookUpBanks()
                            ? 0
                            : D1->SelectValue(QStringLiteral("SELECT B_KEY_ID FROM BANKS WHERE B_MFO=:M"),
                                              {QStringLiteral("M")}, {mfo}, QStringLiteral("B_KEY_ID"), QMetaType::Int)
                                  .toInt();
    const int chosen = D2->SelectBank(current, d->settings);
    // No bank was chosen: the row keeps what it had.
    if (chosen <= 0) return;
    QString name;
    TD2::BankName(chosen, name);
    EditRow(*a);
    a->setValue(QStringLiteral("MFB_BANK"), name);
    a->setValue(QStringLiteral("MFB_MFO"), TD2::BankMfo(chosen));
    a->post();
}

// Applies a quick setting by writing the rate code and resetting M_NR_VAL to 0; VatRateExit then
// fills in the matching percentage.
void TWizardMyFirmForm::TaxTemplateChange(int index)
{
    // Index -1 means nothing is selected. The upper bound keeps the array access valid if the list
    // ever held more entries than the table.
    if (index < 0 || index >= int(std::size(kWmfQuickSettings))) return;
    data::MemDataSet* r = Record();
    EditRow(*r);
    r->setValue(QStringLiteral("M_VAT_RATE"), QString::fromLatin1(kWmfQuickSettings[index].rate));
    r->setValue(QStringLiteral("M_NR_VAL"), 0);
    VatRateExit();
    if (r->state() != data::MemDataSet::State::Browse) r->post();
}

// Puts the TAX table's percentage for the row's rate code into M_VAT_VAL. It leaves the row in
// edit, so the caller or the next page check has to post it.
void TWizardMyFirmForm::VatRateExit()
{
    data::MemDataSet* r = Record();
    if (!r || !d->tax || !d->tax->isOpen()) return;
    const QVariant value = d->tax->lookup({QStringLiteral("TX_CODE_RATE_ID")}, {r->asString(QStringLiteral("M_VAT_RATE"))},
                                          QStringLiteral("TX_VALUE"));
    // No tax row fits the code or it has no value: the percentage already in the row stays.
    if (value.isNull()) return;
    EditRow(*r);
    r->setValue(QStringLiteral("M_VAT_VAL"), value.toDouble());
}

// Writes the new firm through a hidden firm editor and returns whether that worked. The wizard's
// own rows are only read for the copy, so after a failure the user can go back, correct them and
// finish again.
bool TWizardMyFirmForm::FinishWrite()
{
    data::MemDataSet* r = Record();
    data::MemDataSet* a = Account();
    for (TDBEdit* e : std::as_const(d->edits)) e->UpdateRecord();
    if (r->state() != data::MemDataSet::State::Browse) r->post();
    if (a->state() != data::MemDataSet::State::Browse) a->post();
    m_reason->hide();

    EditRow(*r);
    // Worked out again because the VAT figures may have changed since Start; the code set there
    // belonged to the defaults.
    const QString code = TD1::TemplateSetCode(r->asFloat(QStringLiteral("M_VAT_VAL")), r->asFloat(QStringLiteral("M_NR_VAL")));
    r->setValue(QStringLiteral("M_SHABLON_DEF_NAME"), code);
    r->post();

    const int period = d->settings.intValue(QStringLiteral("PD_KEY_ID"), 0);
    bool written = false;
    QString reason;
    {
        // A fresh editor for every try: what a failed try left in it counts for nothing.
        TMyFirmForm form(this);
        // The wizard reports the outcome itself, so the editor runs unattended and its error is
        // fetched through LastError.
        form.SetUnattended(true);
        form.OpenMyFirm(d->listDataSet, 0, d->settings);
        form.InitMyFirm(true, period);
        data::MemDataSet* firm = form.Record();
        EditRow(*firm);
        // Comes after InitMyFirm so that the wizard's answers replace the editor's defaults. Only
        // the period is not copied: it comes from the settings.
        TD1::CopyRecordFields(*r, *firm, {QStringLiteral("M_PERIOD_ID")}, {period});
        firm->post();
        // Needs the code worked out above, which selects the default template set for these tax
        // figures.
        form.LoadDefaultTemplates(code);
        data::MemDataSet* accounts = form.Accounts();
        accounts->append();
        // The page asks for the firm's main account, so MFB_MAIN_BANK is set to -1 here and not
        // taken from the wizard's row.
        TD1::CopyRecordFields(*a, *accounts, {QStringLiteral("MFB_MAIN_BANK")}, {-1});
        accounts->post();
        data::MemDataSet* employees = form.Employees();
        // Turns the three names of the firm row into employee rows. The types must stay 1, 2 and 3
        // in this order: CopyResponsibleNames maps them back to M_DIR, M_BUCH and M_KASIR.
        const struct {
            const char* from;
            const char* position;
            int type;
        } people[] = {{"M_DIR", "Директор", 1}, {"M_BUCH", "Бухгалтер", 2}, {"M_KASIR", "Касир", 3}};
        for (const auto& p : people) {
            employees->append();
            employees->setValue(QStringLiteral("MFC_CONTACT"), r->value(QString::fromLatin1(p.from)));
            employees->setValue(QStringLiteral("MFC_POSITION"), QString::fromUtf8(p.position));
            employees->setValue(QStringLiteral("MFC_POSITION_TYPE"), p.type);
            employees->post();
        }
        written = form.SaveMyFirm();
        // Key and error text are taken while the editor still exists; it is destroyed at the end
        // of this block.
        if (written) m_writtenKey = form.Key();
        else reason = form.LastError();
    }
    if (written) return true;
    // The firm is not there: the wizard stays, and says why.
    core::SetWrappedText(m_reason, QStringLiteral("Нашу фірму не записано. ") + reason);
    m_reason->show();
    return false;
}

namespace directories {

// Runs the wizard over the active modal window, or over the main window when there is none. True
// needs both an accepted dialog and a positive key from the write, so a cancelled run returns
// false.
bool RunOwnFirmWizard(db::Query* listDataSet, const core::SettingsList& settings)
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent) parent = VEDMainForm;
    TWizardMyFirmForm wizard(parent);
    wizard.Start(listDataSet, settings);
    return core::execModal(wizard) == QDialog::Accepted && wizard.WrittenKey() > 0;
}

} // namespace directories
