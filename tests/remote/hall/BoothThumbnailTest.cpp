// What a booth tells the hall beside its status: its late frames over the last 10 minutes, and
// its thumbnail at most every 10 s while the hall asks, small enough for 500 booths at once.
#include "platform/forms/SnapshotThumbnail.h"
#include "remote/hall/RecentFrames.h"
#include "remote/hall/ThumbnailPace.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const Instant kT0 = *ParseIsoInstant("2026-12-18T10:00:00Z");

TEST(RecentFrames, TheLastTenMinutesOfFrames)
{
    RecentFrames recent;
    // 60 frames a second, one late a second for the first 5 minutes, none after; a status
    // every 5 s.
    RecentFrames::Share share;
    for (int second = 0; second <= 900; second += 5) {
        const long late = std::min(second, 300);
        share = recent.Sample(kT0 + std::chrono::seconds(second), 60L * second, late);
        if (second == 300) {
            EXPECT_EQ(share.presented, 18000);
            EXPECT_EQ(share.late, 300);
            EXPECT_EQ(share.seconds, 300);
        }
    }
    // At 900 s the window reaches back to 300 s: none late since.
    EXPECT_EQ(share.seconds, 600);
    EXPECT_EQ(share.presented, 36000);
    EXPECT_EQ(share.late, 0);
    // Counts that went down (counted afresh) start the window again.
    share = recent.Sample(kT0 + 905s, 100, 1);
    EXPECT_EQ(share.presented, 0);
    EXPECT_EQ(share.seconds, 0);
    share = recent.Sample(kT0 + 915s, 700, 3);
    EXPECT_EQ(share.presented, 600);
    EXPECT_EQ(share.late, 2);
}

TEST(ThumbnailPace, AtOnceWhenAskedThenAtMostEveryTenSeconds)
{
    ThumbnailPace pace;
    EXPECT_EQ(pace.Asked(kT0), 0ms) << "the first ask: at once";
    EXPECT_EQ(pace.Asked(kT0), std::nullopt) << "one is due already";
    pace.Sent(kT0);
    EXPECT_EQ(pace.Asked(kT0 + 3s), 7000ms) << "10 s after the last";
    EXPECT_EQ(pace.Asked(kT0 + 5s), std::nullopt);
    pace.Sent(kT0 + 10s);
    EXPECT_EQ(pace.Asked(kT0 + 25s), 0ms) << "no ask for a while: at once";
}

TEST(SnapshotThumbnail, AJpegAtMost320WideAndSixteenKilobytes)
{
    // A busy picture, hard to compress: noise over 1280 x 800.
    PixelCopy copy;
    copy.width = 1280;
    copy.height = 800;
    copy.pixels.resize(std::size_t(copy.width) * std::size_t(copy.height));
    unsigned state = 12345;
    for (std::uint32_t& pixel : copy.pixels) {
        state = state * 1103515245u + 12345u;
        pixel = state >> 8;
    }
    for (const std::size_t limit : {std::size_t(16 * 1024), std::size_t(4 * 1024)}) {
        const std::string jpeg = SnapshotThumbnail(copy, 320, limit);
        ASSERT_FALSE(jpeg.empty());
        EXPECT_LE(jpeg.size(), limit);
        EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
        // The frame's width: the SOF0 marker's fields.
        const std::size_t sof = jpeg.find("\xFF\xC0");
        ASSERT_NE(sof, std::string::npos);
        const int height = (static_cast<unsigned char>(jpeg[sof + 5]) << 8) | static_cast<unsigned char>(jpeg[sof + 6]);
        const int width = (static_cast<unsigned char>(jpeg[sof + 7]) << 8) | static_cast<unsigned char>(jpeg[sof + 8]);
        EXPECT_LE(width, 320);
        EXPECT_EQ(width * 800, height * 1280) << "the copy's proportions";
    }
    EXPECT_TRUE(SnapshotThumbnail(PixelCopy{}, 320, 16 * 1024).empty());
    EXPECT_TRUE(SnapshotThumbnail(copy, 320, 100).empty()) << "nothing fits 100 bytes";
}

}  // namespace
