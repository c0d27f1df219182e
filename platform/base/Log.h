#pragma once
#include <cstdint>
#include <functional>
#include <string>

// What the booth tells the person who runs it, one line per event, through Qt's logging
// categories (so QT_LOGGING_RULES can quiet a topic): "booth.show" (shows, cycles, playlist
// items, boxes), "booth.screen" (keeping the screen awake), "booth.program" (start, close,
// errors, the display and the service manager), "booth.control" (commands from the control
// transports and what became of them). Texts are UTF-8; whatever they hold, each is written
// as one line (see LogEscaped), so a text from outside cannot forge a line of its own.
enum class LogTopic { Show, Screen, Program, Control, Hall };

void LogInfo(LogTopic topic, const std::string& text);
void LogWarning(LogTopic topic, const std::string& text);
void LogError(LogTopic topic, const std::string& text);

// From now on every log line, Qt's own warnings included (escaped as LogEscaped says), goes to
// standard error as
//   2026-12-16T09:30:12.345+01:00 info booth.show: show started: banner
// (local time, milliseconds, the offset from UTC; the level is info, warning or error). When standard error is
// the systemd journal's stream (JOURNAL_STREAM names it), each line starts with the
// journal's priority prefix (<6> info, <4> warning, <3> error), so the journal files it at
// that level.
void InstallLogFormat();

// The time a log line starts with, for an instant in milliseconds since 1970 UTC:
// "2026-10-25T02:59:59.123+02:00", the local time with its offset from UTC, so that lines stay
// in order and comparable across a change of the clocks (the hour after 02:59:59+02:00 on the
// day summer time ends in Berlin is 02:00:00+01:00).
std::string LogTimeText(std::int64_t msSinceEpoch);

// An error line written at once in the log's format, not through the toolkit's logging (which a
// listener below is called from, and which writes what is logged there bare): for last words.
void LogErrorNow(LogTopic topic, const std::string& text);

// For the lines written just before the process ends: while one lives, only the thread that
// made it writes log lines (others wait), and once it ends no line is written any more, so the
// lines it saw written are the log's last whatever other threads still log.
class LogLastWords {
public:
    LogLastWords();
    ~LogLastWords();
    LogLastWords(const LogLastWords&) = delete;
    LogLastWords& operator=(const LogLastWords&) = delete;
};

// `listener` hears every message of the toolkit's own (not of the booth's topics) at warning
// level and above, on the thread that logs it, once its line is written; none when empty.
void ListenToToolkitWarnings(std::function<void(const std::string& message)> listener);

// The text as a log line holds it: well-formed UTF-8 that is not a control character stays as
// it is (Chinese text included); a backslash becomes "\\", a line feed "\n", a carriage return
// "\r", a tab "\t"; every other byte of a control character (U+0000 to U+001F, U+007F, and the
// two bytes of each of U+0080 to U+009F) and every byte that is not part of well-formed UTF-8
// becomes "\xNN" (two lower-case hexadecimal digits of the byte). So "\xNN" always stands for
// one byte of the text, and the text can be read back from the line exactly.
std::string LogEscaped(const std::string& text);

// Whether standard error is the journal's stream.
bool StandardErrorIsJournal();
