/*
 * Stores a selected key and text in the session's private state, and forwards firm picking to one
 * picker shared by the whole program.
 */
#include "core/session/TD1_p.h"
#include "core/settings/SettingsList.h"

namespace {
TD1::FirmPicker& td1FirmPickerHook()
{
    static TD1::FirmPicker picker;
    return picker;
}
} // namespace

int TD1::SelectedKey() const { return d->selectedKey; }
void TD1::SetSelectedKey(int key) { d->selectedKey = key; }
QString TD1::SelectedText() const { return d->selectedText; }
void TD1::SetSelectedText(const QString& text) { d->selectedText = text; }

void TD1::SetFirmPicker(FirmPicker picker) { td1FirmPickerHook() = std::move(picker); }

int TD1::PickFirm(int currentKey, const core::SettingsList& settings)
{
    const FirmPicker& picker = td1FirmPickerHook();
    // With no picker set the answer is 0, not currentKey.
    return picker ? picker(currentKey, settings) : 0;
}
