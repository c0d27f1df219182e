#pragma once
// The Qt font behind a font handle, and what is kept with it (the canvas layer's own: it
// speaks Qt).
#include "platform/fonts/LogFont.h"

#include <QFont>
#include <QRect>

#include <cstring>
#include <string>
#include <unordered_map>

// A text's measures in one font: its advance width, and the pixels a drawing of it may touch
// relative to the corner of its box, turned by the font's escapement.
struct TextMeasure {
    int advance = 0;
    QRect extent;
};

class FontHandle {
public:
    explicit FontHandle(const LOGFONT& description);
    const LOGFONT& Description() const { return description_; }
    // The unrotated Qt font; the escapement is applied when text is drawn.
    const QFont& Font() const { return font_; }

    // Measured once, when the handle is made.
    int Ascent() const { return ascent_; }
    int Height() const { return ascent_ + descent_; }
    // The escapement as a painter turns: degrees, clockwise for positive values because the
    // painter's y axis points down (the escapement is in tenths of a degree, counterclockwise
    // on screen).
    qreal PainterTurn() const { return -(description_.lfEscapement / 10.0); }
    // Measured the first time a text is asked for, then kept with the handle.
    const TextMeasure& Measure(const char* text) const
    {
        if (text == nullptr)
            text = "";
        if (last_ && std::strcmp(last_->first.c_str(), text) == 0)
            return last_->second;
        return MeasureAnew(text);
    }

private:
    const TextMeasure& MeasureAnew(const char* text) const;

    LOGFONT description_;
    QFont font_;
    int ascent_ = 0, descent_ = 0;
    mutable std::unordered_map<std::string, TextMeasure> texts_;
    // The text asked for last: a banner frame asks for the same one hundreds of times.
    mutable const std::pair<const std::string, TextMeasure>* last_ = nullptr;
};

// The Unicode family name of a description's Big5 face name.
QString FaceNameOf(const LOGFONT& description);
