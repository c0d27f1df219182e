#pragma once
#include "app/BoothServices.h"
#include "control/CommandCore.h"
#include "support/FormFixture.h"

#include <chrono>
#include <optional>

// A booth window with the booth's services (boxes answering themselves after 10 ms) and the
// command core hearing of its shows, begun: what a running booth gives its control
// transports.
class CommandFixture : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        f = Open(1000, 700);
        booth.emplace(services, nullptr, BoothServices::Settings{std::chrono::milliseconds(10), false});
        boothScope.emplace(*booth);
        core.emplace(*f, *booth, CommandCore::Settings{});
        hears = booth->Subscribe(*core);
        core->Begin();
    }
    void TearDown() override
    {
        hears.Cancel();
        core.reset();
        boothScope.reset();
        booth.reset();
        FormFixture::TearDown();
    }

    TForm1* f = nullptr;
    std::optional<BoothServices> booth;
    std::optional<ServicesScope> boothScope;
    std::optional<CommandCore> core;
    Subscription hears;
};
