// The pairing code: modules drawn with half blocks inside their quiet zone, and what is drawn
// (the very text a terminal gets, colours and all) read back by a QR reader, zbarimg, from a
// picture of it; then `booth --control-url --qr` as a user runs it.
#include "remote/qr/QrCode.h"
#include "remote/qr/QrModules.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sets colour 16 (black) on colour 231 (white) from the 256-colour palette, so that block
// characters show as dark modules and spaces as light ones, whatever colours the terminal normally
// uses.
constexpr const char* kColours = "\x1b[38;5;16;48;5;231m";
constexpr const char* kReset = "\x1b[0m";

// '#' is a dark module, any other character a light one. The rows must form a square: `size` is
// taken from their number alone, and `dark` is filled row after row without checking their
// lengths.
QrModules Modules(const std::vector<std::string>& rows)
{
    QrModules modules;
    modules.size = int(rows.size());
    for (const std::string& row : rows)
        for (const char module : row)
            modules.dark.push_back(module == '#');
    return modules;
}

// The drawing read back into pixels, one a module (true: dark), as a terminal shows it: the
// colour codes left out, each character two modules, its top over its bottom.
std::vector<std::vector<bool>> Pixels(const std::string& drawing)
{
    std::vector<std::vector<bool>> pixels;
    std::istringstream lines(drawing);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<bool> top, bottom;
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] == '\x1b') {
                // Goes on just past the 'm' that ends the colour code, adding no pixels. What the
                // colours are is not looked at here.
                at = line.find('m', at) + 1;
                continue;
            }
            // Matches one whole character at `at`, and only then adds its two modules and moves on
            // by its length in bytes: 1 for a space, 3 for a half block in UTF-8.
            const auto take = [&](const char* text, bool up, bool down) {
                const std::string piece(text);
                if (line.compare(at, piece.size(), piece) != 0)
                    return false;
                top.push_back(up);
                bottom.push_back(down);
                at += piece.size();
                return true;
            };
            // The tries stop at the first match, so each character adds exactly one module to
            // `top` and one to `bottom`, and both rows stay equally long.
            if (!take(" ", false, false) && !take("\u2580", true, false) && !take("\u2584", false, true) &&
                !take("\u2588", true, true)) {
                ADD_FAILURE() << "a character that is no half block at byte " << at << " of " << line;
                return pixels;
            }
        }
        pixels.push_back(top);
        pixels.push_back(bottom);
    }
    return pixels;
}

// What zbarimg reads from the pixels drawn as a picture (PBM, 4 pixels a module); empty when it
// reads nothing.
std::string Scan(const std::vector<std::vector<bool>>& pixels, const std::filesystem::path& dir)
{
    constexpr int kScale = 4;
    const std::filesystem::path picture = dir / "code.pbm";
    {
        std::ofstream file(picture);
        // P1 is the text form of PBM: width, height, then 1 for black and 0 for white. A code of
        // 21 modules with its quiet zone is 29 wide, so 116 pixels here.
        file << "P1\n" << pixels.at(0).size() * kScale << " " << pixels.size() * kScale << "\n";
        for (const auto& row : pixels)
            for (int repeat = 0; repeat < kScale; ++repeat) {
                for (const bool dark : row)
                    for (int copy = 0; copy < kScale; ++copy)
                        file << (dark ? "1 " : "0 ");
                file << "\n";
            }
    }
    // Run in `dir`, where the picture was written, so the bare file name finds it. The block above
    // has closed the file by then; otherwise part of the picture might still be unwritten.
    const Outcome read = RunProgram("zbarimg", "--quiet --raw code.pbm", dir);
    std::string text = read.out;
    // zbarimg ends what it read with a line end that is not part of the code's text. Just one is
    // removed, so the comparison with the original text stays exact.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool HaveZbar() { return std::system("command -v zbarimg >/dev/null 2>&1") == 0; }

TEST(QrDrawing, TwoModuleRowsToALineWithHalfBlocksInsideAQuietZoneOfFour)
{
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::string> lines;  // without colours
    };
    // Four light modules on either side of codes one and two modules wide: 1 + 8 is 9 and 2 + 8 is
    // 10. One module also makes 9 rows, thus 5 lines, the last with only its top half inside the
    // drawing.
    const std::string blank9(9, ' '), blank10(10, ' ');
    const Case cases[] = {
        {"one dark module: the bottom row past the quiet zone's end is light", {"#"},
         {blank9, blank9, "    \u2580    ", blank9, blank9}},
        {"top and bottom", {"#.", ".#"}, {blank10, blank10, "    \u2580\u2584    ", blank10, blank10}},
        {"both and neither", {"##", "#."}, {blank10, blank10, "    \u2588\u2580    ", blank10, blank10}},
        {"a bottom row drawn on the next line", {"...", "...", "#.#"},
         {std::string(11, ' '), std::string(11, ' '), std::string(11, ' '), "    \u2580 \u2580    ", std::string(11, ' '),
          std::string(11, ' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string plain, coloured;
        for (const std::string& line : c.lines) {
            plain += line + "\n";
            // The colours are set and reset within each line, before the line end, so that they do
            // not run on into the rest of the terminal's row.
            coloured += kColours + line + kReset + "\n";
        }
        EXPECT_EQ(HalfBlockQr(Modules(c.rows), false), plain);
        EXPECT_EQ(HalfBlockQr(Modules(c.rows), true), coloured);
    }
}

class QrCode : public TempFolderTest {};

TEST_F(QrCode, WhatATerminalIsGivenScansAsTheTextAndATextTooLongIsRefused)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    // The last text is 301 bytes, which needs a much larger code than the two addresses and so
    // tries the drawing at another size.
    const std::string texts[] = {
        "http://192.168.1.20:8080/#token=0123456789abcdef0123456789abcdef",
        "https://[2001:db8::1]:8443/#token=FEDCBA9876543210fedcba9876543210",
        std::string(300, 'x') + "?",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::string error;
        const std::optional<QrModules> modules = EncodeQr(text, error);
        ASSERT_TRUE(modules) << error;
        // Version 1 is 21 modules wide and each further version adds 4, so the width less 17 must
        // divide by 4: 21 gives 4, 25 gives 8.
        EXPECT_EQ((modules->size - 17) % 4, 0) << "a QR code is 21, 25, 29, … modules wide";
        const std::optional<std::string> drawing = TerminalQr(text, true, error);
        ASSERT_TRUE(drawing) << error;
        const std::vector<std::vector<bool>> pixels = Pixels(*drawing);
        ASSERT_EQ(pixels.size() % 2, 0u);
        // Only the width is compared with the code. The height comes out one row more: an odd
        // width plus 8 is odd, and each line of text holds two rows, so 21 modules give 29 columns
        // but 30 rows.
        EXPECT_EQ(pixels.at(0).size(), std::size_t(modules->size + 8));
        EXPECT_EQ(Scan(pixels, dir), text);
    }
    std::string error;
    // Even the largest QR code holds fewer than 3000 bytes, so 8000 cannot fit, and the refusal
    // must name the length asked for.
    EXPECT_FALSE(EncodeQr(std::string(8000, 'x'), error));
    EXPECT_EQ(error, "cannot draw a QR code of 8000 bytes: too long for any QR code");
}

TEST_F(QrCode, TheBoothPrintsEachAddressOfItsPageAndItsCodeOnlyWithControlUrl)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const std::string tokenFile = (dir / "token").string();
    const Outcome printed =
        RunProgram(BOOTH_EXE, "--control-url --qr --control-listen 127.0.0.1:8080 --control-token-file '" + tokenFile + "'", dir);
    ASSERT_EQ(printed.code, 0) << printed.err;
    std::ifstream file(tokenFile);
    std::string token;
    file >> token;
    ASSERT_EQ(token.size(), 32u);
    const std::string url = "http://127.0.0.1:8080/#token=" + token;
    // The address must be the first line, alone and exact; all that follows its line end is taken
    // as the drawing.
    ASSERT_EQ(printed.out.substr(0, url.size() + 1), url + "\n");
    const std::string drawing = printed.out.substr(url.size() + 1);
    EXPECT_EQ(drawing.find('\x1b'), std::string::npos) << "no colour codes where standard output is no terminal";
    // Scanned from the program's real output, so the code must carry the same token as the printed
    // address and the token file.
    EXPECT_EQ(Scan(Pixels(drawing), dir), url);

    // Without --control-url the option is refused with exit code 2 and a message on standard
    // error, and standard output stays empty.
    const Outcome alone = RunProgram(BOOTH_EXE, "--qr", dir);
    EXPECT_EQ(alone.code, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_NE(alone.err.find("--qr goes with --control-url"), std::string::npos) << alone.err;
}

TEST_F(QrCode, TheHallPrintsItsPagesAddressAndItsCodeOnlyWithServeUrl)
{
    if (!HaveZbar())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const std::string tokenFile = (dir / "hall-token").string();
    // The same path as for the booth, through the other program and its own options: the token is
    // read from the file named here, and both the printed address and the scanned code must carry
    // it.
    const Outcome printed =
        RunProgram(BOOTH_HALL_EXE, "--serve 127.0.0.1:8090 --serve-url --qr --serve-token-file '" + tokenFile + "'", dir);
    ASSERT_EQ(printed.code, 0) << printed.err;
    std::ifstream file(tokenFile);
    std::string token;
    file >> token;
    ASSERT_EQ(token.size(), 32u);
    const std::string url = "http://127.0.0.1:8090/#token=" + token;
    ASSERT_EQ(printed.out.substr(0, url.size() + 1), url + "\n");
    EXPECT_EQ(Scan(Pixels(printed.out.substr(url.size() + 1)), dir), url);

    const Outcome alone = RunProgram(BOOTH_HALL_EXE, "--qr --mqtt mqtt://127.0.0.1:1", dir);
    EXPECT_EQ(alone.code, 2);
    EXPECT_NE(alone.err.find("--qr goes with --serve-url"), std::string::npos) << alone.err;
}

}  // namespace
