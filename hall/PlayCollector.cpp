/*
 * Keeps the booths' play records in one file per day and remembers which it has, so that a
 * repeated message is acknowledged without a second line. Open must come first: it makes the
 * folder and fills kept_ from the lines on the disk. Take then checks a message, appends its
 * record, flushes the file and only then adds to kept_ and returns the key. There is no lock here,
 * so calls that touch kept_ must not overlap.
 */
#include "hall/PlayCollector.h"

#include "app/PlayJournal.h"
#include "app/PlayRecord.h"
#include "control/CalendarDays.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using Json = nlohmann::json;

namespace {

// A record message: a key and a record line (4 KiB at most) with room for the envelope.
constexpr JsonLimits kPlayMessageLimits{8 * 1024, 4};

// A booth's key with the play's start: a booth whose record was begun afresh uses its keys again.
std::string KeptKey(const std::string& booth, const std::string& key, const std::string& start)
{
    return booth + "\n" + key + "\n" + start;
}

}  // namespace

PlayCollector::PlayCollector(std::string folder) : folder_(std::move(folder)) {}

bool PlayCollector::Open(std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    // The folder itself is tested, not the error code, so one that was there before is as good as
    // a new one.
    if (!std::filesystem::is_directory(folder_)) {
        error = folder_ + ": not a folder that can be made (" + made.message() + ")";
        return false;
    }
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, listing)) {
        const std::string name = entry.path().filename().string();
        // 22 is plays- (6), the date (10) and .jsonl (6). The length is tested first, since
        // substr(16) throws on a name shorter than 16.
        if (name.size() != 22 || name.rfind("plays-", 0) != 0 || name.substr(16) != ".jsonl")
            continue;
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            std::string why;
            const std::optional<Json> kept = ParseBoundedJson(line, kPlayMessageLimits, "the line", why);
            // The null default makes a missing field fail is_string; a line that is broken or
            // lacks one of the three is passed over.
            if (kept && kept->is_object() && kept->value("key", Json()).is_string() && kept->value("booth", Json()).is_string() &&
                kept->value("start", Json()).is_string())
                kept_.insert(KeptKey((*kept)["booth"].get<std::string>(), (*kept)["key"].get<std::string>(),
                                     (*kept)["start"].get<std::string>()));
        }
    }
    // If the folder cannot be opened the iterator starts at its end, the loop does nothing, and
    // the reason is found here.
    if (listing) {
        error = folder_ + ": " + listing.message();
        return false;
    }
    return true;
}

std::optional<std::string> PlayCollector::Take(const std::string& booth, const std::string& payload, std::string& error)
{
    const std::optional<Json> message = ParseBoundedJson(payload, kPlayMessageLimits, "the record", error);
    if (!message)
        return std::nullopt;
    if (!message->is_object() || !message->value("key", Json()).is_string() || !message->value("record", Json()).is_object()) {
        error = "the record is not {\"key\": …, \"record\": {…}}";
        return std::nullopt;
    }
    const std::string key = (*message)["key"].get<std::string>();
    if (key.size() > 32) {
        error = "the record's key is over 32 bytes";
        return std::nullopt;
    }
    Json record = (*message)["record"];
    const std::optional<PlayRecord> read = ReadPlayRecord(JsonText(record));
    if (!read) {
        error = "the record is not a record of a play";
        return std::nullopt;
    }
    // A booth speaks for itself only: the broker let it write its own topic.
    if (read->booth != booth) {
        error = "a record of booth \"" + read->booth + "\" came on the topic of booth \"" + booth + "\"";
        return std::nullopt;
    }
    // The date is taken as the booth wrote it, with no change of time zone: 2025-03-09T23:50:00
    // goes to the file of 2025-03-09.
    const std::optional<long> day = read->start.size() >= 10 ? ParseDate(read->start.substr(0, 10)) : std::nullopt;
    if (!day) {
        error = "the record's start is not a date";
        return std::nullopt;
    }
    if (kept_.contains(KeptKey(booth, key, read->start)))
        return key;
    // The key goes into the line itself, where Open finds it after a restart.
    record["key"] = key;
    const std::string path = PlayJournal::FileOfDay(folder_, *day);
    if (!PlayJournal::AppendLine(path, JsonText(record) + "\n", error))
        return std::nullopt;
    // On the disk before it is acknowledged: the booth forgets nothing it was not sure of.
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    // fdatasync flushes the file's data whichever descriptor wrote it, so a fresh one serves here.
    const bool synced = file >= 0 && fdatasync(file) == 0;
    if (file >= 0)
        close(file);
    if (!synced) {
        error = path + ": cannot be flushed to the disk";
        return std::nullopt;
    }
    // Remembered only after the flush: a record that failed above is tried again when the booth
    // sends it again.
    kept_.insert(KeptKey(booth, key, read->start));
    return key;
}
