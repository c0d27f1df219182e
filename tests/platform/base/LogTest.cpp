#include "platform/base/Log.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Where JOURNAL_STREAM points: unset, standard error itself, or another stream (what a child
// of a service inherits when its own standard error goes elsewhere).
enum class Journal { None, StandardError, Another };

// Standard error sent to a file for as long as the scope lives, JOURNAL_STREAM set as told,
// and the log format installed.
class LoggedToFile {
public:
    explicit LoggedToFile(Journal journal)
    {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
        struct stat status {};
        fstat(STDERR_FILENO, &status);
        const std::string own = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
        if (journal == Journal::None)
            unsetenv("JOURNAL_STREAM");
        else
            setenv("JOURNAL_STREAM", journal == Journal::StandardError ? own.c_str() : "1:1", 1);
        InstallLogFormat();
    }
    ~LoggedToFile()
    {
        qInstallMessageHandler(nullptr);
        unsetenv("JOURNAL_STREAM");
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::remove(path_.c_str());
    }
    std::string Text() const
    {
        std::ifstream in(path_);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string path_ = testing::TempDir() + "log-" + std::to_string(getpid()) + ".txt";
    int saved_ = -1;
};

// One timestamped line per event with its level and topic; under the journal (and only when
// standard error is the very stream it names) each line starts with the journal's priority.
TEST(Log, OneTimestampedLineAnEventWithTheJournalsPriorityOnlyOnItsOwnStream)
{
    struct Case {
        const char* name;
        Journal journal;
        bool prefixed;
    };
    const Case cases[] = {
        {"no journal", Journal::None, false},
        {"standard error is the journal", Journal::StandardError, true},
        {"the journal is another stream", Journal::Another, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        {
            const LoggedToFile log(c.journal);
            EXPECT_EQ(StandardErrorIsJournal(), c.prefixed);
            LogInfo(LogTopic::Show, "show started: 電機電通");
            LogWarning(LogTopic::Screen, "cannot keep the screen awake");
            LogError(LogTopic::Program, "error: a fault");
            text = log.Text();
        }
        const std::string p1 = c.prefixed ? "<6>" : "", p2 = c.prefixed ? "<4>" : "", p3 = c.prefixed ? "<3>" : "";
        const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})";
        const std::regex expected(p1 + stamp + " info booth\\.show: show started: 電機電通\n" +  //
                                  p2 + stamp + " warning booth\\.screen: cannot keep the screen awake\n" +
                                  p3 + stamp + " error booth\\.program: error: a fault\n");
        EXPECT_TRUE(std::regex_match(text, expected)) << text;
    }
}

}  // namespace
