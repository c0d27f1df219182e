// The two text functions with any integers, any anchor code and any bytes, on a small canvas
// that may already carry a turned font.
#include "fuzz/FuzzSetup.h"
#include "platform/canvas/Canvas.h"
#include "text/TextOutAnchored.h"
#include "text/TextOutRotated.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Once the input's bytes run out, the provider gives the lowest value of each range. An empty
    // input therefore still makes one call, with height -60, a clear brush and coordinates of
    // INT_MIN.
    FuzzedDataProvider input(data, size);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.Font.SetCharset(136);
    canvas.Font.SetHeight(input.ConsumeIntegralInRange<int>(-60, 60));
    canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // the display face
    canvas.Brush.SetStyle(input.ConsumeBool() ? bsSolid : bsClear);
    const int calls = input.ConsumeIntegralInRange<int>(1, 4);
    // The calls share one canvas, so each starts from whatever font state the one before it left.
    for (int i = 0; i < calls; ++i) {
        const bool rotated = input.ConsumeBool();
        const int x = input.ConsumeIntegral<int>(), y = input.ConsumeIntegral<int>();
        // All 256 codes are tried, those that name no anchor among them.
        const auto anchor = input.ConsumeIntegral<std::int8_t>();
        const int angle = input.ConsumeIntegral<int>();
        const int dx = input.ConsumeIntegral<int>(), dy = input.ConsumeIntegral<int>();
        // At most 16 bytes. A zero byte among them ends the text early, since the functions get
        // c_str().
        const std::string text = input.ConsumeRandomLengthString(16);
        if (rotated)
            TextOutRotated(&canvas, x, y, text.c_str(), anchor, angle, dx, dy);
        else
            TextOutAnchored(&canvas, x, y, text.c_str(), anchor, dx, dy);
    }
    return 0;
}
