#pragma once
#include "platform/base/Object.h"
#include "platform/fonts/Font.h"

// The font dialog: starts on Font and, on OK, writes the user's choice (face, style, size,
// effects, colour) back to it. Who answers it depends on how the program runs
// (runtime/Services.h): on the live window, the user.
class TFontDialog : public TObject {
public:
    TFont Font;
    // Opens the dialog modally; true when the user confirms with OK. Sizes are not limited.
    bool Execute();
};
