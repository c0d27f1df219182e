#pragma once
#include <cstdint>

// The classic 60-byte font description: five 32-bit integers, eight bytes, a 32-byte face
// name (Big5 bytes, zero-terminated).
struct LOGFONT {
    std::int32_t lfHeight;      // < 0: character (em) height in pixels; > 0: cell height
    std::int32_t lfWidth;
    std::int32_t lfEscapement;  // tenths of a degree, counterclockwise on screen
    std::int32_t lfOrientation;
    std::int32_t lfWeight;      // 400 normal, 700 bold
    std::uint8_t lfItalic;
    std::uint8_t lfUnderline;
    std::uint8_t lfStrikeOut;
    std::uint8_t lfCharSet;
    std::uint8_t lfOutPrecision;
    std::uint8_t lfClipPrecision;
    std::uint8_t lfQuality;
    std::uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};
static_assert(sizeof(LOGFONT) == 60, "the font description is 60 bytes");

constexpr std::uint8_t ANSI_CHARSET = 0;
constexpr std::uint8_t DEFAULT_CHARSET = 1;
constexpr std::uint8_t CHINESEBIG5_CHARSET = 136;

constexpr std::uint8_t DEFAULT_PITCH = 0;
constexpr std::uint8_t FIXED_PITCH = 1;
constexpr std::uint8_t VARIABLE_PITCH = 2;

constexpr std::int32_t FW_NORMAL = 400;
constexpr std::int32_t FW_SEMIBOLD = 600;
constexpr std::int32_t FW_BOLD = 700;

// Two readings of a weight, for two uses. Drawing: the faces here come in a regular and a
// bold cut only, and a font mapper gives a weight nearer bold than normal (600, semibold,
// upward) the bold cut. Reporting a style: a font's style set holds fsBold only for the
// weight that setting fsBold writes (700, bold) and heavier, so a semibold font reads back as
// not bold, and writing its style back does not make it heavier.
constexpr std::int32_t kLeastBoldDrawnWeight = FW_SEMIBOLD;
constexpr std::int32_t kLeastBoldStyledWeight = FW_BOLD;
