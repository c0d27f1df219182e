#include "remote/qr/QrModules.h"

namespace {

constexpr int kQuietZone = 4;
constexpr const char* kBlackOnWhite = "\x1b[38;5;16;48;5;231m";
constexpr const char* kReset = "\x1b[0m";

}  // namespace

std::string HalfBlockQr(const QrModules& modules, bool colours)
{
    std::string text;
    const int first = -kQuietZone, last = modules.size + kQuietZone;  // last: exclusive
    for (int y = first; y < last; y += 2) {
        if (colours)
            text += kBlackOnWhite;
        for (int x = first; x < last; ++x) {
            // A bottom row past the quiet zone's end (an odd count of rows) is light.
            const bool top = modules.Dark(x, y), bottom = y + 1 < last && modules.Dark(x, y + 1);
            text += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        if (colours)
            text += kReset;
        text += '\n';
    }
    return text;
}
