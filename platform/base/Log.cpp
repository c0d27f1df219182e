#include "platform/base/Log.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void WriteLine(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const Level level = LevelOf(type);
    const QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
    const QByteArray text = message.toUtf8();
    const char* category = context.category ? context.category : "default";
    // One write per line, so lines of a crashing program are never cut in two.
    std::string line;
    if (journal)
        line += level.journalPrefix;
    line.append(time.constData()).append(" ").append(level.name).append(" ").append(category).append(": ");
    line.append(text.constData(), std::size_t(text.size())).append("\n");
    const ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    (void)written;
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

void LogInfo(LogTopic topic, const std::string& text) { qCInfo(CategoryOf(topic)).noquote() << QString::fromStdString(text); }
void LogWarning(LogTopic topic, const std::string& text) { qCWarning(CategoryOf(topic)).noquote() << QString::fromStdString(text); }
void LogError(LogTopic topic, const std::string& text) { qCCritical(CategoryOf(topic)).noquote() << QString::fromStdString(text); }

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

void InstallLogFormat()
{
    journal = StandardErrorIsJournal();
    qInstallMessageHandler(&WriteLine);
}
