#pragma once
// The live font dialog, for the runtime's live services.
class TFont;

// Qt's font chooser with a colour choice beside it, modal, starting on `font`: true for OK,
// with face, size, styles and colour written to `font`; false for Cancel, `font` untouched.
bool RunFontDialog(TFont& font);
