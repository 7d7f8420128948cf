#pragma once
// The windows of the CAD plan editor, registered with the framework at start-up.
namespace cad {

// "TCadHatchForm" (CAD_HATCH).
void RegisterCadEditor();

} // namespace cad
