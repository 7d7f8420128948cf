#pragma once
// Start-up wiring of the pickers into the session: TD1::PickFirm then opens the firm
// list in choose mode (TD2::SelectFirm of the shared module D2), the calendar of
// TD1::PickDateIntoControl is the date dialog, and control hints are D2's balloon.
namespace framework {

void RegisterPickers();

} // namespace framework
