#pragma once
#include "platform/fonts/LogFont.h"

#include <memory>

// A font handle: an immutable font built from a description. Handles are shared: an equal
// description yields the same handle, and the font is freed when its last holder (and the
// cache of recently used handles) lets go of it.
class FontHandle;
using HFONT = std::shared_ptr<const FontHandle>;

// Builds a font from a description; null for a null description.
HFONT CreateFontIndirect(const LOGFONT* description);

// Copies up to `size` bytes of the handle's description into `buffer`; returns the number of
// bytes copied (0 for a null handle).
int GetObject(const HFONT& font, int size, void* buffer);
