// A message of the hall with any bytes, as a booth or booth-hall reads it: as a command, as a
// status of the booth's own topic, as a booth's status in booth-hall's table, JSON and page, as
// a booth's event or answer to a command, and as settings pushed to a booth. No reader throws
// or crashes, however large or deep the message; a command it accepts has an id and is judged
// without fault, and the instants it reads print and read back the same.
#include "app/PushedSettings.h"
#include "hall/CommandAnswer.h"
#include "hall/HallModel.h"
#include "hall/HallTable.h"
#include "remote/BoundedJson.h"
#include "remote/hall/HallMessage.h"
#include "remote/hall/SameIdWatch.h"
#include "fuzz/FuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Titles are checked against code page 950 through the platform's codec.
    StartFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto read = ReadHallCommand(text);
    if (const HallCommand* command = std::get_if<HallCommand>(&read)) {
        if (command->id.empty() || command->id.size() > 64)
            __builtin_trap();
        (void)JudgeHallCommand(*command, NowInstant());
        if (ParseIsoInstant(IsoInstantText(command->sent)) != command->sent)
            __builtin_trap();
    }
    if (const auto instant = ParseIsoInstant(text)) {
        if (ParseIsoInstant(IsoInstantText(*instant)) != *instant)
            __builtin_trap();
    }
    (void)ParseHallAt(text, NowInstant());

    SameIdWatch watch("0123456789abcdef");
    (void)watch.StatusRead(text, NowInstant());
    (void)HallTableText({{"b1", text}});
    (void)HallStatusesJson({{"b1", text}});
    (void)ReadCommandAnswer(text, "hall-1");

    HallModel model;
    const Instant now = NowInstant();
    model.Connected(now);
    model.CommandSent("hall-1", "booth b1", "play clock", "", now);
    model.Status("b1", text, now);
    model.Event("b1", text, now);
    (void)model.Tick(now + std::chrono::hours(1));
    (void)JsonText(model.Whole(now));
    (void)JsonText(model.Since(0, now));
    (void)model.Alerts();

    std::string why;
    (void)ReadPushedSettings(text, why);
    return 0;
}
