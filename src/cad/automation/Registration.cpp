#include "cad/automation/Registration.h"

#include "cad/automation/StandForms.h"
#include "cad/automation/StandTemplateForm.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "platform/data/MemDataSet.h"

namespace cad {

namespace {

// The period settings' lists open, initialise and copy templates and hatches through these.
class TemplateSetupEditor : public framework::SetupEditor {
public:
    explicit TemplateSetupEditor(QWidget* parent) : form(new TStandTemplateForm(parent)) {}
    ~TemplateSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenTemplate(list, key, settings);
    }
    void InitNew(const QString& masterTable, int period) override { form->InitNewTemplate(masterTable, period); }
    QList<data::MemDataSet*> DataSets() const override { return {form->Record(), form->AttribDS()}; }
    int ShowModal() override { return core::execModal(*form); }
    TStandTemplateForm* form;
};

class HatchSetupEditor : public framework::SetupEditor {
public:
    explicit HatchSetupEditor(QWidget* parent) : form(new TStandHatchForm(parent)) {}
    ~HatchSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        form->OpenHatch(list, key, settings);
    }
    void InitNew(const QString& masterTable, int period) override { form->InitNewHatch(masterTable, period); }
    QList<data::MemDataSet*> DataSets() const override { return {form->Record()}; }
    int ShowModal() override { return core::execModal(*form); }
    TStandHatchForm* form;
};

} // namespace

void RegisterCadAutomation()
{
    framework::RegisterSetupEditor(QStringLiteral("TStandTemplateForm"), QStringLiteral("STAND_TEMPLATE"),
                                   [](QWidget* parent) { return std::make_unique<TemplateSetupEditor>(parent); });
    framework::RegisterSetupEditor(QStringLiteral("TStandHatchForm"), QStringLiteral("STAND_HATCH"),
                                   [](QWidget* parent) { return std::make_unique<HatchSetupEditor>(parent); });
}

} // namespace cad
