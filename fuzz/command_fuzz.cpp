// The JSON command reader with any bytes: it never throws or crashes, a command it accepts
// can be described, and its fields are within their bounds.
#include "remote/ControlJson.h"
#include "fuzz/FuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The reader checks titles against code page 950 through the platform's codec.
    StartFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    const auto read = ReadCommand(json);
    if (const Command* command = std::get_if<Command>(&read)) {
        (void)DescribeCommand(*command);
        (void)StartsShows(*command);
        if (command->id.size() > 64)
            __builtin_trap();
        if (command->kind == Command::Kind::Font &&
            (command->font.height == 0 || command->font.height < -2000 || command->font.height > 2000))
            __builtin_trap();
        if (command->kind == Command::Kind::Playlist && command->list.empty())
            __builtin_trap();
    }
    return 0;
}
