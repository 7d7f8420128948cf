#pragma once
// The windows of the CAD plan editor, registered with the framework at start-up.
namespace cad {

// "TCadHatchForm" (CAD_HATCH), "TCadLayoutForm" (CAD_LAYOUT) and the CAD stand list.
void RegisterCadEditor();
// The plan editor alone (RegisterCadEditor registers it too).
void RegisterLayoutEditors();

} // namespace cad
