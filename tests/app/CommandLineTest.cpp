/*
 * Runs the built booth and booth-record as child processes in a temporary folder and checks what a
 * caller gets from them: the exit code, the text on standard output and standard error, and the
 * files left behind. The cases tell code 2, for options that cannot be used, from code 3, for a
 * display that cannot be opened, and from 0. The limits of the font height are tried on the parser
 * itself, with no process started.
 */
#include "app/BoothArguments.h"
#include "app/Version.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "platform/canvas/DrawRecorder.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using CommandLine = TempFolderTest;

// The rows run one after another in the same folder, so a file left by one of them also fails the
// rows after it.
TEST_F(CommandLine, BadInputGetsOneLineAndExitCodeTwoAndWritesNothing)
{
    struct Case {
        const char* program;
        const char* arguments;
        // A part of what standard error must contain; the text around it is left open.
        const char* message;
    };
    // Sizes, crops and zooms can be wrong in form or in range. 0x100 is well formed, 0 wide by 100
    // high, so the message about the range is due. A crop is measured against the frame: 1000 +
    // 300 = 1300 passes the width of 1280, and 961 passes 960 by one. A zoom of 3 is allowed by
    // itself, but 8192 * 3 = 24576 is over 16384.
    const Case cases[] = {
        {BOOTH_RECORD_EXE, "fireworks --out out", "unknown show \"fireworks\""},
        {BOOTH_RECORD_EXE, "banner --out out --size 1280", "--size is WIDTHxHEIGHT"},
        {BOOTH_RECORD_EXE, "banner --out out --size 12x34x5", "--size is WIDTHxHEIGHT"},
        {BOOTH_RECORD_EXE, "banner --out out --size 0x100", "outside 1x1 to 8192x8192"},
        {BOOTH_RECORD_EXE, "banner --out out --size 8193x100", "outside 1x1 to 8192x8192"},
        {BOOTH_RECORD_EXE, "banner --out out --font Arial", "a font is FACE,HEIGHT,COLOR"},
        {BOOTH_RECORD_EXE, "banner --out out --font Arial,big,red", "height \"big\""},
        {BOOTH_RECORD_EXE, "banner --out out --font Arial,-21,mauve", "colour \"mauve\""},
        {BOOTH_RECORD_EXE, "banner --out out --cycles 0", "--cycles takes a whole number"},
        {BOOTH_RECORD_EXE, "banner", "nothing to write"},
        {BOOTH_RECORD_EXE, "banner --out out --after nothing", "unknown show \"nothing\""},
        {BOOTH_RECORD_EXE, "--out out", "which show?"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --crop 1000,0,300,300", "--crop 1000,0,300,300 is outside the client area (1280x720)"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --size 960x660 --crop 0,0,961,10", "is outside the client area (960x660)"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --crop 10,10,0,300", "--crop 10,10,0,300 is empty"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --crop 10,10,300", "--crop is X,Y,WIDTH,HEIGHT"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --from 2000 --to 1000", "--from 2000 is not before --to 1000"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --from soon", "--from takes a time in milliseconds"},
        {BOOTH_RECORD_EXE, "banner --video out.avi", "--video writes FILE.mp4 (H.264) or FILE.webm (VP9)"},
        {BOOTH_RECORD_EXE, "banner --webp out.webp --from 99999", "nothing to write: the show's timeline ends at"},
        {BOOTH_EXE, "--show fireworks", "unknown show \"fireworks\""},
        {BOOTH_EXE, "--show 'fire\nworks\x1b[2J'", "unknown show \"fire\\nworks\\x1b[2J\""},
        {BOOTH_EXE, "--font Arial,-21", "a font is FACE,HEIGHT,COLOR"},
        {BOOTH_EXE, "--frobnicate", "unknown option \"--frobnicate\""},
        {BOOTH_EXE, "--guest", "--guest needs a value"},
        {BOOTH_EXE, "--show banner,fireworks", "unknown show \"fireworks\""},
        {BOOTH_EXE, "--show banner:0,clock", "\"banner:0\": the count of cycles is a whole number from 1 to 10000"},
        {BOOTH_EXE, "--show falling:2", "\"falling:2\": only banner, president and guest run in cycles"},
        {BOOTH_EXE, "--show guest --guests missing.txt", "cannot read the guest titles in missing.txt"},
        {BOOTH_EXE, "--show guest --guests bad-guests.txt", "bad-guests.txt line 2: \"Caf\xc3\xa9\" has characters code page 950 cannot hold"},
        {BOOTH_EXE, "--loop", "--loop plays the list of --show"},
        {BOOTH_EXE, "--message-seconds soon", "--message-seconds takes a number of seconds from 0 to 3600"},
        {BOOTH_EXE, "--zoom 0", "--zoom takes a number from 1 to 4 (fractions allowed) or fit, not \"0\""},
        {BOOTH_EXE, "--zoom 5", "--zoom takes a number from 1 to 4 (fractions allowed) or fit, not \"5\""},
        {BOOTH_EXE, "--zoom x", "--zoom takes a number from 1 to 4 (fractions allowed) or fit, not \"x\""},
        {BOOTH_EXE, "--zoom -2", "--zoom takes a number from 1 to 4"},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --zoom 4.5", "--zoom takes a number from 1 to 4 (fractions allowed), not \"4.5\""},
        {BOOTH_RECORD_EXE, "banner --gif out.gif --size 8192x8192 --zoom 3", "makes frames larger than 16384 pixels a side"},
    };
    std::ofstream(dir / "bad-guests.txt") << "\xe4\xbe\x86\xe8\xb3\x93\xe5\x80\x91\nCaf\xc3\xa9\n";  // 來賓們, Café
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.arguments);
        const Outcome outcome = RunProgram(c.program, c.arguments, dir);
        EXPECT_EQ(outcome.code, 2);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        // One newline in all means one line. The row with a newline and an escape character inside
        // the show's name passes because the message spells both out as backslash sequences.
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_FALSE(fs::exists(dir / "out"));
        // Catches output under other names too, such as out.gif or out.webp, which the check for
        // "out" would let through.
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename(), "bad-guests.txt") << "left behind";
    }
}

// The limits are tried from both sides: -2000 and 2000 pass, -2001 and 2001 fail, and 0 fails
// between them. At 96 dots per inch 999 points are 999 * 96 / 72 = 1332 pixels, so the range has
// to reach past that.
TEST(FontOption, HeightsFromMinusToPlusTwoThousandButZeroAreAccepted)
{
    struct Case {
        const char* name;
        const char* height;
        bool accepted;
    };
    const Case cases[] = {
        {"the default display font", "-21", true},
        {"the font chooser's 999 points", "-1332", true},
        {"the lowest", "-2000", true},
        {"the highest", "2000", true},
        {"below the lowest", "-2001", false},
        {"above the highest", "2001", false},
        {"zero", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Face and colour are good in each row, so the height alone decides the result.
        const std::optional<FontSpec> font = ParseFontSpec(std::string("Arial,") + c.height + ",red", error);
        ASSERT_EQ(font.has_value(), c.accepted) << error;
        // A refused row gets here with an empty font, so there is no height to compare.
        if (font) {
            EXPECT_EQ(font->height, std::atoi(c.height));
        }
    }
}

// Code 3 lets a caller tell a display problem from a bad option. The first run has to find no
// DISPLAY in the child's environment; the second names a display that no server is expected to
// answer.
TEST_F(CommandLine, WithoutADisplayTheBoothSaysSoAndEndsWithCodeThree)
{
    const Outcome unset = RunProgram(BOOTH_EXE, "", dir);
    EXPECT_EQ(unset.code, 3);
    EXPECT_NE(unset.err.find("booth: a graphical display is needed (DISPLAY is not set)"), std::string::npos) << unset.err;
    // A display that cannot be reached: as before the session is up.
    const Outcome unreachable = RunProgram(BOOTH_EXE, "", dir, "DISPLAY=:987 ");
    EXPECT_EQ(unreachable.code, 3);
    EXPECT_NE(unreachable.err.find("booth: cannot open the display :987"), std::string::npos) << unreachable.err;
    EXPECT_EQ(std::count(unreachable.err.begin(), unreachable.err.end(), '\n'), 1) << unreachable.err;
}

// Qt's offscreen platform needs no display, so the program gets as far as looking up the screen.
// The expected text stops after index 0 because the rest of the list depends on the platform.
TEST_F(CommandLine, AScreenThatIsNotThereGetsOneLineAndExitCodeTwo)
{
    const Outcome outcome = RunProgram(BOOTH_EXE, "--screen HDMI-9", dir, "QT_QPA_PLATFORM=offscreen ");
    EXPECT_EQ(outcome.code, 2);
    EXPECT_NE(outcome.err.find("booth: no screen \"HDMI-9\"; the screens are 0 "), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

TEST_F(CommandLine, BothProgramsTellTheVersionSetInTheBuild)
{
    // std::pair turns the string literals into const char*, so both pairs have one type, which a
    // braced list in a range-for needs.
    for (const auto& [program, name] : {std::pair{BOOTH_EXE, "booth"}, std::pair{BOOTH_RECORD_EXE, "booth-record"}}) {
        const Outcome outcome = RunProgram(program, "--version", dir);
        EXPECT_EQ(outcome.code, 0);
        // The whole output is compared, so anything printed besides the name, the version and the
        // newline fails.
        EXPECT_EQ(outcome.out, std::string(name) + " " + kBoothVersion + "\n");
    }
}

TEST_F(CommandLine, HelpListsTheOptions)
{
    for (const char* program : {BOOTH_EXE, BOOTH_RECORD_EXE}) {
        const Outcome outcome = RunProgram(program, "--help", dir);
        EXPECT_EQ(outcome.code, 0);
        for (const char* option : {"--guest", "--font"})
            EXPECT_NE(outcome.out.find(option), std::string::npos) << program;
    }
}

TEST_F(CommandLine, AGuestTitleBig5CannotHoldIsDrawnWithQuestionMarksAfterAWarning)
{
    const Outcome outcome = RunProgram(BOOTH_RECORD_EXE, "guest --guest 'é卜' --size 200x200 --gif show.gif", dir);
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("warning: the guest title has characters code page 950 cannot hold"), std::string::npos)
        << outcome.err;
    EXPECT_TRUE(fs::exists(dir / "show.gif"));
}

}  // namespace
