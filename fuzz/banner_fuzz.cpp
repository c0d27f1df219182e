// The banner's capture and both draws with any points, scales and texts, through the booth
// window and its off-screen canvas.
#include "fuzz/FuzzSetup.h"
#include "glyphs/Banner.h"
#include "main_form/MainForm.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzApplication(argc, argv);
    Application->CreateForm(Form1);
    Form1->SetClientSize(320, 240);
    Form1->FormActivate(Form1);  // the display font on both canvases, the off-screen bitmap made
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Mask texts are one character, or one or two letters; a few more bytes cover the rest.
    const std::string text = input.ConsumeRandomLengthString(4);
    const std::string glyph = input.ConsumeRandomLengthString(4);
    Banner banner;
    banner.SetText(text.c_str());
    banner.Capture(Form1->Canvas(), input.ConsumeIntegral<int>(), input.ConsumeIntegral<int>());
    const bool ownGlyph = input.ConsumeBool();
    const int x = input.ConsumeIntegral<int>(), y = input.ConsumeIntegral<int>();
    const float scale = input.ConsumeFloatingPoint<float>();
    if (input.ConsumeBool())
        banner.DrawSpinning(Form1->Canvas(), x, y, scale, ownGlyph ? glyph.c_str() : nullptr);
    else
        banner.DrawStatic(Form1->Canvas(), x, y, scale, ownGlyph ? glyph.c_str() : nullptr);
    return 0;
}
