/*
 * Gives each origin of a show its fixed lower-case word; a value outside the enum gives an empty
 * string, not null.
 */
#include "control/ShowRunner.h"

const char* OriginName(ShowOrigin origin)
{
    switch (origin) {
    case ShowOrigin::Click: return "click";
    case ShowOrigin::CommandLine: return "command-line";
    case ShowOrigin::Control: return "control";
    case ShowOrigin::Schedule: return "schedule";
    case ShowOrigin::Hall: return "hall";
    case ShowOrigin::Settings: return "settings";
    }
    return "";
}
