#include "platform/base/Log.h"

#include <gtest/gtest.h>

#include <QDebug>
#include <QString>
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
#include <vector>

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
        const std::string stamp = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)";
        const std::regex expected(p1 + stamp + " info booth\\.show: show started: 電機電通\n" +  //
                                  p2 + stamp + " warning booth\\.screen: cannot keep the screen awake\n" +
                                  p3 + stamp + " error booth\\.program: error: a fault\n");
        EXPECT_TRUE(std::regex_match(text, expected)) << text;
    }
}

// Each line's time carries its offset from UTC: across the end of summer time the clock reads
// an hour earlier, and the offset says the line is later all the same.
TEST(Log, TimesCarryTheirOffsetFromUtc)
{
    const char* const saved = std::getenv("TZ");
    const std::string before = saved ? saved : "";
    const struct {
        const char* zone;
        std::int64_t ms;
        const char* text;
    } cases[] = {
        {"Europe/Berlin", 1792889999123, "2026-10-25T02:59:59.123+02:00"},  // 00:59:59.123 UTC
        {"Europe/Berlin", 1792890018000, "2026-10-25T02:00:18.000+01:00"},  // 01:00:18 UTC
        {"America/New_York", 1797667200000, "2026-12-19T03:00:00.000-05:00"},
        {"Asia/Kolkata", 1797667200000, "2026-12-19T13:30:00.000+05:30"},
        {"UTC", 1797667200000, "2026-12-19T08:00:00.000+00:00"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        EXPECT_EQ(LogTimeText(c.ms), c.text) << c.zone;
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What follows the topic on each line, for texts from outside: one line each whatever they
// hold, with controls and bytes that are not UTF-8 written as escapes that say which bytes
// they were, and well-formed text (Chinese included) as it is.
TEST(Log, EveryTextIsOneLineWithControlsAndBytesThatAreNotUtf8Escaped)
{
    struct Case {
        const char* name;
        std::string text, written;
    };
    const Case cases[] = {
        {"Chinese, a no-break space and an emoji stay", "guest \"卜部長\xC2\xA0😀\"", "guest \"卜部長\xC2\xA0😀\""},
        {"a line feed cannot forge a line", "play guest \"x\n2026-01-01T00:00:00.000 info booth.show: forged\"",
         "play guest \"x\\n2026-01-01T00:00:00.000 info booth.show: forged\""},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"a backslash is doubled, so an escape is never ambiguous", "C:\\n", "C:\\\\n"},
        {"escape, delete and NUL", std::string("\x1B[31mred\x7F\0end", 13), "\\x1b[31mred\\x7f\\x00end"},
        {"C1 controls are escaped byte by byte", "a\xC2\x85\xC2\x9B" "b", "a\\xc2\\x85\\xc2\\x9bb"},
        {"Big5 bytes of a settings file (電機)", "\xB9q\xBE\xF7", "\\xb9q\\xbe\\xf7"},
        {"characters cut short: by a letter, at the end", "\xC3" "A|電\xE9\x9B", "\\xc3A|電\\xe9\\x9b"},
        {"overlong forms", "\xC0\xAF|\xE0\x80\xAF|\xF0\x80\x80\xAF", "\\xc0\\xaf|\\xe0\\x80\\xaf|\\xf0\\x80\\x80\\xaf"},
        {"a surrogate and past U+10FFFF", "\xED\xA0\x80|\xF4\x90\x80\x80", "\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80"},
        {"the last characters before those edges stay", "\xED\x9F\xBF|\xF4\x8F\xBF\xBF", "\xED\x9F\xBF|\xF4\x8F\xBF\xBF"},
        {"a lone continuation byte before a character", "\x80電", "\\x80電"},
    };
    std::string text;
    {
        const LoggedToFile log(Journal::None);
        for (const Case& c : cases)
            LogWarning(LogTopic::Control, c.text);
        qWarning().noquote() << QStringLiteral("Qt's own\nwarning\\");
        text = log.Text();
    }
    const std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << text;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string marker = " warning booth.control: ";
        const std::size_t at = lines[i].find(marker);
        ASSERT_NE(at, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(at + marker.size()), cases[i].written);
        EXPECT_EQ(LogEscaped(cases[i].text), cases[i].written);
    }
    EXPECT_NE(lines.back().find(" warning default: Qt's own\\nwarning\\\\"), std::string::npos) << lines.back();
}

}  // namespace
