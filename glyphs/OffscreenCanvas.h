#pragma once

class TCanvas;

// The canvas of the window's hidden 300 x 300 image, on which banner frames are composed.
// The one way the glyph code reaches the window's form.
TCanvas* OffscreenCanvas();
