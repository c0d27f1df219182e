#pragma once
#include "platform/Controls.h"
#include "platform/Font.h"

// The font dialog: starts on Font and, on OK, writes the user's choice (face, style, size,
// effects, colour) back to it.
class TFontDialog : public TObject {
public:
    TFont Font;
    // Opens the dialog modally; true when the user confirms with OK. Sizes are not limited.
    bool Execute();
};
