#include "platform/base/Log.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

Q_LOGGING_CATEGORY(showCategory, "booth.show")
Q_LOGGING_CATEGORY(screenCategory, "booth.screen")
Q_LOGGING_CATEGORY(programCategory, "booth.program")
Q_LOGGING_CATEGORY(controlCategory, "booth.control")
Q_LOGGING_CATEGORY(hallCategory, "booth.hall")

const QLoggingCategory& CategoryOf(LogTopic topic)
{
    switch (topic) {
    case LogTopic::Show: return showCategory();
    case LogTopic::Screen: return screenCategory();
    case LogTopic::Control: return controlCategory();
    case LogTopic::Hall: return hallCategory();
    case LogTopic::Program: break;
    }
    return programCategory();
}

bool journal = false;

// Held while a line is written, and by LogLastWords while it lives; recursive so that its thread
// still writes. `logClosed` is read and set only under it.
std::recursive_mutex lineMutex;
bool logClosed = false;

// Recursive: a listener's own doings may make the toolkit warn again.
std::recursive_mutex toolkitListenerMutex;
std::function<void(const std::string&)> toolkitListener;

// The length of the well-formed UTF-8 sequence that starts at `at`, or 0 when none does: no
// overlong forms, no surrogates (U+D800 to U+DFFF), nothing past U+10FFFF.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at)
{
    const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const auto trail = [&byte](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return trail(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return trail(at + 1, low, high) && trail(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return trail(at + 1, low, high) && trail(at + 2) && trail(at + 3) ? 4 : 0;
    }
    return 0;
}

void AppendByte(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 15]);
}

// Our topics' messages were escaped by LogInfo, LogWarning and LogError; the rest are Qt's own.
bool IsOurTopic(const char* category) { return category && std::strncmp(category, "booth.", 6) == 0; }

struct Level {
    const char* name;
    const char* journalPrefix;  // syslog priorities: 6 info, 4 warning, 3 error
};

Level LevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return {"debug", "<7>"};
    case QtInfoMsg: return {"info", "<6>"};
    case QtWarningMsg: return {"warning", "<4>"};
    case QtCriticalMsg: return {"error", "<3>"};
    case QtFatalMsg: return {"fatal", "<2>"};
    }
    return {"info", "<6>"};
}

// `text` as escaped as it must be.
void WriteFormatted(QtMsgType type, const char* category, const std::string& text)
{
    const Level level = LevelOf(type);
    const std::string time = LogTimeText(QDateTime::currentMSecsSinceEpoch());
    // One write per line, so lines of a crashing program are never cut in two.
    std::string line;
    if (journal)
        line += level.journalPrefix;
    line.append(time).append(" ").append(level.name).append(" ").append(category).append(": ");
    line.append(text).append("\n");
    const std::lock_guard lock(lineMutex);
    if (logClosed)
        return;
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
}

void WriteLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray utf8 = message.toUtf8();
    const bool ours = IsOurTopic(context.category);
    WriteFormatted(type, context.category ? context.category : "default",
                   ours ? utf8.toStdString() : LogEscaped(utf8.toStdString()));
    // After the line: whatever the listener logs follows the toolkit's own words.
    if (!ours && type != QtDebugMsg && type != QtInfoMsg) {
        const std::lock_guard lock(toolkitListenerMutex);
        if (toolkitListener)
            toolkitListener(utf8.toStdString());
    }
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

std::string LogTimeText(std::int64_t msSinceEpoch)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    const int offset = at.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + zone;
}

std::string LogEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, at);
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (length == 0) {
            AppendByte(out, lead);
        } else if (length == 1) {
            switch (lead) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (lead < 0x20 || lead == 0x7F)
                    AppendByte(out, lead);
                else
                    out += char(lead);
            }
        } else if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            AppendByte(out, lead);  // U+0080 to U+009F, the C1 controls
            AppendByte(out, static_cast<unsigned char>(text[at + 1]));
        } else {
            out.append(text, at, length);
        }
        at += length == 0 ? 1 : length;
    }
    return out;
}

// Escaped here, on the bytes as given, so that bytes that are not UTF-8 are written as what
// they were rather than as replacement characters.
void LogInfo(LogTopic topic, const std::string& text)
{
    qCInfo(CategoryOf(topic)).noquote() << QString::fromStdString(LogEscaped(text));
}
void LogWarning(LogTopic topic, const std::string& text)
{
    qCWarning(CategoryOf(topic)).noquote() << QString::fromStdString(LogEscaped(text));
}
void LogError(LogTopic topic, const std::string& text)
{
    qCCritical(CategoryOf(topic)).noquote() << QString::fromStdString(LogEscaped(text));
}

bool StandardErrorIsJournal()
{
    // JOURNAL_STREAM is "DEVICE:INODE" of the stream the service manager connected; it is
    // inherited by children whose standard error goes elsewhere, so it must match ours.
    const char* stream = std::getenv("JOURNAL_STREAM");
    struct stat status {};
    if (!stream || fstat(STDERR_FILENO, &status) != 0)
        return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(stream, "%llu:%llu", &device, &inode) != 2)
        return false;
    return device == static_cast<unsigned long long>(status.st_dev) && inode == static_cast<unsigned long long>(status.st_ino);
}

void LogErrorNow(LogTopic topic, const std::string& text)
{
    WriteFormatted(QtCriticalMsg, CategoryOf(topic).categoryName(), LogEscaped(text));
}

LogLastWords::LogLastWords() { lineMutex.lock(); }

LogLastWords::~LogLastWords()
{
    logClosed = true;
    lineMutex.unlock();
}

void ListenToToolkitWarnings(std::function<void(const std::string& message)> listener)
{
    const std::lock_guard lock(toolkitListenerMutex);
    toolkitListener = std::move(listener);
}

void InstallLogFormat()
{
    journal = StandardErrorIsJournal();
    qInstallMessageHandler(&WriteLine);
}
