#pragma once
#include <string>
#include <vector>

// A QR code's modules: a square `size` modules on a side, row by row from the top left; true is
// dark. The quiet zone around it is not included.
struct QrModules {
    int size = 0;
    std::vector<bool> dark;

    // Outside the square (the quiet zone) every module is light.
    bool Dark(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size && dark[std::size_t(y * size + x)]; }
};

// The modules drawn for a terminal, two module rows to a line with the half blocks "▀", "▄",
// "█" and the space, inside a quiet zone of 4 light modules on every side. With `colours`, each
// line sets black on white (the 256-colour palette's, which terminal themes leave alone) and
// resets after itself, so that the code reads the same on a dark terminal as on a light one;
// without, dark is the character's ink on the terminal's own background.
std::string HalfBlockQr(const QrModules& modules, bool colours);
