/*
 * Edits the special taxation of one record: a flag, a VAT rate code, a VAT value and an article.
 * The same form runs as a modal dialog over TV_ fields or, through Embed, as a panel inside
 * another form. BindFields ties it to a dataset, and input goes straight into that record. The
 * dataset's signals then come back to DataChange, which adjusts the VAT value to the rate code,
 * and to UpdateEnabledStates, which opens or closes the boxes.
 */
#include "framework/panels/LocalTaxesForm.h"
#include "ui_LocalTaxesForm.h"

#include "core/controls/DBControls.h"
#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/settings/SettingsList.h"
#include "core/startup/AppFiles.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"
#include "platform/db/Query.h"

#include <QVBoxLayout>

namespace {

// A list of the session's lookups, or read here when the session has not opened it.
void loadList(TDBLookupComboBox* box, const QString& dataSource, const QString& sql, const QString& keyField,
              const std::function<QString(const db::Query&, int row)>& name)
{
    if (!D1) return;
    // Holds a query opened here until its rows are copied into the two lists. For the session's
    // own query it stays empty, so that one is left open.
    std::unique_ptr<db::Query> own;
    db::Query* q = D1->LookupDataSet(dataSource);
    if (!q || !q->isOpen()) {
        own = D1->NewQuery();
        own->setSql(sql);
        own->open();
        q = own.get();
    }
    // The loop counts fetched rows, so all of them are read first.
    q->fetchAll();
    QStringList names;
    QVariantList keys;
    const int key = q->fieldIndex(keyField);
    for (int row = 0; row < q->fetchedCount(); ++row) {
        names << name(*q, row);
        keys << q->fieldAt(row, key).asVariant();
    }
    box->SetListItems(names, keys);
}

} // namespace

// The lists are loaded once, before a dataset is bound. With none bound, the closing refresh
// leaves the boxes disabled.
TLocalTaxesForm::TLocalTaxesForm(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TLocalTaxesForm>())
{
    ui->setupUi(this);
    // clicked comes from the user and is not emitted by setChecked, so showing a record's flag
    // does not write it back.
    connect(ui->LocalTaxesCB, &QCheckBox::clicked, this, &TLocalTaxesForm::CheckBoxClicked);
    connect(ui->SaveBtn, &QPushButton::clicked, this, [this] {
        // What the edit holds counts as entered.
        if (m_dataSet) m_dataSet->runRecordUpdaters();
        accept();
    });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->HelpBitBtn, &QPushButton::clicked, this, [this] {
        if (D2) D2->ShowHelpTopic(objectName());
    });
    core::updateHelpControl(ui->HelpBitBtn);
    // The key is the rate's code, not the row key, because the record stores the code and
    // DataChange compares it with "+", "-", "01" and "02".
    loadList(ui->VatRateCB, QStringLiteral("TaxDS"), QStringLiteral("SELECT * FROM TAX ORDER BY TX_SNAME COLLATE WIN1251_UA, TX_KEY_ID"),
             QStringLiteral("TX_CODE_RATE_ID"), [](const db::Query& q, int row) {
                 return q.fieldAt(row, q.fieldIndex(QStringLiteral("TX_SNAME"))).asString();
             });
    loadList(ui->Vat0ArticleCB, QStringLiteral("DocKindTovar0VatArticlesDS"),
             QStringLiteral("SELECT DK.* FROM DOC_KIND DK WHERE DK.DK_GRP=5 ORDER BY DK_SNAME COLLATE WIN1251_UA, DK_KEY_ID"),
             QStringLiteral("DK_KEY_ID"), [](const db::Query& q, int row) {
                 return q.fieldAt(row, q.fieldIndex(QStringLiteral("DK_SNAME"))).asString() + QStringLiteral("; ") +
                        q.fieldAt(row, q.fieldIndex(QStringLiteral("DK_LNAME"))).asString();
             });
    UpdateEnabledStates();
}

TLocalTaxesForm::~TLocalTaxesForm()
{
    // A pending edit is kept, and the dataset no longer reaches this form.
    for (const auto& c : m_connections) disconnect(c);
    if (m_dataSet) {
        using State = data::MemDataSet::State;
        // An exception leaving a destructor would end the program, so a failed post stops here.
        try {
            if (m_dataSet->state() == State::Edit || m_dataSet->state() == State::Insert) m_dataSet->post();
        } catch (const std::exception&) {
            // A row that cannot be posted stays in edit for its owner to deal with.
        }
    }
    for (TDBEdit* e : {ui->VATDBEdit}) e->SetDataSource(nullptr);
    ui->VatRateCB->SetDataSource(nullptr);
    ui->Vat0ArticleCB->SetDataSource(nullptr);
}

QCheckBox* TLocalTaxesForm::LocalTaxesCB() const { return ui->LocalTaxesCB; }
TDBLookupComboBox* TLocalTaxesForm::VatRateCB() const { return ui->VatRateCB; }
TDBEdit* TLocalTaxesForm::VATDBEdit() const { return ui->VATDBEdit; }
TDBLookupComboBox* TLocalTaxesForm::Vat0ArticleCB() const { return ui->Vat0ArticleCB; }

void TLocalTaxesForm::BindFields(const QString& flagField, const QString& vatRateField, const QString& vatValueField,
                                 const QString& articleField, data::MemDataSet* dataSet,
                                 const core::SettingsList& settings)
{
    // Old connections go first; otherwise binding again would handle a signal twice or keep
    // listening to the former dataset.
    for (const auto& c : m_connections) disconnect(c);
    m_connections.clear();
    m_dataSet = dataSet;
    m_flag = flagField;
    m_rate = vatRateField;
    m_value = vatValueField;
    m_article = articleField;
    ui->VatRateCB->SetDataField(vatRateField);
    ui->VATDBEdit->SetDataField(vatValueField);
    ui->Vat0ArticleCB->SetDataField(articleField);
    // An empty field name means the record has no such field, and its control is left without a
    // source.
    ui->VatRateCB->SetDataSource(vatRateField.isEmpty() ? nullptr : dataSet);
    ui->VATDBEdit->SetDataSource(vatValueField.isEmpty() ? nullptr : dataSet);
    ui->Vat0ArticleCB->SetDataSource(articleField.isEmpty() ? nullptr : dataSet);
    if (dataSet) {
        m_connections << connect(dataSet, &data::MemDataSet::dataChanged, this, &TLocalTaxesForm::DataChange);
        // These signals report a new row, a reload or a change of state without naming a field, so
        // only the enabled states are worked out again.
        for (auto signal : {&data::MemDataSet::afterScroll, &data::MemDataSet::rowsReset,
                            &data::MemDataSet::stateChanged, &data::MemDataSet::controlsEnabled})
            m_connections << connect(dataSet, signal, this, &TLocalTaxesForm::UpdateEnabledStates);
    }
    UpdateEnabledStates();
}

TLocalTaxesForm* TLocalTaxesForm::Embed(QWidget* host, QWidget* owner, const QString& flagField,
                                        const QString& vatRateField, const QString& vatValueField,
                                        const QString& articleField, data::MemDataSet* dataSet,
                                        const core::SettingsList& settings)
{
    auto* form = new TLocalTaxesForm(owner);
    // A QDialog is a window by default; this flag lets it sit inside the host as an ordinary
    // child.
    form->setWindowFlags(Qt::Widget);
    if (host) {
        form->setParent(host);
        // A widget can have only one layout, so an existing one is reused.
        if (!host->layout()) {
            auto* layout = new QVBoxLayout(host);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        host->layout()->addWidget(form);
    }
    // The host form saves, cancels and offers help itself.
    form->ui->HelpBitBtn->hide();
    form->ui->SaveBtn->hide();
    form->ui->CancelBtn->hide();
    form->layout()->setContentsMargins(0, 0, 0, 0);
    form->BindFields(flagField, vatRateField, vatValueField, articleField, dataSet, settings);
    // setParent hides a widget, so it has to be shown again. Without a host it stays hidden and
    // belongs to owner.
    form->setVisible(host != nullptr);
    return form;
}

// No dataset, no row and an unknown or unnamed field all give empty text, so callers can compare
// the result without tests of their own.
QString TLocalTaxesForm::FieldText(const QString& field) const
{
    if (!m_dataSet || field.isEmpty() || !m_dataSet->isActive() || m_dataSet->isEmpty() || !m_dataSet->hasField(field))
        return QString();
    return m_dataSet->asString(field);
}

void TLocalTaxesForm::UpdateEnabledStates()
{
    // While DataChange writes the VAT value, the dataset's signals arrive here in the middle of
    // the change; they are skipped, and DataChange refreshes once afterwards.
    if (m_updating) return;
    const bool on = FieldText(m_flag) == QLatin1String("-1");
    {
        const QSignalBlocker block(ui->LocalTaxesCB);
        ui->LocalTaxesCB->setChecked(on);
    }
    ui->VatRateBox->setEnabled(on);
    ui->VatBox->setEnabled(on);
    // The article is open only for the code "-": with the flag at -1, "+" leaves it closed.
    ui->ArticleBox->setEnabled(on && FieldText(m_rate) == QLatin1String("-"));
}

void TLocalTaxesForm::CheckBoxClicked(bool checked)
{
    if (!m_dataSet || m_flag.isEmpty()) return;
    using State = data::MemDataSet::State;
    if (m_dataSet->state() != State::Edit && m_dataSet->state() != State::Insert) m_dataSet->edit();
    // The flag is stored as -1 or 0, and the refresh reads it back, so the tick shows what the
    // record holds.
    m_dataSet->setValue(m_flag, checked ? -1 : 0);
    UpdateEnabledStates();
}

// A new rate code brings the VAT value in line. With "+", an empty or zero value becomes 20, while
// 7 stays 7. With "01", "02" or "-", an empty value or 20 becomes 0. Other codes leave the value
// alone.
void TLocalTaxesForm::DataChange(const QString& field)
{
    if (!m_dataSet) return;
    if (!m_rate.isEmpty() && field.compare(m_rate, Qt::CaseInsensitive) == 0 && !m_value.isEmpty()) {
        const QString code = FieldText(m_rate);
        const QVariant value = m_dataSet->value(m_value);
        const double v = value.isNull() ? 0.0 : value.toDouble();
        QVariant next;
        if (code == QLatin1String("+")) {
            if (v < 0.0001) next = 20.0;
        } else if (code == QLatin1String("01") || code == QLatin1String("02") || code == QLatin1String("-")) {
            if (value.isNull() || v > 0.0001) next = 0.0;
        }
        // next stays invalid when the value already fits, so the record is not put into edit for
        // nothing.
        if (next.isValid()) {
            using State = data::MemDataSet::State;
            m_updating = true;
            if (m_dataSet->state() != State::Edit && m_dataSet->state() != State::Insert) m_dataSet->edit();
            m_dataSet->setValue(m_value, next);
            m_updating = false;
        }
    }
    if ((!m_flag.isEmpty() && field.compare(m_flag, Qt::CaseInsensitive) == 0) ||
        (!m_rate.isEmpty() && field.compare(m_rate, Qt::CaseInsensitive) == 0))
        UpdateEnabledStates();
}

namespace framework {

// Hands TD1 a function that opens the dialog, so TD1 can be asked for it without knowing this
// form.
void RegisterLocalTaxesDialog()
{
    TD1::SetLocalTaxesDialog([](data::MemDataSet& record, const core::SettingsList& settings) {
        TLocalTaxesForm form(QApplication::activeWindow());
        form.BindFields(QStringLiteral("TV_LOCAL_TAXES"), QStringLiteral("TV_VAT_RATE"), QStringLiteral("TV_VAT_VAL"),
                        QStringLiteral("TV_VAT0_ARTICLE_ID"), &record, settings);
        // The form is destroyed after the answer is worked out but before the caller receives it,
        // so a pending edit has by then been posted or left open by the destructor.
        return core::execModal(form) == QDialog::Accepted;
    });
}

} // namespace framework
