/*
 * Hands out Image1's canvas; Form1 must point at a live form.
 */
#include "glyphs/OffscreenCanvas.h"

#include "main_form/MainForm.h"

TCanvas* OffscreenCanvas() { return Form1->Image1->Canvas(); }
