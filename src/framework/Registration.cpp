#include "framework/Registration.h"

#include "core/session/ModalRun.h"
#include "core/session/TD1.h"
#include "core/startup/VEDMainForm.h"
#include "framework/bin/DocDeletedForm.h"
#include "framework/dm2/ListRegistry.h"
#include "framework/docshow/DocShowForm.h"
#include "framework/docsum/SelectSumDocBasedForm.h"
#include "framework/files/FileGridForm.h"
#include "framework/lists/DocListGridForm.h"
#include "framework/lists/SearchAdvancedForm.h"
#include "framework/panels/DocHeaderForm.h"
#include "framework/panels/MasterDocForm.h"
#include "framework/panels/TovarGridForm.h"

#include <QHBoxLayout>
#include <QSpacerItem>

#include <QApplication>

namespace {

// The viewer as the guards use it: loaded hidden, counted, shown on request, freed with
// the guard's answer.
class GuardViewer : public TD1::LinkedDocsView {
public:
    GuardViewer(const TD1::LinkedDocsFilter& filter, const core::SettingsList& settings)
        : m_form(std::make_unique<TDocShowForm>(VEDMainForm))
    {
        m_form->CreateGrid(settings);
        m_form->ShowDocument(filter, QString(), settings);
    }
    int DocumentCount() override { return m_form->DocumentCount(); }
    void ShowModal() override { core::execModal(*m_form); }

private:
    std::unique_ptr<TDocShowForm> m_form;
};

// A panel fills its host, without a border.
void fillHost(QWidget* host, QWidget* panel)
{
    if (!host) return;
    QLayout* layout = host->layout();
    if (!layout) {
        layout = new QHBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The height the host was designed with stays its least, yet never less than the
        // panel docked in it needs: a height set on the host itself would hold even then,
        // and cut the panel's bottom.
        if (const int designed = host->minimumHeight(); designed > 0) {
            host->setMinimumHeight(0);
            layout->addItem(new QSpacerItem(0, designed, QSizePolicy::Fixed, QSizePolicy::Minimum));
        }
    }
    layout->addWidget(panel);
}

} // namespace

void framework::RegisterFrameworkWindows()
{
    RegisterListWindow(QStringLiteral("TDocDeletedForm"), ListWindowOf<TDocDeletedForm>());
    TD1::SetLinkedDocsView([](const TD1::LinkedDocsFilter& filter, const core::SettingsList& settings)
                               -> std::unique_ptr<TD1::LinkedDocsView> {
        return std::make_unique<GuardViewer>(filter, settings);
    });
    TD1::SetFileGridEmbedder([](QWidget* host, data::MemDataSet* dataSet, const QString& keyField,
                                const QString& contentField, const QString& fileNameField, const QString& sizeField,
                                const QString& notesField, const core::SettingsList& settings) -> QWidget* {
        auto* panel = new TFileGridForm(host);
        panel->Setup(dataSet, host, keyField, contentField, fileNameField, sizeField, notesField, settings);
        return panel;
    });
    TD1::SetSumDocBasedDialog([](const QString& masterTable, const QString& slaveTable, db::Query* dataSet, double rate,
                                 bool sharesGoods) {
        TSelectSumDocBasedForm form(QApplication::activeWindow());
        form.Setup(masterTable, slaveTable, dataSet, rate);
        form.SetSharesGoods(sharesGoods);
        return core::execModal(form) == QDialog::Accepted ? 1 : 0;
    });
    // The document panels of the editors (header, goods lines, master documents).
    TD1::SetDocPanelEmbedders(
        [](QWidget* host, const TD1::DocHeaderBinding& binding) -> QWidget* {
            auto* panel = new TDocHeaderForm(host);
            fillHost(host, panel);
            panel->Setup(binding);
            return panel;
        },
        [](QWidget* host, const TD1::GoodsGridBinding& binding) -> QWidget* {
            auto* panel = new TTovarGridForm(host);
            fillHost(host, panel);
            panel->BindDataSet(binding);
            return panel;
        },
        [](QWidget* host, const QString& table, data::MemDataSet* links,
           const core::SettingsList& settings) -> QWidget* {
            auto* panel = new TMasterDocForm(host);
            fillHost(host, panel);
            panel->CreateGrid(table, links, settings);
            return panel;
        });
    // --- [advanced search] --- over the list and, when given, its panel; modal.
    TD2::SetAdvancedSearch([](const QString& table, db::Query* dataSet, QWidget* listPanel,
                              const core::SettingsList& settings) {
        TSearchAdvancedForm form(VEDMainForm);
        form.Setup(table, dataSet, qobject_cast<TDocListGridForm*>(listPanel), settings);
        return core::execModal(form) == QDialog::Accepted;
    });
    // --- [end advanced search] ---
}
