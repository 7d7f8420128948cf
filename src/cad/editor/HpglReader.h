#pragma once
// Plotter files (HPGL and its variants) read into the drawing model: each pen's strokes on a
// layer of its own ("PEN1" …), lines, circles and labels in millimetres (a plotter unit is
// 0,025 mm).
#include <QByteArray>
#include <memory>

namespace cad {

class DxfDrawing;

// Reads IN, SP, PU, PD, PA, PR, LT, CI, LB, SI, DI (and passes over the other commands);
// raises VedError when the bytes hold no drawing.
std::unique_ptr<DxfDrawing> ReadHpgl(const QByteArray& bytes);

} // namespace cad
