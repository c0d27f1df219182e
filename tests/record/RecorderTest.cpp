/*
 * Runs Record with different options, then reads back what it wrote under the fixture's dir:
 * timing.txt, the PNG frames it names and, where asked for, an animated GIF. ReadTiming gives the
 * frames in order with the milliseconds each was shown, and the tests use that list as the key to
 * the pictures and the GIF's images. Pixels are checked by comparing a frame with the one before
 * it, with positions worked out again from the same random seed, or with the GIF's decoded images.
 * The last test covers outputs that cannot be written.
 */
#include "support/Recording.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST_F(Recorder, ABannerCycleIsSixTimesThirtySevenFramesEachInItsCellsSquareOneRefreshEach)
{
    RecordOptions options;
    options.show = ShowId::Banner;
    options.outDir = (dir / "out").string();
    // The cells reach x = 900 and y = 600, so 960 by 660 leaves room below them for the welcome
    // line's rows, 620 to 649.
    options.width = 960;
    options.height = 660;
    ASSERT_EQ(Record(options), 0) << log.str();
    EXPECT_NE(log.str().find("222 frames written"), std::string::npos) << log.str();

    const std::vector<TimedFrame> frames = ReadTiming(dir / "out" / "timing.txt");
    ASSERT_EQ(frames.size(), 222u) << "the opening is never on the screen for any time";
    double shown = 0;
    for (const TimedFrame& f : frames) {
        EXPECT_EQ(f.kind, "frame") << f.file;
        shown += f.shownMs;
    }
    // 222 frames at 60 a second last 3700 ms; the total may be off by one frame's time, about 16.7
    // ms.
    EXPECT_NEAR(shown, 222 * 1000.0 / 60.0, 1000.0 / 60.0);

    // Each frame changes only its cell's square, the corner where captures print their mask,
    // and, with the first frame (the opening's) and the last, the welcome line.
    const int cells[6][2] = {{0, 0}, {300, 0}, {600, 0}, {0, 300}, {300, 300}, {600, 300}};
    Picture previous;
    previous.width = 960;
    previous.height = 660;
    // White all over, so that everything the first frame draws counts as a change and is held to
    // the same rule as later ones.
    previous.pixels.assign(960 * 660, 0x00FFFFFF);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Picture current = Load(dir / "out" / frames[i].file);
        // With 37 frames to a cell, frames 0 to 36 belong to cell 0 and frame 37 starts cell 1 at
        // (300, 0); the last, 221, gives 221 / 37 = 5, at (600, 300).
        const int cx = cells[i / 37][0], cy = cells[i / 37][1];
        int strays = 0;
        for (int y = 0; y < 660; ++y)
            for (int x = 0; x < 960; ++x) {
                // Only changes since the previous frame matter: what earlier cells left on the
                // screen stays there and must not count as stray.
                if (current.At(x, y) == previous.At(x, y))
                    continue;
                const bool inCell = x >= cx && x < cx + 300 && y >= cy && y < cy + 300;
                const bool inCorner = x < 30 && y < 30;
                const bool welcome = (i == 0 || i == 221) && y >= 620 && y < 650;
                // Counted rather than expected pixel by pixel, so a bad frame gives one failure
                // with its total instead of thousands.
                strays += !inCell && !inCorner && !welcome;
            }
        EXPECT_EQ(strays, 0) << frames[i].file << " (cell " << i / 37 + 1 << ")";
        previous = current;
    }
}

// The sum of a GIF's frame delays, in hundredths of a second.
int TotalGifDelay(const std::string& path)
{
    // A file that cannot be opened or decoded gives -1, which no sum of delays can be, so the
    // caller's comparison fails.
    int error = 0, total = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // The slurp reads the whole file; only after it do ImageCount and the saved extension blocks
    // describe every image.
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return -1;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, i, &control);
        total += control.DelayTime;
    }
    DGifCloseFile(gif, &error);
    return total;
}

TEST_F(Recorder, TwoCyclesOfNewAreTwiceItsCellsAndTheGifLastsAsLong)
{
    RecordOptions options;
    options.show = ShowId::Guest;
    options.cycles = 2;
    options.width = 960;
    options.height = 660;
    options.outDir = (dir / "out").string();
    options.gifPath = (dir / "new.gif").string();
    ASSERT_EQ(Record(options), 0) << log.str();
    const std::vector<TimedFrame> frames = ReadTiming(dir / "out" / "timing.txt");
    ASSERT_EQ(frames.size(), 2u * 5u * 37u);
    double shown = 0;
    for (const TimedFrame& f : frames) {
        // New has no welcome line before its cells: the first one comes with the last frame of
        // the first cycle, which stays a frame of the animation.
        EXPECT_EQ(f.kind, "frame") << f.file;
        shown += f.shownMs;
    }
    // 2 cycles of 5 cells of 37 frames make 370 frames, about 6166.7 ms.
    EXPECT_NEAR(shown, 370 * 1000.0 / 60.0, 1000.0 / 60.0);
    // A GIF counts in hundredths, so a frame of 16.67 ms has no exact delay. Rounding each one to
    // 2 would give 7400 ms for 370 frames; staying within 10 ms of the whole needs the remainder
    // carried from frame to frame.
    EXPECT_NEAR(TotalGifDelay(options.gifPath) * 10.0, shown, 10.0);
}

TEST_F(Recorder, ASeedMakesTheFallingShowReproducibleWithTheLettersWhereItsDrawsPutThem)
{
    RecordOptions options;
    options.show = ShowId::Falling;
    options.seed = 4242;
    options.width = 640;
    options.height = 480;
    // The same options and seed run twice into separate folders, so the outputs can be compared
    // byte for byte.
    for (const char* out : {"one", "two"}) {
        options.outDir = (dir / out).string();
        ASSERT_EQ(Record(options), 0) << log.str();
    }
    const std::vector<TimedFrame> frames = ReadTiming(dir / "one" / "timing.txt");
    ASSERT_EQ(frames.size(), 50u) << "ten spinning frames and forty falling ones";
    for (const TimedFrame& f : frames)
        EXPECT_EQ(Contents(dir / "one" / f.file), Contents(dir / "two" / f.file)) << f.file;
    EXPECT_NE(Contents(dir / "one" / "timing.txt").find("message 1200.000 \"Start falling texts!\""), std::string::npos);

    // The first falling frame, frame 11: each glyph centred near its draws' (x, y); glyph 0
    // is not drawn when it rests.
    std::srand(4242);
    struct Placed {
        int x, y;
        bool drawn;
    };
    std::vector<Placed> placed;
    bool glyphZeroFalls = false;
    for (int i = 0; i < 120; ++i) {
        std::rand();  // angle
        std::rand();  // acceleration
        const int y = std::rand() % 200;
        const int x = std::rand() % 300;
        std::rand();  // letter
        const bool falls = std::rand() % 2 != 0;
        if (i == 0)
            glyphZeroFalls = falls;
        // Only glyph 0 depends on its falling draw; the other 119 are expected in the picture
        // whether they fall or rest.
        placed.push_back({x, y, i != 0 || glyphZeroFalls});
    }
    const Picture first = Load(dir / "one" / "frame-00011.png");
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i].drawn)
            continue;
        int ink = 0;
        // An 11 by 11 window around the point, cut off at the top and left edges. The other edges
        // need no limit: y is at most 199 + 5 and x at most 299 + 5, well inside 640 by 480.
        for (int y = std::max(0, placed[i].y - 5); y <= placed[i].y + 5; ++y)
            for (int x = std::max(0, placed[i].x - 5); x <= placed[i].x + 5; ++x)
                ink += first.At(x, y) != 0x00FFFFFF;
        EXPECT_GT(ink, 0) << "glyph " << i << " at " << placed[i].x << "," << placed[i].y;
    }
    // And no ink anywhere else: every non-white pixel lies within a letter's reach of a point.
    int strays = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (first.At(x, y) == 0x00FFFFFF)
                continue;
            bool near = false;
            // Reach is a square of 16 pixels each way. A glyph that is not drawn excuses no ink,
            // so a resting glyph 0 would show up as strays wherever no other letter is near.
            for (const Placed& p : placed)
                near = near || (p.drawn && std::abs(x - p.x) <= 16 && std::abs(y - p.y) <= 16);
            strays += !near;
        }
    EXPECT_EQ(strays, 0);
}

TEST_F(Recorder, TheGifHoldsThePngFramesLoopsAndCarriesTheDelays)
{
    RecordOptions options;
    options.show = ShowId::Falling;
    options.seed = 7;
    options.width = 400;
    options.height = 300;
    options.outDir = (dir / "out").string();
    options.gifPath = (dir / "show.gif").string();
    ASSERT_EQ(Record(options), 0) << log.str();
    const std::vector<TimedFrame> frames = ReadTiming(dir / "out" / "timing.txt");

    int error = 0;
    GifFileType* gif = DGifOpenFileName(options.gifPath.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(std::size_t(gif->ImageCount), frames.size());
    EXPECT_EQ(gif->SWidth, 400);
    EXPECT_EQ(gif->SHeight, 300);

    // NETSCAPE2.0 with a loop count of 0: for ever.
    bool loops = false;
    const SavedImage& firstImage = gif->SavedImages[0];
    // The application extension is saved as two blocks, the name and then its data, so they are
    // looked at in pairs and the last block is never a first half.
    for (int i = 0; i + 1 < firstImage.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = firstImage.ExtensionBlocks[i];
        const ExtensionBlock& next = firstImage.ExtensionBlocks[i + 1];
        loops = loops || (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1 &&
                          next.Bytes[1] == 0 && next.Bytes[2] == 0);
    }
    EXPECT_TRUE(loops);

    // The canvas is kept from image to image, because a GIF image may cover only part of the
    // screen and leave the rest as it was.
    std::vector<std::uint32_t> shown(400 * 300, 0x00FFFFFF);
    int totalDelay = 0;
    double totalMs = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        totalDelay += control.DelayTime;
        totalMs += frames[std::size_t(i)].shownMs;
        // Each delay may miss its frame's time by up to a hundredth; the check on the sum after
        // the loop keeps such misses from adding up.
        EXPECT_NEAR(control.DelayTime * 10.0, frames[std::size_t(i)].shownMs, 10.0) << frames[std::size_t(i)].file;

        const SavedImage& image = gif->SavedImages[i];
        // An image's own colour table takes precedence over the file's global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                // Image coordinates are moved by Left and Top onto the 400-wide canvas, and the
                // colour is packed as 0xRRGGBB to match the white used throughout.
                shown[std::size_t(image.ImageDesc.Top + y) * 400 + std::size_t(image.ImageDesc.Left + x)] =
                    (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
            }
        const Picture png = Load(dir / "out" / frames[std::size_t(i)].file);
        int differ = 0;
        // Only white against non-white is compared: a GIF image has at most 256 colours, so shades
        // may differ from the PNG, but ink may be neither lost nor added.
        for (std::size_t p = 0; p < shown.size(); ++p)
            differ += (shown[p] == 0x00FFFFFF) != (png.pixels[p] == 0x00FFFFFF);
        EXPECT_EQ(differ, 0) << "non-white pixels of " << frames[std::size_t(i)].file;
    }
    EXPECT_NEAR(totalDelay * 10.0, totalMs, 10.0);
    // Closing frees the saved images and colour tables, so it comes after their last use.
    DGifCloseFile(gif, &error);
}

TEST_F(Recorder, AnOutputThatCannotBeWrittenIsRefusedAndLeavesNothing)
{
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // first case runs.
    std::ofstream(dir / "a-file") << "x";
    struct Case {
        const char* name;
        std::string out, gif;
    };
    const Case cases[] = {
        {"--out names a file", (dir / "a-file").string(), ""},
        {"a folder that cannot be made", "/proc/booth-record-test", ""},
        {"a GIF in a missing folder", "", (dir / "no-such" / "show.gif").string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordOptions options;
        options.show = ShowId::Clock;
        options.outDir = c.out;
        options.gifPath = c.gif;
        EXPECT_EQ(Record(options), 2) << c.out << c.gif;
        EXPECT_NE(log.str().find("booth-record: cannot write"), std::string::npos) << log.str();
    }
    // The walk covers subfolders too, so a half-written GIF or a folder made before the refusal
    // would be found; a-file, made by the test itself, is the one entry allowed.
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "a-file") << "left behind: " << entry.path();
}

}  // namespace
