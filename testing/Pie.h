// The pie wedge, drawn on a canvas with each system's own call for it: how the card's disc was
// drawn before it had a renderer of its own, kept to compare that renderer with.
#pragma once

#include "testcard/TCanvas.h"

namespace zv::test {

// Fills with the canvas's brush and outlines with its pen (arc and both radii) the sector of
// the ellipse inscribed in the box that runs counter-clockwise, as seen on the screen, from the
// ray through (startX, startY) to the ray through (endX, endY).
void DrawPie(TCanvas& canvas, int left, int top, int right, int bottom, int startX, int startY,
             int endX, int endY);

}  // namespace zv::test
