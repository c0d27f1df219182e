#include "glyphs/Banner.h"
#include "platform/base/Big5.h"
#include "text/TextOutRotated.h"

#include "support/FormFixture.h"
#include "support/FrameLog.h"
#include "support/Raster.h"
#include "support/ShowRecording.h"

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

// A cell as the shows' tables give it: its character (Big5), the corner of its square, its
// scale, and what follows it.
enum class Then { Nothing, Loop, WelcomeAndLoop };
struct Cell {
    std::string text;
    int x, y;
    float scale;
    Then then;
};

const std::string kWelcome =
    "\xab\x43\xb4\x50\xb9\x71\xbe\xf7\xa8\x74\xa1\x42\xb9\x71\xb8\xa3\xbb\x50\xb3\x71\xb0\x54\xa8\x74"
    " \xc5\x77\xaa\xef\xb1\x7a\xa1\x49\xa1\x49";  // 青嵐電機系、電腦與通訊系 歡迎您！！
const std::vector<Cell> kDepartmentTable = {
    {"\xb9\x71", 0, 0, 0.66f, Then::Nothing},     {"\xbe\xf7", 300, 0, 0.7f, Then::Nothing},
    {"\xa8\x74", 600, 0, 0.66f, Then::Loop},      {"\xb9\x71", 0, 300, 0.66f, Then::Nothing},
    {"\xb3\x71", 300, 300, 0.7f, Then::Nothing},  {"\xa8\x74", 600, 300, 0.66f, Then::WelcomeAndLoop},
};
const std::vector<Cell> kPresidentTable = {
    {"\xba\xc2", 0, 0, 0.66f, Then::Nothing},    {"\xc1\x60", 300, 0, 0.7f, Then::Nothing},
    {"\xb2\xce", 600, 0, 0.67f, Then::Loop},     {"\xb1\x7a", 150, 300, 0.7f, Then::Nothing},
    {"\xa6\x6e", 450, 300, 0.7f, Then::WelcomeAndLoop},
};
// New with the first guest title, 來賓們.
const std::vector<Cell> kGuestTable = {
    {"\xa8\xd3", 0, 0, 0.66f, Then::Nothing},    {"\xbb\xab", 300, 0, 0.66f, Then::Nothing},
    {"\xad\xcc", 600, 0, 0.66f, Then::Loop},     {"\xb1\x7a", 150, 300, 0.7f, Then::Nothing},
    {"\xa6\x6e", 450, 300, 0.7f, Then::WelcomeAndLoop},
};

// Every operation of one show on the window and on the off-screen frame, written from the
// tables: the opening, then per cell the red mask print at the origin, 37 frames (clear, one
// turned glyph per mask pixel in reading order at the pixel's column and row times the cell
// steps, copy to the cell's square), then what the table says.
class BannerShowOperations : public FormFixture {
protected:
    // The non-white pixels of the text printed red at the origin of a white canvas, in the
    // display font: the mask, rows outer and columns inner.
    std::vector<std::pair<int, int>> Mask(const std::string& text)
    {
        WhiteCanvas scratch(120, 120);
        scratch.canvas.Font.Assign(form->FontDialog1->Font);
        scratch.canvas.Font.SetColor(clRed);
        scratch.canvas.TextOut(0, 0, text.c_str());
        std::vector<std::pair<int, int>> points;
        const int w = scratch.canvas.TextWidth(text.c_str()), h = scratch.canvas.TextHeight(text.c_str());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (scratch.canvas.Pixel(x, y) != clWhite)
                    points.push_back({x, y});
        return points;
    }

    void Cycle(const std::vector<Cell>& cells, std::vector<std::string>& expected)
    {
        const int height = form->Canvas()->TextHeight("A");
        for (const Cell& cell : cells) {
            expected.push_back(shown::Text(cell.text, 0, 0, 0, clRed, bsSolid));
            const int width = form->Canvas()->TextWidth(cell.text.c_str());
            const int w = int(double(width) * double(cell.scale)), h = int(double(height) * double(cell.scale));
            const auto mask = Mask(cell.text);
            for (int angle = 0; angle <= 360; angle += 10) {
                expected.push_back("frame: " + shown::kFrameClear);
                for (auto [px, py] : mask)
                    expected.push_back("frame: " + shown::Turned(cell.text, px * w, py * h, width, height, 5, angle, clRed));
                expected.push_back(shown::Copy(cell.x, cell.y));
            }
            if (cell.then == Then::WelcomeAndLoop)
                expected.push_back(shown::Text(kWelcome, 300, 620, 0, clRed, bsSolid));
            if (cell.then != Then::Nothing)
                expected.push_back(shown::kLoop);
        }
    }

    // The glyph flash of 電機電通 and 總統好: 雪 at 10°, 花 upright, wiped at once, then the
    // welcome line.
    void Flash(std::vector<std::string>& expected)
    {
        const int height = form->Canvas()->TextHeight("A");
        const std::string snow = "\xb3\xb7", flower = "\xaa\xe1";
        expected.push_back(shown::Turned(snow, 200, 20, form->Canvas()->TextWidth(snow.c_str()), height, 5, 10, clRed));
        expected.push_back(shown::Turned(flower, 250, 20, form->Canvas()->TextWidth(flower.c_str()), height, 5, 0, clRed));
        expected.push_back(shown::kRefresh);
        expected.push_back(shown::Text(kWelcome, 300, 620, 0, clRed, bsSolid));
    }

    std::vector<std::string> Run(void (TForm1::*handler)(TObject*))
    {
        shown::ShowRecording recording;
        (form.get()->*handler)(form.get());
        return recording.On(form->Canvas(), form->Image1->Canvas());
    }
};

TEST_F(BannerShowOperations, EachShowDrawsItsCellsInOrderWithTheirSquaresScalesAndMessageLoopTurns)
{
    struct Case {
        const char* name;
        void (TForm1::*handler)(TObject*);
        bool flash;
        const std::vector<Cell>& cells;
    };
    const Case cases[] = {
        {"departments", &TForm1::Button3Click, true, kDepartmentTable},
        {"president", &TForm1::BitBtn2Click, true, kPresidentTable},
        {"guest", &TForm1::bbtnNewClick, false, kGuestTable},  // bare opening: a refresh only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(1000, 700)->chkRepeat->SetChecked(false);
        std::vector<std::string> expected;
        if (c.flash)
            Flash(expected);
        else
            expected.push_back(shown::kRefresh);
        Cycle(c.cells, expected);
        EXPECT_TRUE(shown::SameSequence(Run(c.handler), expected));
        TearDown();
        SetUp();
    }
}

TEST_F(BannerShowOperations, WithRepeatCheckedTheCycleRunsAgainWithoutTheOpening)
{
    TForm1* f = Open(1000, 700);
    ASSERT_TRUE(f->chkRepeat->Checked());
    // Each message-loop turn handles what was posted before it: the third turn, the second
    // cycle's first, clears "Repeat", and that cycle still runs to its end.
    int turns = 0;
    std::function<void()> count = [&] {
        if (++turns == 3)
            f->chkRepeat->SetChecked(false);
        else
            QTimer::singleShot(0, count);
    };
    QTimer::singleShot(0, count);
    std::vector<std::string> expected;
    Flash(expected);
    Cycle(kDepartmentTable, expected);
    Cycle(kDepartmentTable, expected);
    EXPECT_TRUE(shown::SameSequence(Run(&TForm1::Button3Click), expected));
}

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
