/*
 * Plugs the stand windows into the framework's two editor registries, so that callers open them by
 * name without knowing the form classes. For the set-up registry each form sits in an adapter that
 * forwards the open, initialise and show calls and hands out the form's datasets; the scheme's
 * adapter also holds a lock from opening to closing. For the plain registry a lambda builds the
 * form on the stack, opens it, initialises a new record when the key is 0 and returns the modal
 * result. RegisterCadAutomation has to run before a window is asked for by name.
 */
#include "cad/automation/Registration.h"

#include "cad/automation/CadWindow.h"
#include "cad/automation/ListStandForm.h"
#include "cad/automation/StandForm.h"
#include "cad/automation/StandForms.h"
#include "cad/automation/StandLayoutForm.h"
#include "cad/automation/StandTemplateForm.h"
#include "core/session/ModalRun.h"
#include "core/settings/SettingsList.h"
#include "framework/dm2/EditorRegistry.h"
#include "framework/dm2/SetupEditorRegistry.h"
#include "framework/dm2/TD2.h"
#include "platform/data/MemDataSet.h"

namespace cad {

namespace {

// The period settings' lists open, initialise and copy templates and hatches through these.
class TemplateSetupEditor : public framework::SetupEditor {
public:
    explicit TemplateSetupEditor(QWidget* parent) : form(new TStandTemplateForm(parent)) {}
    // The adapter deletes the form even when it has a Qt parent: a deleted child leaves its
    // parent's list, so the parent does not delete it again.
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

// The period settings' scheme list opens a scheme under its lock, so two users never
// change one scheme at once; a scheme another user holds opens nothing.
class LayoutSetupEditor : public framework::SetupEditor {
public:
    explicit LayoutSetupEditor(QWidget* parent) : form(new TStandLayoutForm(parent)) {}
    ~LayoutSetupEditor() override { delete form; }
    void Open(db::Query* list, int key, const core::SettingsList& settings) override
    {
        // Key and settings are kept because ShowModal needs the same pair to release the lock
        // after Open has returned.
        m_key = key;
        m_settings = settings;
        // Without D2 nothing is locked and m_locked stays false. A true m_locked therefore also
        // proves that D2 was there, which is why ShowModal calls it without a test.
        m_locked = D2 && D2->LockStandLayout(key, settings);
        if (m_locked) form->OpenLayout(list, key, settings);
    }
    void InitNew(const QString& masterTable, int period) override
    {
        // Depends on Open having run first: until a lock is taken this does nothing.
        if (m_locked) form->InitNewLayout(masterTable, period);
    }
    QList<data::MemDataSet*> DataSets() const override
    {
        if (!m_locked) return {};
        return {form->Record(), form->ExportDS(), form->NumDS()};
    }
    int ShowModal() override
    {
        // 0 equals QDialog::Rejected, so a refused lock reads like a window closed without saving.
        if (!m_locked) return 0;
        int result = 0;
        try {
            result = core::execModal(*form);
        } catch (...) {
            // The lock has to go when the window throws too, or the scheme would stay held after
            // the window is gone.
            D2->UnlockStandLayout(m_key, m_settings);
            m_locked = false;
            throw;
        }
        D2->UnlockStandLayout(m_key, m_settings);
        // Cleared with the unlock, so one lock is released once; a second ShowModal returns 0
        // until Open locks again.
        m_locked = false;
        return result;
    }
    TStandLayoutForm* form;

private:
    int m_key = 0;
    core::SettingsList m_settings;
    // True from a successful lock in Open until ShowModal releases it. The destructor does not
    // unlock, so an Open that got the lock must be followed by ShowModal.
    bool m_locked = false;
};

} // namespace

void RegisterCadAutomation()
{
    InstallCadWindow();
    framework::RegisterSetupEditor(QStringLiteral("TStandTemplateForm"), QStringLiteral("STAND_TEMPLATE"),
                                   [](QWidget* parent) { return std::make_unique<TemplateSetupEditor>(parent); });
    framework::RegisterSetupEditor(QStringLiteral("TStandHatchForm"), QStringLiteral("STAND_HATCH"),
                                   [](QWidget* parent) { return std::make_unique<HatchSetupEditor>(parent); });
    framework::RegisterSetupEditor(QStringLiteral("TStandLayoutForm"), QStringLiteral("STAND_LAYOUT"),
                                   [](QWidget* parent) { return std::make_unique<LayoutSetupEditor>(parent); });
    RegisterStandList();
    // TD2.EditStand opens an existing stand under its scheme's lock; key 0 makes a new one.
    framework::RegisterEditor(QStringLiteral("TStandForm"), QStringLiteral("STAND"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  TStandForm form;
                                  form.OpenStand(list, key, settings);
                                  // OpenStand runs for key 0 as well and must come first, so that
                                  // the form has its list and settings before the new stand is
                                  // initialised.
                                  if (key == 0) form.InitNewStand();
                                  return core::execModal(form);
                              });
    // TD2.EditStandLayout: a new scheme (key 0) starts in the settings' period.
    framework::RegisterEditor(QStringLiteral("TStandLayoutForm"), QStringLiteral("STAND_LAYOUT"),
                              [](db::Query* list, int key, const core::SettingsList& settings) {
                                  TStandLayoutForm form;
                                  form.OpenLayout(list, key, settings);
                                  // The period comes from PD_KEY_ID in the settings; text that is
                                  // not a number becomes 0 in toInt.
                                  if (key == 0)
                                      form.InitNewLayout(QStringLiteral("PERIOD"),
                                                         settings.value(QStringLiteral("PD_KEY_ID")).toInt());
                                  return core::execModal(form);
                              });
}

} // namespace cad
