#pragma once
// The own-firm wizard: names, codes, the three responsible employees, the main bank
// account and the tax system in five pages, then the write through a hidden own-firm
// editor, so that the firm gets exactly what the editor gives a new firm. It ends as done
// only when the firm was written; otherwise it stays on its last page with the reason.
#include "core/controls/RouteWizard.h"

#include <memory>

class QComboBox;
class QLabel;
class TClientDS;
class TDBEdit;
class TDBLookupComboBox;
namespace core { class SettingsList; }
namespace data { class MemDataSet; }
namespace db { class Query; }

class TWizardMyFirmForm : public TRouteWizard {
    Q_OBJECT
public:
    enum PageId { NamePage, CodePage, ContactPage, AccountPage, TaxPage, SavePage };

    explicit TWizardMyFirmForm(QWidget* parent = nullptr);
    ~TWizardMyFirmForm() override;

    // Opens the empty session and fills the defaults; the caller shows the wizard.
    void Start(db::Query* listDataSet, const core::SettingsList& settings);

    data::MemDataSet* Record() const;
    data::MemDataSet* Account() const;
    // The key of the firm written; 0 until then.
    int WrittenKey() const { return m_writtenKey; }
    QLabel* ReasonLabel() const { return m_reason; }

    // The checks before Next of each page.
    bool NamePageNext();
    bool CodePageNext();
    bool ContactPageNext();
    bool AccountPageNext();
    bool TaxPageNext();
    void CodeExit();
    void MfoExit();
    void AccountExit();
    void SelectBank();
    // A quick setting: its VAT rate, no advertising tax, the rate's percentage.
    void TaxTemplateChange(int index);
    void VatRateExit();
    // Writes the firm; false (the reason on the last page) when nothing was written.
    bool FinishWrite();

private:
    // Left for a button of the wizard (Next, Back, Cancel) rather than for another field.
    bool LeavingByButton() const;
    // The questions about a wrong code and a wrong account; false when the user goes back
    // to put it right. An answer "Ні" holds for the values it was given to.
    bool CodeQuestion();
    bool AccountQuestion();
    bool CheckPage(const QList<QWidget*>& controls, const QStringList& fields, data::MemDataSet* dataSet,
                   const QList<bool>& checks = {});
    struct Private;
    std::unique_ptr<Private> d;
    QLabel* m_reason = nullptr;
    int m_writtenKey = 0;
};

namespace directories {
// Shows the wizard modally over the list (may be null); true when it wrote a firm.
bool RunOwnFirmWizard(db::Query* listDataSet, const core::SettingsList& settings);
} // namespace directories
