#pragma once
// The live font dialog, for the runtime's live services.
#include <chrono>
#include <optional>

class TFont;

// Qt's font chooser with a colour choice beside it, modal, starting on `font`: true for OK,
// with face, size, styles and colour written to `font`; false for Cancel, `font` untouched.
// With `cancelAfter`, the dialog is cancelled by itself after that long unless answered first.
bool RunFontDialog(TFont& font, std::optional<std::chrono::milliseconds> cancelAfter = std::nullopt);
