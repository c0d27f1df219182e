#pragma once
#include "platform/base/Colors.h"
#include "platform/fonts/SharedFonts.h"

#include <functional>
#include <string>

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

enum TFontPitch { fpDefault, fpVariable, fpFixed };

// A font object as canvases and controls hold it: a font handle plus a colour.
//
// Rules of rotation: writing Handle installs the given description, escapement included, and
// keeps the colour; changing the colour alone keeps the handle, so a rotation lasts. Setting
// the name, height, size, style, character set or pitch (even to the value it already has),
// or assigning another font object, builds a fresh font whose escapement and orientation are 0.
class TFont {
public:
    TFont();
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const HFONT& Handle() const { return handle_; }
    void SetHandle(HFONT handle);

    TColor Color() const { return color_; }
    void SetColor(TColor color);

    std::string Name() const;  // Big5 bytes
    void SetName(const std::string& name);
    int Height() const;  // negative: em height in pixels
    void SetHeight(int height);
    int Size() const;  // points at 96 pixels per inch
    void SetSize(int size);
    TFontStyles Style() const;
    void SetStyle(TFontStyles style);
    std::uint8_t Charset() const;
    void SetCharset(std::uint8_t charset);
    TFontPitch Pitch() const;
    void SetPitch(TFontPitch pitch);

    // Takes over face, height, style, character set, pitch and colour, unrotated.
    void Assign(const TFont& source);

    // Called after every change; the owner of the font (a control) repaints with it.
    std::function<void()> OnChange;

private:
    const LOGFONT& Description() const;
    void Rebuild(LOGFONT description);
    void Changed();

    HFONT handle_;
    TColor color_ = clWindowText;
};
