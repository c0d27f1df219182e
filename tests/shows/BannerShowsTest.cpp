#include "glyphs/Banner.h"
#include "platform/Big5.h"
#include "text/TextOutRotated.h"

#include "support/FormFixture.h"
#include "support/FrameLog.h"
#include "support/Raster.h"

#include <QImage>
#include <QTimer>

namespace {

using Positions = std::vector<std::pair<int, int>>;
const Positions kSixCells = {{0, 0}, {300, 0}, {600, 0}, {0, 300}, {300, 300}, {600, 300}};
const Positions kFiveCells = {{0, 0}, {300, 0}, {600, 0}, {150, 300}, {450, 300}};

class BannerShows : public FormFixture {
protected:
    TForm1* OpenOnce()
    {
        TForm1* f = Open(1000, 700);
        f->chkRepeat->SetChecked(false);
        log.Attach(f->Canvas());
        return f;
    }

    // Every cell square has its one-pixel black border (but where the last capture printed its
    // mask over the top-left corner of the window).
    void ExpectBorders(const Positions& cells)
    {
        for (auto [x, y] : cells) {
            for (int i = 40; i < 300; i += 7) {
                EXPECT_EQ(form->Canvas()->Pixel(x + i, y), clBlack) << x << "," << y;
                EXPECT_EQ(form->Canvas()->Pixel(x + 299, y + i), clBlack) << x << "," << y;
            }
        }
    }

    // Pixels of red ink, anti-aliased or not, on white.
    static int RedTinted(const TCanvas& canvas, int x0, int y0, int x1, int y1)
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                TColor c = canvas.Pixel(x, y);
                n += GetRValue(c) == 255 && GetGValue(c) == GetBValue(c) && GetGValue(c) < 200;
            }
        return n;
    }

    // A cell square with its top-left 40 x 40 corner blanked: later captures print there.
    static QImage WithoutCorner(QImage cell)
    {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                cell.setPixel(x, y, 0);
        return cell;
    }

    // The 300 x 300 square of a cell as a fresh banner spins `text` at `scale`, drawn in the
    // window's present fonts at (0, 0) and read back.
    QImage ReferenceCell(const char* text, float scale)
    {
        Banner banner;
        banner.SetText(text);
        banner.Capture(form->Canvas(), 0, 0);
        banner.DrawSpinning(form->Canvas(), 0, 0, scale, text);
        return form->Canvas()->Surface()->copy(0, 0, 300, 300);
    }

    FrameLog log;
};

TEST_F(BannerShows, DepartmentsSpinSixCellsOnceWithTheWelcomeLineAndTheLastMaskAtTheCorner)
{
    TForm1* f = OpenOnce();
    f->Button3Click(f);
    EXPECT_EQ(log.CellPositions(), kSixCells);
    EXPECT_EQ(log.frames.size(), 6u * 37u);
    ExpectBorders(kSixCells);
    EXPECT_GT(CountPixels(*f->Canvas(), 300, 620, 700, 650, clRed), 50) << "the welcome line";
    EXPECT_GT(RedTinted(*f->Canvas(), 0, 0, 21, 23), 30) << "系 printed by the last capture";
    EXPECT_EQ(f->Canvas()->Font.Color(), clRed);
}

TEST_F(BannerShows, PresidentSpinsThreeOverTwoCentred)
{
    TForm1* f = OpenOnce();
    f->BitBtn2Click(f);
    EXPECT_EQ(log.CellPositions(), kFiveCells);
    EXPECT_EQ(log.frames.size(), 5u * 37u);
    ExpectBorders(kFiveCells);
    EXPECT_GT(CountPixels(*f->Canvas(), 300, 620, 700, 650, clRed), 50);
    EXPECT_EQ(CountPixels(*f->Canvas(), 0, 300, 150, 600, clWhite), 150 * 300) << "left of the bottom row";
}

TEST_F(BannerShows, NewSpellsTheGuestTitleByBytePairs)
{
    struct Case {
        const char* title;  // as the combo box holds it, in UTF-8
        std::vector<std::string> pairs;  // the Big5 texts of the three top cells
    };
    const Case cases[] = {
        {"來賓們", {"\xa8\xd3", "\xbb\xab", "\xad\xcc"}},
        {"卜部長", {"\xa4\x52", "\xb3\xa1", "\xaa\xf8"}},
        {"cBoxGuest", {"cB", "ox", "Gu"}},
        {"卜部", {"\xa4\x52", "\xb3\xa1", ""}},  // four bytes: cell 3 is empty
        {"一二三四五六七八九十一二三四五六七八九十", {"\xa4\x40", "\xa4\x47", "\xa4\x54"}},  // 40 bytes
        {"é卜", {"?\xa4", "\x52", ""}},  // not in Big5: "?", then pairs by position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TForm1* f = OpenOnce();
        f->cBoxGuest->SetText(QStringToBig5(QString::fromUtf8(c.title)));
        f->bbtnNewClick(f);
        EXPECT_EQ(log.CellPositions(), kFiveCells);

        std::vector<QImage> shown;
        for (int x : {0, 300, 600})
            shown.push_back(f->Canvas()->Surface()->copy(x, 0, 300, 300));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(WithoutCorner(shown[size_t(i)]) == WithoutCorner(ReferenceCell(c.pairs[size_t(i)].c_str(), 0.66f)))
                << "cell " << i + 1;
        TearDown();
        SetUp();
        log = FrameLog{};
    }
}

TEST_F(BannerShows, RepeatClearedDuringTheSecondCycleEndsAfterIt)
{
    TForm1* f = Open(1000, 700);
    log.Attach(f->Canvas());
    f->Canvas()->OnChange = [f, previous = f->Canvas()->OnChange, this](const TRect* frame) {
        previous(frame);
        if (log.frames.size() == 6 * 37 + 1)  // the first frame of the second cycle
            f->chkRepeat->SetChecked(false);
    };
    f->Button3Click(f);
    EXPECT_EQ(log.frames.size(), 2u * 6u * 37u);
}

TEST_F(BannerShows, AClickDuringTheMessageLoopRunsThatShowInsideToItsEnd)
{
    TForm1* f = OpenOnce();
    // Waiting when the outer show first lets the message loop run: after its top row.
    QTimer::singleShot(0, [f] { f->BitBtn2->Click(); });
    f->Button3Click(f);

    Positions expected(kSixCells.begin(), kSixCells.begin() + 3);
    expected.insert(expected.end(), kFiveCells.begin(), kFiveCells.end());
    expected.insert(expected.end(), kSixCells.begin() + 3, kSixCells.end());
    EXPECT_EQ(log.CellPositions(), expected);
}


TEST_F(BannerShows, AWindowFontLeftTurnedTurnsTheMasksOfNewOnly)
{
    TForm1* f = OpenOnce();
    TextOutRotated(f->Canvas(), 500, 500, "A", 5, 25, 0, 0);  // as the falling letters leave it
    f->bbtnNewClick(f);
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 250) << "New's captures print turned and leave it so";
    QImage turnedCell = f->Canvas()->Surface()->copy(0, 0, 300, 300);

    f->Canvas()->Font.Assign(f->FontDialog1->Font);
    EXPECT_FALSE(WithoutCorner(turnedCell) == WithoutCorner(ReferenceCell("\xa8\xd3", 0.66f)))
        << "來 sampled from a turned print";

    TextOutRotated(f->Canvas(), 500, 500, "A", 5, 25, 0, 0);
    f->Button3Click(f);
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 0) << "the upright flower unturned the window font first";
    QImage uprightCell = f->Canvas()->Surface()->copy(0, 0, 300, 300);
    EXPECT_TRUE(WithoutCorner(uprightCell) == WithoutCorner(ReferenceCell("\xb9\x71", 0.66f))) << "電 upright";
}

}  // namespace
