// What booth-record writes besides PNG frames: a GIF that plays at the booth's speed, videos
// that keep every frame's time, a WebP with the GIF's pictures, a cropped stretch of the
// timeline; and outputs that are whole or absent.
#include "glyphs/Random.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "record/VideoOutput.h"

#include "support/BuildPaths.h"
#include "support/Recording.h"
#include "support/RunProgram.h"
#include "support/VideoDecoding.h"

#include <gtest/gtest.h>

#include <webp/demux.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace fs = std::filesystem;

namespace {

// Every delay at least 2 hundredths, the total that of the timeline within one, FFmpeg's
// reader finding the same length, each GIF frame the timeline's picture at its start, and
// every picture on the screen for 20 ms or more (the pauses) there with its length.
TEST_F(Recorder, GifsPlayAtTheBoothsSpeed)
{
    struct Case {
        const char* name;
        ShowId show;
        int width, height;
    };
    const Case cases[] = {
        {"banner: 60 frames a second", ShowId::Banner, 960, 660},
        {"falling: pauses", ShowId::Falling, 400, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordOptions options;
        options.show = c.show;
        options.seed = 11;
        options.width = c.width;
        options.height = c.height;
        options.outDir = (dir / c.name).string();
        options.gifPath = (dir / (std::string(c.name) + ".gif")).string();
        ASSERT_EQ(Record(options), 0) << log.str();
        const std::vector<TimedFrame> timeline = ReadTiming(fs::path(options.outDir) / "timing.txt");
        const double totalMs = timeline.back().startMs + timeline.back().shownMs;
        const GifFrames gif = ReadGif(options.gifPath);
        ASSERT_TRUE(gif.ok);
        for (std::size_t i = 0; i < gif.delays.size(); ++i)
            EXPECT_GE(gif.delays[i], 2) << "GIF frame " << i;
        const int total = std::accumulate(gif.delays.begin(), gif.delays.end(), 0);
        EXPECT_NEAR(total * 10.0, totalMs, 10.0);

        AVFormatContext* container = nullptr;
        ASSERT_GE(avformat_open_input(&container, options.gifPath.c_str(), nullptr, nullptr), 0);
        avformat_find_stream_info(container, nullptr);
        EXPECT_NEAR(double(container->duration) / 1000.0, totalMs, 10.0) << "FFmpeg's reader";
        avformat_close_input(&container);

        std::vector<bool> shown(timeline.size(), false);
        int startCs = 0;
        for (std::size_t k = 0; k < gif.pictures.size(); ++k) {
            const std::size_t i = FrameAt(timeline, startCs * 10.0);
            shown[i] = true;
            EXPECT_EQ(DifferingInk(gif.pictures[k], Load(fs::path(options.outDir) / timeline[i].file)), 0)
                << "GIF frame " << k << " at " << startCs * 10 << " ms, " << timeline[i].file;
            if (timeline[i].shownMs >= 20 && k + 1 < gif.pictures.size()) {
                EXPECT_NEAR(gif.delays[k] * 10.0, timeline[i].startMs + timeline[i].shownMs - startCs * 10.0, 10.0)
                    << "a picture of 20 ms or more keeps its length: " << timeline[i].file;
            }
            startCs += gif.delays[k];
        }
        for (std::size_t i = 0; i < timeline.size(); ++i) {
            if (timeline[i].shownMs >= 20) {
                EXPECT_TRUE(shown[i]) << timeline[i].file << " (" << timeline[i].shownMs << " ms) was dropped";
            }
        }
    }
}

// The MP4's index comes before its data: it plays from its first bytes.
bool IndexBeforeData(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string order;
    unsigned char header[8];
    while (file.read(reinterpret_cast<char*>(header), 8)) {
        const std::uint64_t size = (std::uint64_t(header[0]) << 24) | (std::uint64_t(header[1]) << 16) |
                                   (std::uint64_t(header[2]) << 8) | header[3];
        const std::string type(reinterpret_cast<char*>(header + 4), 4);
        if (type == "moov")
            return true;
        if (type == "mdat" || size < 8)
            return false;
        file.seekg(std::streamoff(size - 8), std::ios::cur);
    }
    return false;
}

TEST_F(Recorder, VideosKeepEveryFramesTimeAndItsPicture)
{
    struct Case {
        const char* name;
        ShowId show;
        const char* file;
        std::optional<TRect> crop;
        int width, height;
    };
    const Case cases[] = {
        {"banner as MP4: 60 frames a second", ShowId::Banner, "banner.mp4", Rect(0, 0, 600, 300), 960, 660},
        {"banner as WebM", ShowId::Banner, "banner.webm", Rect(0, 0, 600, 300), 960, 660},
        {"clock as MP4: its pauses whole, an odd size", ShowId::Clock, "clock.mp4", std::nullopt, 641, 641},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordOptions options;
        options.show = c.show;
        options.width = c.width;
        options.height = c.height;
        options.crop = c.crop;
        options.outDir = (dir / (std::string(c.file) + "-frames")).string();
        options.videoPath = (dir / c.file).string();
        ASSERT_EQ(Record(options), 0) << log.str();
        const std::vector<TimedFrame> timeline = ReadTiming(fs::path(options.outDir) / "timing.txt");
        const DecodedVideo video = DecodeVideo(options.videoPath);
        ASSERT_EQ(video.frames.size(), timeline.size()) << video.codec;
        const double endMs = timeline.back().startMs + timeline.back().shownMs;
        EXPECT_NEAR(video.durationMs, endMs, 1.0) << "the last frame keeps its time";
        double sum = 0, worst = 100;
        for (std::size_t i = 0; i < timeline.size(); ++i) {
            EXPECT_NEAR(video.frames[i].ms, timeline[i].startMs, 0.5) << timeline[i].file;
            const double psnr = Psnr(video.frames[i].luma, LumaOf(Load(fs::path(options.outDir) / timeline[i].file)));
            worst = std::min(worst, psnr);
            sum += psnr;
        }
        EXPECT_GE(worst, 35.0);
        EXPECT_GE(sum / double(timeline.size()), 38.0);
        if (std::string(c.file).find(".mp4") != std::string::npos) {
            EXPECT_TRUE(IndexBeforeData(options.videoPath));
        }
    }
}

// A WebP picture on the screen at a time, from its frames' ends.
struct WebpFrames {
    std::vector<Picture> pictures;
    std::vector<int> endsMs;
};

WebpFrames ReadWebp(const std::string& path)
{
    WebpFrames frames;
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder)
        return frames;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &end))
            break;
        Picture picture;
        picture.width = int(info.canvas_width);
        picture.height = int(info.canvas_height);
        picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height));
        std::memcpy(picture.pixels.data(), pixels, picture.pixels.size() * 4);
        for (std::uint32_t& p : picture.pixels)
            p &= 0x00FFFFFF;
        frames.pictures.push_back(std::move(picture));
        frames.endsMs.push_back(end);
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

TEST_F(Recorder, TheWebpShowsTheGifsPicturesAtTheGifsTimes)
{
    RecordOptions options;
    options.show = ShowId::President;
    options.width = 960;
    options.height = 660;
    options.gifPath = (dir / "president.gif").string();
    options.webpPath = (dir / "president.webp").string();
    ASSERT_EQ(Record(options), 0) << log.str();
    const GifFrames gif = ReadGif(options.gifPath);
    const WebpFrames webp = ReadWebp(options.webpPath);
    ASSERT_TRUE(gif.ok);
    ASSERT_FALSE(webp.pictures.empty());
    EXPECT_LT(fs::file_size(options.webpPath), fs::file_size(options.gifPath) / 2);
    int startCs = 0;
    for (std::size_t k = 0; k < gif.pictures.size(); ++k) {
        std::size_t w = 0;
        while (w + 1 < webp.endsMs.size() && webp.endsMs[w] <= startCs * 10)
            ++w;
        EXPECT_EQ(DifferingInk(gif.pictures[k], webp.pictures[w]), 0) << "at " << startCs * 10 << " ms";
        startCs += gif.delays[k];
    }
    EXPECT_NEAR(webp.endsMs.back(), startCs * 10, 10);
}

TEST_F(Recorder, ACroppedStretchIsThePartOfTheWholeRecordingItNames)
{
    RecordOptions whole;
    whole.show = ShowId::Banner;
    whole.width = 960;
    whole.height = 660;
    whole.outDir = (dir / "whole").string();
    ASSERT_EQ(Record(whole), 0) << log.str();
    RecordOptions part = whole;
    part.outDir = (dir / "part").string();
    part.crop = Rect(300, 0, 600, 300);
    part.fromMs = 1000;
    part.toMs = 2000;
    ASSERT_EQ(Record(part), 0) << log.str();

    const std::vector<TimedFrame> all = ReadTiming(dir / "whole" / "timing.txt");
    const std::vector<TimedFrame> cut = ReadTiming(dir / "part" / "timing.txt");
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.front().startMs, 0);
    EXPECT_NEAR(cut.back().startMs + cut.back().shownMs, 1000, 1e-6);
    for (const TimedFrame& f : cut) {
        const Picture piece = Load(dir / "part" / f.file);
        ASSERT_EQ(piece.width, 300);
        ASSERT_EQ(piece.height, 300);
        // The picture in the middle of the frame's time: timing.txt's times are rounded.
        const Picture full = Load(dir / "whole" / all[FrameAt(all, 1000 + f.startMs + f.shownMs / 2)].file);
        int differ = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 300; ++x)
                differ += piece.At(x, y) != full.At(300 + x, y);
        EXPECT_EQ(differ, 0) << f.file;
    }
}

TEST_F(Recorder, AWriteFailureLeavesNoOutputAndNoTemporaryFile)
{
    struct Case {
        const char* name;
        const char* arguments;
        const char* file;
    };
    const Case cases[] = {
        {"frames", "--out frames", "frames/frame-"},
        {"GIF", "--gif show.gif", "show.gif"},
        {"WebP", "--webp show.webp", "show.webp"},
        {"MP4", "--video show.mp4", "show.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A disk that fills up after 64 kB: writing past it fails (the signal that would end
        // the program instead is ignored).
        const Outcome outcome =
            RunProgram(BOOTH_RECORD_EXE, std::string("banner ") + c.arguments, dir, "", "ulimit -f 128; trap '' XFSZ; ");
        EXPECT_EQ(outcome.code, 1);
        EXPECT_EQ(outcome.err.rfind(std::string("booth-record: cannot write ") + c.file, 0), 0u) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_TRUE(fs::is_empty(dir)) << "left behind: " << fs::directory_iterator(dir)->path();
    }
}

TEST_F(Recorder, AnotherRecordingReplacesAFolderOfFramesWholeAndNothingElse)
{
    RecordOptions options;
    options.show = ShowId::Falling;
    options.seed = 3;
    options.width = 400;
    options.height = 300;
    options.outDir = (dir / "frames").string();
    ASSERT_EQ(Record(options), 0) << log.str();
    ASSERT_TRUE(fs::exists(dir / "frames" / "frame-00050.png"));
    options.show = ShowId::Clock;
    ASSERT_EQ(Record(options), 0) << log.str();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "frames"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), ReadTiming(dir / "frames" / "timing.txt").size() + 1);
    EXPECT_EQ(names.back(), "timing.txt");
    EXPECT_EQ(names[names.size() - 2], "frame-" + std::string(5 - std::to_string(names.size() - 1).size(), '0') +
                                           std::to_string(names.size() - 1) + ".png");
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename(), "frames") << "left behind";

    // A folder that holds anything else is not a recording's: it is refused as it is.
    std::ofstream(dir / "frames" / "notes.txt") << "mine";
    EXPECT_EQ(Record(options), 2);
    EXPECT_NE(log.str().find("holds other files than a recording's (notes.txt)"), std::string::npos) << log.str();
    EXPECT_TRUE(fs::exists(dir / "frames" / "notes.txt"));
}

// A folder named with a slash at its end ("frames/", as a shell's completion writes it) is the
// same folder: made, and replaced by the next recording, with nothing left beside it.
TEST_F(Recorder, AFolderNamedWithATrailingSlashIsTheSameFolder)
{
    RecordOptions options;
    options.show = ShowId::Falling;
    options.seed = 3;
    options.width = 400;
    options.height = 300;
    for (const char* name : {"frames/", "frames//", "frames"}) {
        SCOPED_TRACE(name);
        options.outDir = (dir / name).string();
        ASSERT_EQ(Record(options), 0) << log.str();
        EXPECT_TRUE(fs::exists(dir / "frames" / "frame-00050.png"));
        EXPECT_TRUE(fs::exists(dir / "frames" / "timing.txt"));
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename(), "frames") << "left behind";
    }
}

TEST_F(Recorder, FilesTakeTheUsersUmaskAndAFailingShowWritesNothing)
{
    const std::pair<const char*, const char*> outputs[] = {{"--gif", "clock.gif"}, {"--webp", "clock.webp"}, {"--video", "clock.mp4"}};
    for (const auto& [option, file] : outputs) {
        SCOPED_TRACE(file);
        // A umask that leaves the group write permission: neither a fixed 0644 nor a mode
        // masked with the usual 022 gives 0664.
        EXPECT_EQ(RunProgram(BOOTH_RECORD_EXE, std::string("clock ") + option + " " + file, dir, "", "umask 002; ").code, 0);
        struct stat status {};
        ASSERT_EQ(stat((dir / file).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0664u);
        fs::remove(dir / file);
    }

    RecordOptions options;
    options.show = ShowId::Clock;
    // The falling show draws its letters from the random helpers: one that fails fails the show.
    options.show = ShowId::Falling;
    options.outDir = (dir / "frames").string();
    SetRandomSourceForTesting([]() -> int { throw Exception("no randomness"); });
    EXPECT_EQ(Record(options), 1);
    SetRandomSourceForTesting(nullptr);
    EXPECT_NE(log.str().find("no randomness"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("the show failed; nothing is written"), std::string::npos) << log.str();
    EXPECT_TRUE(fs::is_empty(dir));
}

// An exception that leaves a recording (here the log's stream failing, with exceptions on, as
// the warning about a guest title Big5 cannot hold is written) leaves no output behind, and the
// window and the seed as they were before it: Form1 never points at the recording's destroyed
// window.
TEST_F(Recorder, AnExceptionLeavesNoOutputAndPutsTheWindowAndSeedBack)
{
    struct Refusing : std::streambuf {
        int overflow(int) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } refusing;
    std::ostream failingLog(&refusing);
    failingLog.exceptions(std::ios::badbit | std::ios::failbit);
    RecordOptions options;
    options.show = ShowId::Guest;
    options.options.guest = "Caf\xc3\xa9";
    options.seed = 7;
    options.gifPath = (dir / "show.gif").string();
    options.outDir = (dir / "frames").string();
    TForm1* const before = Form1;
    const FixedSeedScope outer(123);
    EXPECT_THROW(RecordShow(options, failingLog, false), std::ios_base::failure);
    EXPECT_EQ(Form1, before);
    EXPECT_TRUE(fs::is_empty(dir)) << "left behind: " << fs::directory_iterator(dir)->path();
    // The seed in effect before is in effect again: the same letters as a recording with it.
    SeedRandom();
    const int first = std::rand();
    std::srand(123);
    EXPECT_EQ(first, std::rand());
}

// An encoder that refuses to be flushed (here: flushed a second time) is an error that says so.
TEST_F(Recorder, AnEncoderThatCannotBeFlushedSaysSo)
{
    const std::string path = (dir / "show.mp4").string();
    VideoOutput video(path, VideoOutput::Format::Mp4);
    std::string error;
    ASSERT_TRUE(video.Start(16, 16, error)) << error;
    std::vector<std::uint32_t> white(16 * 16, 0x00FFFFFF);
    ASSERT_TRUE(video.Add(TimedPicture{white.data(), 16, 16, Rect(0, 0, 16, 16), 0, 100, "frame"}, error)) << error;
    ASSERT_TRUE(video.Finish(100, error)) << error;
    EXPECT_FALSE(video.Finish(100, error));
    EXPECT_EQ(error.rfind("cannot write " + path + ": the encoder could not be flushed (", 0), 0u) << error;
}

// At a zoom the frames are that much larger, and a cell's one-pixel border fills exactly the
// fine pixels of its logical pixels: two wide at zoom 2, one or two at zoom 1.5.
TEST_F(Recorder, ZoomedFramesAreLargerAndTheirBordersFillTheirFinePixels)
{
    for (double zoom : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        RecordOptions options;
        options.show = ShowId::Banner;
        options.width = 960;
        options.height = 660;
        options.zoom = zoom;
        options.toMs = 200;  // the first frames of the first cell
        options.outDir = (dir / ("zoom-" + std::to_string(zoom))).string();
        ASSERT_EQ(Record(options), 0) << log.str();
        const std::vector<TimedFrame> timeline = ReadTiming(fs::path(options.outDir) / "timing.txt");
        ASSERT_GE(timeline.size(), 5u);
        const Picture frame = Load(fs::path(options.outDir) / timeline[4].file);
        auto fine = [zoom](int v) { return int(std::floor(v * zoom)); };
        EXPECT_EQ(frame.width, fine(960));
        EXPECT_EQ(frame.height, fine(660));
        // The cell's left and right borders (logical columns 0 and 299) down its middle rows,
        // and its top border (row 0) along its middle columns.
        int wrong = 0;
        for (int y = fine(20); y < fine(280); ++y) {
            for (int x = fine(0); x < fine(1); ++x)
                wrong += frame.At(x, y) != 0;
            wrong += frame.At(fine(1), y) == 0;
            for (int x = fine(299); x < fine(300); ++x)
                wrong += frame.At(x, y) != 0;
            wrong += frame.At(fine(299) - 1, y) == 0;
        }
        for (int x = fine(20); x < fine(280); ++x) {
            for (int y = fine(0); y < fine(1); ++y)
                wrong += frame.At(x, y) != 0;
            wrong += frame.At(x, fine(1)) == 0;
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
