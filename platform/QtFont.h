#pragma once
// Inside the canvas layer only: the Qt font behind a font handle.
#include "platform/LogFont.h"

#include <QFont>

class FontHandle {
public:
    explicit FontHandle(const LOGFONT& description);
    const LOGFONT& Description() const { return description_; }
    // The unrotated Qt font; the escapement is applied when text is drawn.
    const QFont& Font() const { return font_; }

private:
    LOGFONT description_;
    QFont font_;
};

// The Unicode family name of a description's Big5 face name.
QString FaceNameOf(const LOGFONT& description);
