/*
 * Sends a booth's finished play lines to the collector and records on disk which ones were
 * acknowledged. A line goes out when Final is told of it, or when SendUnacknowledged walks the day
 * files and finds it unmarked; both pass through Send, which notes the key in sent_. Acknowledged
 * takes keys out of sent_ and appends their offsets to the day's side file, which the next walk
 * reads to skip them. sent_ lives in memory alone, so after a restart a line must be sent again
 * before its acknowledgement counts.
 */
#include "app/PlayOutbox.h"

#include "app/PlayRecord.h"
#include "control/CalendarDays.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

using Json = nlohmann::json;

namespace {

// Fifteen digits fit in a long long, so std::stoll cannot overflow on a text that passed this
// length check.
constexpr std::size_t kOffsetDigits = 15;

std::string DayOfPath(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    // 22 is 6 for "plays-", 10 for the date and 6 for ".jsonl". A side file's name is just as
    // long, so the suffix test is what keeps it out.
    if (name.size() != 22 || name.rfind("plays-", 0) != 0 || name.substr(16) != ".jsonl" || !ParseDate(name.substr(6, 10)))
        return {};
    return name.substr(6, 10);
}

std::string SideFile(const std::string& folder, const std::string& day) { return folder + "/plays-" + day + ".acked"; }

// A key back: its day and offset; nothing for a text that is not one.
std::optional<std::pair<std::string, long long>> ReadKey(const std::string& key)
{
    const std::size_t slash = key.find('/');
    // The date fills positions 0 to 9, so "2026-12-18/4096" has its slash at 10; a key without a
    // slash fails here too.
    if (slash != 10 || !ParseDate(key.substr(0, 10)))
        return std::nullopt;
    const std::string offset = key.substr(11);
    if (offset.empty() || offset.size() > kOffsetDigits || offset.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::pair(key.substr(0, 10), std::stoll(offset));
}

}  // namespace

PlayOutbox::PlayOutbox(Settings settings) : settings_(std::move(settings)) {}

std::string PlayOutbox::Key(const std::string& path, long long offset)
{
    const std::string day = DayOfPath(path);
    return day.empty() || offset < 0 ? std::string() : day + "/" + std::to_string(offset);
}

std::string PlayOutbox::Message(const std::string& key, const std::string& line)
{
    if (!ReadPlayRecord(line))
        return {};
    std::string error;
    const std::optional<Json> record = ParseBoundedJson(line, JsonLimits{4096, 3}, "the line", error);
    return record ? JsonText(Json{{"key", key}, {"record", *record}}) : std::string();
}

std::set<long long> PlayOutbox::AcknowledgedOffsets(const std::string& folder, const std::string& day)
{
    std::set<long long> offsets;
    std::ifstream file(SideFile(folder, day));
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line.size() <= kOffsetDigits && line.find_first_not_of("0123456789") == std::string::npos)
            offsets.insert(std::stoll(line));
    return offsets;
}

bool PlayOutbox::Send(const std::string& key, const std::string& line)
{
    const std::string message = Message(key, line);
    if (message.empty() || !settings_.publish || !settings_.publish(message))
        return false;
    sent_.insert(key);
    return true;
}

void PlayOutbox::Final(const std::string& path, long long offset, const std::string& line)
{
    // The result can be dropped: a line that did not go has no mark in the side file, so
    // SendUnacknowledged finds it later.
    Send(Key(path, offset), line);
}

int PlayOutbox::SendUnacknowledged()
{
    std::vector<std::string> days;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(settings_.folder, error))
        if (const std::string day = DayOfPath(entry.path().string()); !day.empty())
            days.push_back(day);
    // Directory order is unspecified; YYYY-MM-DD dates sorted as text run oldest first.
    std::sort(days.begin(), days.end());
    std::string runningPath;
    long long runningOffset = -1;
    // With no play running the offset stays -1, which matches no line.
    if (!settings_.running || !settings_.running(runningPath, runningOffset))
        runningOffset = -1;
    int sent = 0;
    for (const std::string& day : days) {
        const std::string path = settings_.folder + "/plays-" + day + ".jsonl";
        const std::set<long long> acknowledged = AcknowledgedOffsets(settings_.folder, day);
        std::ifstream file(path, std::ios::binary);
        long long offset = 0;
        // The offset counts bytes, including the newline getline drops: after a first line of 500
        // bytes the next starts at 501. It advances in the loop header so that lines passed over
        // by continue count too.
        for (std::string line; std::getline(file, line); offset += (long long)line.size() + 1) {
            if (acknowledged.contains(offset) || (offset == runningOffset && path == runningPath))
                continue;
            const std::optional<PlayRecord> record = ReadPlayRecord(line);
            if (!record || record->booth != settings_.boothId)
                continue;
            if (!Send(day + "/" + std::to_string(offset), line))
                return sent;  // the broker went: the rest go at the next connection
            if (++sent >= kBurst)
                return sent;
        }
    }
    return sent;
}

int PlayOutbox::Acknowledged(const std::string& payload)
{
    std::string error;
    const std::optional<Json> ack = ParseBoundedJson(payload, kStatusJsonLimits, "the acknowledgement", error);
    if (!ack || !ack->is_object() || !ack->contains("keys") || !(*ack)["keys"].is_array())
        return 0;
    std::map<std::string, std::vector<long long>> fresh;
    std::map<std::string, std::set<long long>> known;
    for (const Json& key : (*ack)["keys"]) {
        // erase both tests and forgets the key, so one repeated in this payload or a later one is
        // ignored unless its line was sent again.
        if (!key.is_string() || sent_.erase(key.get<std::string>()) == 0)
            continue;
        const auto read = ReadKey(key.get<std::string>());
        if (!read)
            continue;
        const auto [day, offset] = *read;
        if (!known.contains(day))
            known[day] = AcknowledgedOffsets(settings_.folder, day);
        if (known[day].insert(offset).second)
            fresh[day].push_back(offset);
    }
    int marked = 0;
    for (const auto& [day, offsets] : fresh) {
        std::string text;
        for (const long long offset : offsets)
            text += std::to_string(offset) + "\n";
        const int file = open(SideFile(settings_.folder, day).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        // The day's keys have already left sent_, but their offsets stay unmarked, so
        // SendUnacknowledged sends those lines again and a new acknowledgement can mark them.
        if (file < 0)
            continue;
        if (write(file, text.data(), text.size()) == ssize_t(text.size()))
            marked += int(offsets.size());
        close(file);
    }
    return marked;
}
