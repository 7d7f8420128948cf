#pragma once
// Special taxation of a goods item or goods line ("Особливе оподаткування"): its own VAT
// mode, VAT rate and, for an exemption, the tax-code article, edited on the current row
// of a dataset. Embedded without buttons in the goods card and the goods-line editor, or
// shown as a dialog with "З&берегти" and "Відмінит&и" for a group change of goods.
#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <memory>

namespace Ui { class TLocalTaxesForm; }
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
class QCheckBox;
class TDBEdit;
class TDBLookupComboBox;

class TLocalTaxesForm : public QDialog {
    Q_OBJECT
public:
    explicit TLocalTaxesForm(QWidget* parent = nullptr);
    ~TLocalTaxesForm() override;

    // Binds the controls to the four fields of dataSet (names given by the caller; an
    // empty name is a field the dataset lacks) and sets the check box and the enabled
    // states from the current row.
    void BindFields(const QString& flagField, const QString& vatRateField, const QString& vatValueField,
                    const QString& articleField, data::MemDataSet* dataSet, const core::SettingsList& settings);

    // The panel inside host (filling it, no border, its buttons hidden), owned by owner.
    static TLocalTaxesForm* Embed(QWidget* host, QWidget* owner, const QString& flagField,
                                  const QString& vatRateField, const QString& vatValueField,
                                  const QString& articleField, data::MemDataSet* dataSet,
                                  const core::SettingsList& settings);

    QCheckBox* LocalTaxesCB() const;
    TDBLookupComboBox* VatRateCB() const;
    TDBEdit* VATDBEdit() const;
    TDBLookupComboBox* Vat0ArticleCB() const;

    // The rate box and VAT edit while the flag is "-1"; the article box besides only for
    // the code "-".
    void UpdateEnabledStates();

private:
    void CheckBoxClicked(bool checked);
    void DataChange(const QString& field);
    QString FieldText(const QString& field) const;
    std::unique_ptr<Ui::TLocalTaxesForm> ui;
    QPointer<data::MemDataSet> m_dataSet;
    QString m_flag, m_rate, m_value, m_article;
    QList<QMetaObject::Connection> m_connections;
    bool m_updating = false;
};

namespace framework {
// Makes the dialog the session's special-taxation dialog (TD1::SetGoodsLocalTaxes).
void RegisterLocalTaxesDialog();
} // namespace framework
