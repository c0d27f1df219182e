// The Big5 codec with any bytes: decoding never fails, encoding what was decoded never
// fails, and a face-name cut ends on a character boundary within its limit.
#include "fuzz/FuzzSetup.h"
#include "platform/base/Big5.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text(bytes.c_str());  // as the program holds it: up to the first zero
    const QString decoded = Big5ToQString(text.c_str());
    const std::string encoded = QStringToBig5(decoded);
    (void)Big5ToQString(encoded.c_str());

    const std::size_t limit = size > 0 ? data[0] % 40 : 31;
    const std::size_t cut = Big5PrefixLength(text, limit);
    if (cut > limit || cut > text.size())
        __builtin_trap();
    // The cut never splits a lead byte from its trail byte.
    for (std::size_t i = 0; i < cut;) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        i += (lead >= 0x81 && lead <= 0xFE && i + 1 < text.size()) ? 2 : 1;
        if (i > cut)
            __builtin_trap();
    }
    return 0;
}
