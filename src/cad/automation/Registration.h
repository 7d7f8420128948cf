#pragma once
// The stand set-up editors, registered with the framework at start-up (after
// cad::RegisterCadEditor): "TStandTemplateForm" (STAND_TEMPLATE) and "TStandHatchForm"
// (STAND_HATCH), which the period settings' lists and TD2's openers open.
namespace cad {

void RegisterCadAutomation();

} // namespace cad
