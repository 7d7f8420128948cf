/*
 * Turns a filter choice, a date interval and an own account into a comma-separated list of order
 * keys, then prints or exports that list and flags it. PDraftBatch does the database side and
 * holds the filter; TPrintExportForm copies its controls into it and keeps the result in m_keys,
 * which the count, the buttons and both output paths read. OpenBatch must run first: it creates
 * the batch and, at its end, sets m_ready, without which Select does nothing. From then on a
 * filter change leads to Select, which refills the accounts and then the keys. The filter values
 * are written to the profile once, on closing or destruction.
 */
#include "documents/purchase/pdraft/PrintExportForm.h"

#include "core/data/TableDict.h"
#include "core/session/Messages.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/DBMemIniFile.h"
#include "core/settings/SettingsList.h"
#include "core/startup/Progress.h"
#include "documents/purchase/pdraft/PDraftRules.h"
#include "platform/Error.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace purchase {

PDraftBatch::PDraftBatch(bool print, int myFirm) : m_print(print), m_myFirm(myFirm)
{
    // Both ends start at today, so the interval is a single day until a date or a preset changes
    // it.
    date1 = date2 = QDate::currentDate();
}

// Runs a key query and joins its P_KEY_ID values, for example rows 12, 15 and 20 give "12,15,20".
// The result goes straight into IN (...) lists, so an empty result becomes "0": the SQL stays well
// formed, and callers test for "0" and not for an empty string.
QString PDraftBatch::SelectKeys(const QString& sql, int account, bool withAccount) const
{
    auto q = D1->NewQuery();
    q->setSql(sql);
    // Set without asking hasParam, unlike the others, so withAccount must agree with the last
    // argument given to BatchSql.
    if (withAccount) q->setParam(QStringLiteral("P_MF_ACC_ID"), account);
    // The SQL text differs with the choice, so these parameters are set just where the text has
    // them.
    if (q->hasParam(QStringLiteral("P_MF_ID"))) q->setParam(QStringLiteral("P_MF_ID"), m_myFirm);
    if (q->hasParam(QStringLiteral("P_DDATE1"))) q->setParam(QStringLiteral("P_DDATE1"), QDateTime(date1, QTime(0, 0)));
    // The upper end is the last second of the day: with both dates on 5 March the interval runs
    // from 00:00:00 to 23:59:59, and an order stamped 14:30 that day still falls inside it.
    if (q->hasParam(QStringLiteral("P_DDATE2")))
        q->setParam(QStringLiteral("P_DDATE2"), QDateTime(date2, QTime(23, 59, 59)));
    q->open();
    QStringList keys;
    const int field = q->fieldIndex(QStringLiteral("P_KEY_ID"));
    for (; !q->eof(); q->next()) keys << QString::number(q->field(field).asInteger());
    return keys.isEmpty() ? QStringLiteral("0") : keys.join(QLatin1Char(','));
}

// Works in two steps: the candidate keys over all accounts, then the accounts those orders stand
// on. The ORDER BY matters to the form, because FillAccounts falls back to the first account of
// this list.
QList<int> PDraftBatch::Accounts() const
{
    const QString keys = SelectKeys(pdraft::BatchSql(m_print, choice, selectedKeys, false), 0, false);
    auto q = D1->NewQuery();
    q->setSql(QStringLiteral(" SELECT * FROM MY_FIRM_BANK WHERE MFB_KEY_ID IN ( select P_MF_ACC_ID from PDRAFT where "
                             "P_KEY_ID in (") +
              keys + QStringLiteral(")) ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, MFB_KEY_ID"));
    q->open();
    // With keys "0" the first query normally finds no account, and the same query object is reused
    // for the accounts of the own firm.
    if (q->isEmpty()) {
        q->setSql(QStringLiteral("SELECT * FROM MY_FIRM_BANK WHERE MFB_MF_ID=:M_KEY_ID ORDER BY MFB_MAIN_BANK,MFB_SNAME COLLATE WIN1251_UA, "
                                 "MFB_KEY_ID"));
        q->setParam(QStringLiteral("M_KEY_ID"), m_myFirm);
        q->open();
    }
    QList<int> out;
    for (; !q->eof(); q->next()) out << q->field(QStringLiteral("MFB_KEY_ID")).asInteger();
    return out;
}

QString PDraftBatch::Keys(int account) const
{
    return SelectKeys(pdraft::BatchSql(m_print, choice, selectedKeys, true), account, true);
}

bool PDraftBatch::Flag(const QString& keys) const
{
    // An empty batch counts as success and writes nothing, so a caller can read false as a failed
    // write.
    if (keys.isEmpty() || keys == QLatin1String("0")) return true;
    // Printing and exporting have separate flags, so an order flagged by one is left untouched in
    // the other's column.
    const QString column = m_print ? QStringLiteral("P_IS_PRINTED") : QStringLiteral("P_IS_EXPORTED");
    return D1->ExecSqlParams(QStringLiteral("UPDATE PDRAFT SET ") + column + QStringLiteral("=-1 WHERE P_KEY_ID IN (") +
                                 keys + QLatin1Char(')'),
                             {}, {}, true);
}

// Builds the controls and their connections only. There is no batch yet, so the handlers that can
// fire before OpenBatch have to tolerate that, through m_ready or a test of m_batch.
TPrintExportForm::TPrintExportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintExportForm"));
    auto* top = new QVBoxLayout(this);
    auto* choiceBox = new QGroupBox(this);
    choiceBox->setObjectName(QStringLiteral("FilterGB"));
    auto* grid = new QGridLayout(choiceBox);
    const char* choices[] = {"всі недруковані", "вибрані", "за період"};
    for (int i = 0; i < 3; ++i) {
        FilterRG[i] = new QRadioButton(QString::fromUtf8(choices[i]), choiceBox);
        FilterRG[i]->setObjectName(QStringLiteral("FilterRG%1").arg(i));
        grid->addWidget(FilterRG[i], 0, i);
        // Switching emits toggled twice, off for the old button and on for the new one; reacting
        // to "on" alone runs the selection once.
        connect(FilterRG[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) ApplyChoice();
        });
    }
    grid->addWidget(new QLabel(QStringLiteral("Інтервал"), choiceBox), 1, 0);
    CBPDraftSelectPeriod = new QComboBox(choiceBox);
    CBPDraftSelectPeriod->setObjectName(QStringLiteral("CBPDraftSelectPeriod"));
    CBPDraftSelectPeriod->addItems({QStringLiteral("Сьогодні"), QStringLiteral("Вчора і сьогодні"),
                                    QStringLiteral("З початку тижня"), QStringLiteral("З початку місяця"),
                                    QStringLiteral("З початку року"), QStringLiteral("Всі")});
    // Adding items to an empty combo box selects the first one; -1 undoes that, so no preset is
    // shown as chosen.
    CBPDraftSelectPeriod->setCurrentIndex(-1);
    grid->addWidget(CBPDraftSelectPeriod, 1, 1, 1, 2);
    auto* l1 = new QLabel(QStringLiteral("П&очаток"), choiceBox);
    auto* l2 = new QLabel(QStringLiteral("Кін&ець"), choiceBox);
    EditPDraftDate1 = new QDateEdit(choiceBox);
    EditPDraftDate2 = new QDateEdit(choiceBox);
    EditPDraftDate1->setObjectName(QStringLiteral("EditPDraftDate1"));
    EditPDraftDate2->setObjectName(QStringLiteral("EditPDraftDate2"));
    for (QDateEdit* e : {EditPDraftDate1, EditPDraftDate2}) {
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        e->setDate(QDate::currentDate());
        connect(e, &QDateEdit::dateChanged, this, [this] {
            // Holds back the handler while code sets the dates itself, and before OpenBatch, when
            // m_batch is still null. Code that sets dates in that state must copy them to the
            // batch on its own.
            if (!m_ready) return;
            m_batch->date1 = EditPDraftDate1->date();
            m_batch->date2 = EditPDraftDate2->date();
            Select();
        });
        // A date finished by hand no longer matches a preset, so the preset is cleared. setDate
        // does not emit editingFinished, so the dates set by ApplyPreset leave the preset shown.
        connect(e, &QDateEdit::editingFinished, this, [this] { CBPDraftSelectPeriod->setCurrentIndex(-1); });
    }
    l1->setBuddy(EditPDraftDate1);
    l2->setBuddy(EditPDraftDate2);
    grid->addWidget(l1, 2, 0);
    grid->addWidget(EditPDraftDate1, 2, 1);
    grid->addWidget(l2, 3, 0);
    grid->addWidget(EditPDraftDate2, 3, 1);
    // activated fires on a user's choice and not on setCurrentIndex, which is why OpenBatch calls
    // ApplyPreset itself after restoring the index.
    connect(CBPDraftSelectPeriod, &QComboBox::activated, this, [this](int index) { ApplyPreset(index); });
    top->addWidget(choiceBox);

    auto* accRow = new QHBoxLayout;
    accRow->addWidget(new QLabel(QStringLiteral("Р/р"), this));
    PDraftMyFirmAccFilterCB = new QComboBox(this);
    PDraftMyFirmAccFilterCB->setObjectName(QStringLiteral("PDraftMyFirmAccFilterCB"));
    accRow->addWidget(PDraftMyFirmAccFilterCB, 1);
    // Select refills this very combo box; with activated the refill does not call Select again,
    // which currentIndexChanged would do.
    connect(PDraftMyFirmAccFilterCB, &QComboBox::activated, this, [this] { Select(); });
    top->addLayout(accRow);

    auto* printPanel = new QWidget(this);
    printPanel->setObjectName(QStringLiteral("PrintPanel"));
    auto* printRow = new QHBoxLayout(printPanel);
    printRow->setContentsMargins(0, 0, 0, 0);
    printRow->addWidget(new QLabel(QStringLiteral("Шаблон"), printPanel));
    ShablonDBLookupComboBox = new QComboBox(printPanel);
    ShablonDBLookupComboBox->setObjectName(QStringLiteral("ShablonDBLookupComboBox"));
    printRow->addWidget(ShablonDBLookupComboBox, 1);
    PrintBtn = new QPushButton(QStringLiteral("Др&ук"), printPanel);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    printRow->addWidget(PrintBtn);
    top->addWidget(printPanel);

    auto* bottom = new QHBoxLayout;
    CountLabel = new QLabel(QStringLiteral("Підготовлено: 0"), this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    bottom->addWidget(CountLabel, 1);
    ExportBtn = new QPushButton(QStringLiteral("Е&кспорт"), this);
    ExportBtn->setObjectName(QStringLiteral("ExportBtn"));
    bottom->addWidget(ExportBtn);
    CloseBtn = new QPushButton(QStringLiteral("Вих&ід"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    bottom->addWidget(CloseBtn);
    top->addLayout(bottom);
    // In a dialog, auto-default buttons react to Enter; switched off, Enter in a date field
    // neither prints, exports nor closes.
    for (QPushButton* b : {PrintBtn, ExportBtn, CloseBtn}) b->setAutoDefault(false);
    connect(PrintBtn, &QPushButton::clicked, this, &TPrintExportForm::PrintBtnClick);
    connect(ExportBtn, &QPushButton::clicked, this, &TPrintExportForm::ExportBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(Accepted); });
}

// Covers a form destroyed without passing through done(). The controls still exist here, since the
// child widgets go later, in the base destructor.
TPrintExportForm::~TPrintExportForm() { SaveValues(); }

// One profile section for each own firm: M_KEY_ID 7 gives "Друк ПД-7". Print and export share it,
// so the dates and account saved by one come back in the other.
QString TPrintExportForm::Section() const
{
    return QStringLiteral("Друк ПД-") + (m_settings ? m_settings->value(QStringLiteral("M_KEY_ID")) : QString());
}

int TPrintExportForm::BatchCount() const
{
    // "0" has to be tested first, because splitting it would count one order; "12,15,20" splits
    // into 3.
    return m_keys == QLatin1String("0") ? 0 : m_keys.split(QLatin1Char(',')).size();
}

// Prepares the form for one run, in an order that matters: the settings come before Section(), the
// batch before anything that copies dates into it, and m_ready last, so that restoring the saved
// values starts no query. listDataSet is kept as a plain pointer and is not owned, so it must
// outlive the form's use of it.
void TPrintExportForm::OpenBatch(db::Query* listDataSet, const QString& sortFields, int currentTemplate,
                                 const QString& selectedKeys, const core::SettingsList& settings, bool print)
{
    m_settings = std::make_unique<core::SettingsList>(settings);
    m_list = listDataSet;
    m_sort = sortFields;
    m_print = print;
    const int myFirm = settings.value(QStringLiteral("M_KEY_ID")).toInt();
    m_batch = std::make_unique<PDraftBatch>(print, myFirm);
    m_batch->selectedKeys = selectedKeys;
    // The print templates of the own firm or its period, of the order's kind.
    {
        auto q = D1->NewQuery();
        const int period = D1->LookupField(QStringLiteral("MY_FIRM"), {QStringLiteral("M_KEY_ID")}, {myFirm},
                                           QStringLiteral("M_PERIOD_ID"), false)
                               .toInt();
        D1->OpenTemplatesOfKind(*q, period, myFirm, core::TableCaption(QStringLiteral("PDRAFT")));
        for (q->first(); !q->eof(); q->next())
            ShablonDBLookupComboBox->addItem(q->field(QStringLiteral("SH_NAME")).asString(),
                                             q->field(QStringLiteral("SH_KEY_ID")).asInteger());
        // When the current template is not among those offered, the combo box stays on its first
        // item.
        const int at = ShablonDBLookupComboBox->findData(currentTemplate);
        if (at >= 0) ShablonDBLookupComboBox->setCurrentIndex(at);
    }
    setWindowTitle(print ? QStringLiteral("Друк доручень") : QStringLiteral("Експорт доручень"));
    FilterRG[0]->setText(QStringLiteral("всі"));
    findChild<QGroupBox*>(QStringLiteral("FilterGB"))
        ->setTitle(print ? QStringLiteral("Фільтр недрукованих доручень") : QStringLiteral("Фільтр неекспортованих доручень"));
    ExportBtn->setVisible(!print);
    findChild<QWidget*>(QStringLiteral("PrintPanel"))->setVisible(print);
    // Export hands the orders to the document exporter of the exchange subsystem.
    if (!TD1::HasDocumentExporter()) ExportBtn->setToolTip(QStringLiteral("Експорт документів ще не підключений"));
    resize(415, 180);
    if (TDBMemIniFile* ini = D1->ProfileIni()) {
        const QDate d1 = QDate::fromString(ini->ReadString(Section(), QStringLiteral("ПД: дата 1"), QString()),
                                           QStringLiteral("dd.MM.yyyy"));
        const QDate d2 = QDate::fromString(ini->ReadString(Section(), QStringLiteral("ПД: дата 2"), QString()),
                                           QStringLiteral("dd.MM.yyyy"));
        // A missing or unreadable date gives an invalid QDate and leaves today's date in the
        // control. dateChanged is still ignored here, hence the two explicit copies into the batch
        // below.
        if (d1.isValid()) EditPDraftDate1->setDate(d1);
        if (d2.isValid()) EditPDraftDate2->setDate(d2);
        m_batch->date1 = EditPDraftDate1->date();
        m_batch->date2 = EditPDraftDate2->date();
        const int preset = ini->ReadInteger(Section(), QStringLiteral("ПД: період"), -1);
        // A saved preset wins over the saved dates, since ApplyPreset works out the interval
        // again. The range test drops -1, meaning no preset, and an index the list does not have.
        if (preset >= 0 && preset < CBPDraftSelectPeriod->count()) {
            CBPDraftSelectPeriod->setCurrentIndex(preset);
            ApplyPreset(preset);
        }
        // The account list is still empty at this point, so the saved key is parked on the combo
        // box until FillAccounts can look it up.
        PDraftMyFirmAccFilterCB->setProperty("saved", ini->ReadInteger(Section(), QStringLiteral("ПД: Рахунок НФ"), 0));
    }
    // A comma means at least two keys: "12,15" opens on the selected orders, while "12" alone
    // opens on all.
    m_batch->choice = selectedKeys.contains(QLatin1Char(',')) ? 1 : 0;
    m_ready = true;
    FilterRG[m_batch->choice]->setChecked(true);
    // setChecked emits nothing when the button is already checked; the direct call makes sure that
    // the date controls and the selection are brought up to date.
    ApplyChoice();
}

void TPrintExportForm::ApplyChoice()
{
    if (!m_batch) return;
    // Reads the choice back from the buttons, so it works both from a toggle and from the direct
    // call in OpenBatch. With none checked the earlier choice stays.
    for (int i = 0; i < 3; ++i)
        if (FilterRG[i]->isChecked()) m_batch->choice = i;
    const bool period = m_batch->choice == 2;
    for (QWidget* w : {static_cast<QWidget*>(EditPDraftDate1), static_cast<QWidget*>(EditPDraftDate2),
                       static_cast<QWidget*>(CBPDraftSelectPeriod)})
        w->setEnabled(period);
    Select();
}

// Sets the interval from the preset's start date to today and selects once. If the text does not
// parse as a date, the first date stays as it was.
void TPrintExportForm::ApplyPreset(int index)
{
    if (index < 0) return;
    QString text;
    TD1::PresetDateText(index, text);
    const QDate start = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    // Two setDate calls would otherwise mean two selections, the first on a half-changed interval.
    // The old value is restored, not true, because OpenBatch calls this while the form is not
    // ready yet.
    const bool ready = m_ready;
    m_ready = false;
    EditPDraftDate2->setDate(QDate::currentDate());
    if (start.isValid()) EditPDraftDate1->setDate(start);
    m_ready = ready;
    if (m_batch) {
        m_batch->date1 = EditPDraftDate1->date();
        m_batch->date2 = EditPDraftDate2->date();
    }
    Select();
}

// Refills the account list and keeps the user's account where possible. With account 5 chosen, a
// new list of 3, 5 gives index 1, a list of 3, 8 falls back to index 0, and an empty list gives
// -1.
void TPrintExportForm::FillAccounts()
{
    // Must be read before clear(). It is 0 on the first fill, and then the key saved in the
    // profile is tried instead.
    const int chosen = PDraftMyFirmAccFilterCB->currentData().toInt();
    const QList<int> accounts = m_batch->Accounts();
    PDraftMyFirmAccFilterCB->clear();
    for (int key : accounts)
        PDraftMyFirmAccFilterCB->addItem(D1->LookupField(QStringLiteral("MY_FIRM_BANK"), {QStringLiteral("MFB_KEY_ID")},
                                                         {key}, QStringLiteral("MFB_SNAME"), false),
                                         key);
    int at = PDraftMyFirmAccFilterCB->findData(chosen);
    if (!chosen) at = PDraftMyFirmAccFilterCB->findData(PDraftMyFirmAccFilterCB->property("saved").toInt());
    PDraftMyFirmAccFilterCB->setCurrentIndex(at >= 0 ? at : (accounts.isEmpty() ? -1 : 0));
}

void TPrintExportForm::Select()
{
    if (!m_ready || !m_batch) return;
    try {
        // The accounts come first, because the keys are selected for the account that this refill
        // leaves current.
        FillAccounts();
        m_keys = m_batch->Keys(PDraftMyFirmAccFilterCB->currentData().toInt());
    } catch (const db::DbError& e) {
        core::messageDlg(QStringLiteral("Помилка при запиті на формування списку: ") + e.text(), core::MsgKind::Error,
                         core::mbOK);
        return;
    }
    CountLabel->setText(QStringLiteral("Підготовлено: ") + QString::number(BatchCount()));
    const bool any = BatchCount() > 0;
    const QString none = QStringLiteral("Жодне доручення не відповідає фільтру");
    PrintBtn->setEnabled(any);
    PrintBtn->setToolTip(any ? QString() : none);
    ExportBtn->setEnabled(any && TD1::HasDocumentExporter());
    if (TD1::HasDocumentExporter()) ExportBtn->setToolTip(any ? QString() : none);
}

void TPrintExportForm::PrintBtnClick()
{
    if (BatchCount() == 0) return;
    // A copy, because Select replaces m_keys after a successful print while the preview may still
    // be open; the orders flagged must be those this preview shows.
    const QString keys = m_keys;
    db::Query& rq = D1->RQ1();
    rq.close();
    // The batch comes out in the order the list shows.
    QStringList listFields;
    // Without a list no field names are passed, and BatchOrderBy has to work from m_sort alone.
    if (m_list)
        for (int i = 0; i < m_list->fieldCount(); ++i) listFields << m_list->fieldName(i);
    rq.setSql(pdraft::BatchReadSql(pdraft::BatchOrderBy(m_sort, listFields)).arg(keys));
    rq.open();
    auto shablon = D1->NewQuery();
    D1->OpenTemplates(*shablon, ShablonDBLookupComboBox->currentData().toInt());
    // An empty name covers both a template that was not found and one that gave no file; either
    // way the run stops before the report engine is touched.
    const QString file = shablon->isEmpty() ? QString() : TD1::ExtractTemplateFile(*shablon);
    if (file.isEmpty()) {
        core::messageDlg(QStringLiteral("Не вибрано шаблон для друку доручень."), core::MsgKind::Warning, core::mbOK);
        return;
    }
    report::Report& engine = D1->Report();
    try {
        engine.LoadFromFile(file);
        engine.Title = QStringLiteral("Платіжні доручення");
        engine.PrepareReport();
    } catch (const VedError& e) {
        // No preview and no flag when the template does not load or prepare.
        core::messageDlg(e.text(), core::MsgKind::Error, core::mbOK);
        return;
    }
    // The extracted template is a working copy, no longer needed once the report is prepared.
    QFile::remove(file);
    report::TfrPreviewForm preview(engine, this);
    preview.setWindowTitle(QStringLiteral("Попередній огляд друку платіжних доручень"));
    // The preview's own print, then the flag: only what was really printed is flagged.
    QObject::disconnect(preview.PrintAction, &QAction::triggered, nullptr, nullptr);
    // The preview is the context object, so the connection ends with it and the captured reference
    // cannot be used afterwards.
    connect(preview.PrintAction, &QAction::triggered, &preview, [this, &preview, keys] {
        bool printed = false;
        try {
            printed = preview.PrintReport();
        } catch (const VedError& e) {
            report::ShowReportError(e.text());
            return;
        }
        // A print that did not happen and a flag that was not written both stop here, so the list
        // is re-read only after a real change.
        if (!printed || !m_batch->Flag(keys)) return;
        if (m_list) D1->ReopenAndLocate(QStringLiteral("P_KEY_ID"), 0, true, m_list);
        Select();
    });
    core::execModal(preview);
}

void TPrintExportForm::ExportBtnClick()
{
    if (!m_batch || !D1 || BatchCount() <= 0) return;
    try {
        // 1. The profile of the batch's own account (every order of the batch is on it).
        const int account = PDraftMyFirmAccFilterCB->currentData().toInt();
        auto q = D1->NewQuery();
        q->setSql(QStringLiteral("SELECT MFB_EXP_CONF_ID FROM MY_FIRM_BANK WHERE MFB_KEY_ID=:K"));
        q->setParam(QStringLiteral("K"), account);
        q->open();
        // No account row and a profile of 0 are treated alike: the user is told to set one and
        // nothing is exported.
        const int profile = q->isEmpty() ? 0 : q->field(0).asInteger();
        q->close();
        if (profile == 0) {
            core::messageDlg(QStringLiteral("Для рахунку нашої фірми не задано профіль експорту.\r\nЗадайте його в "
                                            "рахунку нашої фірми"),
                             core::MsgKind::Warning, core::mbOK);
            return;
        }
        // 2. The exporter reports its own refusals and aborts: nothing is flagged then.
        const QString keys = m_keys.isEmpty() ? QStringLiteral("0") : m_keys;
        if (!TD1::RunDocumentExport(profile, keys, *m_settings)) return;
        // 3. Flagged, shown and told.
        if (!m_batch->Flag(keys)) return;
        if (m_list) D1->ReopenAndLocate(QStringLiteral("P_KEY_ID"), 0, true, m_list);
        core::ShowStartupStatus(QStringLiteral("УСПІШНО ЕКСПОРТОВАНО!"));
        core::messageDlg(QStringLiteral("Експорт виконаний успішно!"), core::MsgKind::Information, core::mbOK);
        Select();
    } catch (const AbortError&) {
    }
}

void TPrintExportForm::SaveValues()
{
    // Runs once, although both done() and the destructor call it. A form that was never opened has
    // no batch and saves nothing.
    if (m_saved || !m_batch || !D1) return;
    m_saved = true;
    if (TDBMemIniFile* ini = D1->ProfileIni()) {
        ini->WriteString(Section(), QStringLiteral("ПД: дата 1"), EditPDraftDate1->date().toString(QStringLiteral("dd.MM.yyyy")));
        ini->WriteString(Section(), QStringLiteral("ПД: дата 2"), EditPDraftDate2->date().toString(QStringLiteral("dd.MM.yyyy")));
        // Saved as the index, -1 when the dates were set by hand; OpenBatch then restores the
        // dates alone.
        ini->WriteString(Section(), QStringLiteral("ПД: період"), QString::number(CBPDraftSelectPeriod->currentIndex()));
        ini->WriteString(Section(), QStringLiteral("ПД: Рахунок НФ"),
                         QString::number(PDraftMyFirmAccFilterCB->currentData().toInt()));
    }
}

// QDialog sends accept and reject through done(), so the button, Escape and the window's close box
// all save the values.
void TPrintExportForm::done(int result)
{
    SaveValues();
    QDialog::done(result);
}

} // namespace purchase
