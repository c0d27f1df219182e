/*
 * Wraps a program's body so that its return code passes through unchanged, while a throw becomes
 * one log line and exit code 1.
 */
#include "app/GuardedMain.h"

#include "app/ExitCodes.h"
#include "platform/base/Big5.h"
#include "platform/base/Log.h"
#include "platform/runtime/Application.h"

#include <exception>
#include <string>

int GuardedMain(const char* program, const std::function<int()>& body)
{
    std::string what;
    try {
        return body();
    } catch (const Exception& error) {
        what = Big5ToUtf8(error.Message());  // the program's own messages are Big5
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
        what = "an exception of an unknown kind";
    }
    // Reached only from a catch, so `what` is set; a body that returns 2 ends with 2 and logs
    // nothing here.
    LogError(LogTopic::Program, std::string(program) + ": fatal error: " + what + "; it ends with exit code " +
                                    std::to_string(kExitFailed));
    return kExitFailed;
}
