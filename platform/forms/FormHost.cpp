#include "platform/forms/FormHost.h"

#include <cstdio>
#include <cstdlib>

namespace {
FormHost* host = nullptr;
}  // namespace

FormHost& TheFormHost()
{
    if (host == nullptr) {
        // A form exists only under an application object; reaching here is a fault of the program.
        std::fputs("booth: a form was used without an application object\n", stderr);
        std::abort();
    }
    return *host;
}

void SetFormHost(FormHost* newHost) { host = newHost; }
