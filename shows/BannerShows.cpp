// "電機電通", "總統好" and "New": big characters built of small copies of themselves, spinning
// in 300 x 300 cells, with the welcome line, repeated while "Repeat" is checked.
#include "shows/BannerShows.h"

#include "glyphs/Banner.h"
#include "glyphs/FallingText.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "shows/ShowTexts.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string>

namespace {

// "青嵐電機系、電腦與通訊系 歡迎您！！": 35 bytes, one single-byte space before 歡.
const char kWelcome[] =
    "\xab\x43\xb4\x50\xb9\x71\xbe\xf7\xa8\x74\xa1\x42\xb9\x71\xb8\xa3\xbb\x50\xb3\x71\xb0\x54\xa8\x74"
    " \xc5\x77\xaa\xef\xb1\x7a\xa1\x49\xa1\x49";
static_assert(sizeof kWelcome - 1 == 35);
constexpr int kWelcomeX = 300;
constexpr int kWelcomeY = 620;


const char kElectric[] = "\xb9\x71";     // 電
const char kMachine[] = "\xbe\xf7";      // 機
const char kDepartment[] = "\xa8\x74";   // 系
const char kCommunicate[] = "\xb3\x71";  // 通
const char kZhen[] = "\xba\xc2";         // 甄
const char kPresident1[] = "\xc1\x60";   // 總
const char kPresident2[] = "\xb2\xce";   // 統
const char kYou[] = "\xb1\x7a";          // 您
const char kGood[] = "\xa6\x6e";         // 好

// The scales as the single-precision values they are: 0.7f is a little below 0.7.
constexpr float kScale66 = 0.66f;
constexpr float kScale70 = 0.7f;
constexpr float kScale67 = 0.67f;

enum class AfterCell { Nothing, MessageLoop, WelcomeThenMessageLoop };

// A cell: its character (the mask text and the small glyph alike), the top-left corner of its
// 300 x 300 square on the window, its scale, and what follows it. A guest cell takes byte
// pair `guestPair` of the guest title instead of `text`.
struct BannerCell {
    const char* text;
    int x, y;
    float scale;
    AfterCell after;
    int guestPair = -1;
};

const BannerCell kDepartmentCells[] = {
    {kElectric, 0, 0, kScale66, AfterCell::Nothing},
    {kMachine, 300, 0, kScale70, AfterCell::Nothing},
    {kDepartment, 600, 0, kScale66, AfterCell::MessageLoop},
    {kElectric, 0, 300, kScale66, AfterCell::Nothing},
    {kCommunicate, 300, 300, kScale70, AfterCell::Nothing},
    {kDepartment, 600, 300, kScale66, AfterCell::WelcomeThenMessageLoop},
};

const BannerCell kPresidentCells[] = {
    {kZhen, 0, 0, kScale66, AfterCell::Nothing},
    {kPresident1, 300, 0, kScale70, AfterCell::Nothing},
    {kPresident2, 600, 0, kScale67, AfterCell::MessageLoop},
    {kYou, 150, 300, kScale70, AfterCell::Nothing},
    {kGood, 450, 300, kScale70, AfterCell::WelcomeThenMessageLoop},
};

const BannerCell kGuestCells[] = {
    {nullptr, 0, 0, kScale66, AfterCell::Nothing, 0},
    {nullptr, 300, 0, kScale66, AfterCell::Nothing, 1},
    {nullptr, 600, 0, kScale66, AfterCell::MessageLoop, 2},
    {kYou, 150, 300, kScale70, AfterCell::Nothing},
    {kGood, 450, 300, kScale70, AfterCell::WelcomeThenMessageLoop},
};

// The guest title as the show holds it: at most 11 bytes and a terminating zero. Bytes after
// the zero stay zero, so a pair that begins at or after it is an empty text.
struct GuestTitle {
    char bytes[12] = {};
    char glyph[3] = {};  // the current cell's pair and a terminating zero

    explicit GuestTitle(const std::string& title)
    {
        std::memcpy(bytes, title.data(), title.size() < 11 ? title.size() : 11);
    }
    const char* Pair(int pair)
    {
        glyph[0] = bytes[2 * pair];
        glyph[1] = bytes[2 * pair + 1];
        return glyph;
    }
};

void DrawWelcome(TForm1* form) { form->Canvas()->TextOut(kWelcomeX, kWelcomeY, kWelcome); }

// One frame of the snow and flower glyphs, wiped at once; the flower, upright, leaves the
// window font unturned for the captures and welcome lines that follow.
void FlashGlyphs(TForm1* form)
{
    FallingText snow(kSnow, 200, 20, 0.0f, 10.0f);
    FallingText flower(kFlower, 250, 20, 20.0f, 0.0f);
    snow.Draw(form->Canvas());
    flower.Draw(form->Canvas());
    form->Refresh();
}

// Cycles through the cells until "Repeat" is found cleared at the end of a cycle. The message
// loop runs only where a cell says so; another show may run to its end inside it.
void RunCycles(TForm1* form, Banner& banner, std::span<const BannerCell> cells, GuestTitle* guest)
{
    do {
        for (const BannerCell& cell : cells) {
            const char* text = cell.guestPair >= 0 ? guest->Pair(cell.guestPair) : cell.text;
            banner.SetText(text);
            banner.Capture(form->Canvas(), 0, 0);
            banner.DrawSpinning(form->Canvas(), cell.x, cell.y, cell.scale, text);
            if (cell.after == AfterCell::WelcomeThenMessageLoop)
                DrawWelcome(form);
            if (cell.after != AfterCell::Nothing)
                Application->ProcessMessages();
        }
    } while (form->chkRepeat->Checked());
}

BannerCycleShape ShapeOf(std::span<const BannerCell> cells)
{
    BannerCycleShape shape{int(cells.size()), int(cells.size()) * Banner::kSpinFrames, 0};
    for (const BannerCell& cell : cells)
        shape.messageLoopTurns += cell.after != AfterCell::Nothing ? 1 : 0;
    return shape;
}

}  // namespace

BannerCycleShape CycleShapeOf(BannerShow show)
{
    switch (show) {
    case BannerShow::Department: return ShapeOf(kDepartmentCells);
    case BannerShow::President: return ShapeOf(kPresidentCells);
    case BannerShow::Guest: return ShapeOf(kGuestCells);
    }
    return {};
}

void TForm1::Button3Click(TObject*)
{
    Banner banner;
    FlashGlyphs(this);
    DrawWelcome(this);
    RunCycles(this, banner, kDepartmentCells, nullptr);
}

void TForm1::BitBtn2Click(TObject*)
{
    Banner banner;
    FlashGlyphs(this);
    DrawWelcome(this);
    RunCycles(this, banner, kPresidentCells, nullptr);
}

void TForm1::bbtnNewClick(TObject*)
{
    Banner banner;
    Refresh();
    // Read once: another title chosen during a repeating show waits for the next click.
    GuestTitle guest(cBoxGuest->Text());
    RunCycles(this, banner, kGuestCells, &guest);
}
