#include "platform/runtime/Services.h"

#include <cstdio>
#include <cstdlib>

namespace {
Services* current = nullptr;
}  // namespace

void Services::MessageAnsweredAfter(const std::string& caption, const std::string& text, std::chrono::milliseconds)
{
    Message(caption, text);
}

void Services::ErrorAnsweredAfter(const std::string& caption, const std::string& text, std::chrono::milliseconds)
{
    Error(caption, text);
}

bool Services::ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds) { return ChooseFont(font); }

void Services::ShowStarted(const std::string&) {}
void Services::ShowEnded(const std::string&) {}

Services& CurrentServices()
{
    if (current == nullptr) {
        // The application object puts the live services in effect before anything runs.
        std::fputs("booth: the application's services were used before the application object existed\n", stderr);
        std::abort();
    }
    return *current;
}

ServicesScope::ServicesScope(Services& services) : previous_(current), installed_(&services) { current = &services; }

ServicesScope::~ServicesScope()
{
    // Scopes end in the reverse order of their start; one ending out of turn is a fault that
    // would leave dangling services in effect.
    if (current != installed_) {
        std::fputs("booth: services scopes ended out of order\n", stderr);
        std::abort();
    }
    current = previous_;
}
