/*
 * Keeps the hall's pushed settings as one layer per topic and merges them into one list for the
 * booth. Load fills the layers from disk, Receive replaces or removes one as messages come, and
 * Settle drops those the broker no longer holds; the last two save what changed. Settings then
 * walks the topics from weakest to strongest. The map is sorted by topic name, so strength comes
 * from the order of topics_ alone.
 */
#include "app/HallSettingsStore.h"

#include "app/OptionTable.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using Json = nlohmann::json;

namespace {

// Writes `text` to `path` whole or not at all: a file beside it, renamed over it.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error)
{
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        // Flushed before the test, since buffered text may fail only when it reaches the disk. The
        // inner block then closes the file ahead of the rename.
        file.flush();
        if (!file) {
            error = temporary + ": cannot be written";
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": cannot be replaced";
        return false;
    }
    return true;
}

}  // namespace

HallSettingsStore::HallSettingsStore(std::string folder, std::vector<std::string> topics)
    : folder_(std::move(folder)), topics_(std::move(topics))
{
}

bool HallSettingsStore::Load(std::string& error)
{
    layers_.clear();
    const std::string path = folder_ + "/" + kFileName;
    std::error_code missing;
    // No file means nothing has been kept yet, which is a success with no layers.
    if (!std::filesystem::exists(path, missing))
        return true;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // Each layer is a message within its bound, and the file holds one per topic taken.
    const std::optional<Json> kept = ParseBoundedJson(text.str(), JsonLimits{kPushedSettingsBytes * 2 * (topics_.size() + 1), 2},
                                                      path, error);
    if (!kept || !kept->is_object()) {
        if (kept)
            error = path + " is not a JSON object";
        return false;
    }
    for (const auto& [topic, payload] : kept->items()) {
        // Entries for other topics, and payloads that no longer read, are passed over without an
        // error; they stay in the file until the next Save, which writes only the layers held.
        if (!payload.is_string() || std::find(topics_.begin(), topics_.end(), topic) == topics_.end())
            continue;
        std::string why;
        if (std::optional<PushedSettings> read = ReadPushedSettings(payload.get<std::string>(), why))
            layers_[topic] = Layer{payload.get<std::string>(), std::move(*read)};
    }
    return true;
}

bool HallSettingsStore::Save(std::string& error) const
{
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    Json kept = Json::object();
    // The payload is kept as text, not its parsed form: Load reads it again, and Receive can
    // recognise a repeated message even after a restart.
    for (const auto& [topic, layer] : layers_)
        kept[topic] = layer.payload;
    return WriteWhole(folder_ + "/" + kFileName, JsonText(kept), error);
}

HallSettingsStore::Outcome HallSettingsStore::Receive(const std::string& topic, const std::string& payload)
{
    Outcome outcome;
    if (std::find(topics_.begin(), topics_.end(), topic) == topics_.end())
        return outcome;
    const auto layer = layers_.find(topic);
    if (payload.empty()) {
        if (layer == layers_.end())
            return outcome;
        layers_.erase(layer);
        outcome.changed = outcome.withdrawn = true;
    } else {
        if (layer != layers_.end() && layer->second.payload == payload)
            return outcome;  // the retained message again, at a new connection
        std::string error;
        std::optional<PushedSettings> read = ReadPushedSettings(payload, error);
        if (!read) {
            outcome.refused.push_back(error);
            return outcome;
        }
        outcome.id = read->id;
        outcome.refused = read->refused;
        for (const auto& [key, value] : read->settings)
            outcome.applied.push_back(key);
        if (!read->guests.empty())
            outcome.applied.push_back("guests");
        // The layer is replaced whole, not merged: a key the new message leaves out is gone. Keys
        // refused singly do not stop the rest from being taken.
        layers_[topic] = Layer{payload, std::move(*read)};
        outcome.changed = true;
    }
    std::string error;
    // A failed save does not undo the change: the layer holds in memory, and the failure is
    // reported among the refusals.
    if (!Save(error))
        outcome.refused.push_back("kept only until the booth ends: " + error);
    return outcome;
}

// `heard` must also name topics whose message changed nothing; Receive reports no change for
// those, and leaving them out would drop layers still in force.
std::vector<std::string> HallSettingsStore::Settle(const std::set<std::string>& heard)
{
    std::vector<std::string> gone;
    for (auto layer = layers_.begin(); layer != layers_.end();) {
        if (heard.contains(layer->first)) {
            ++layer;
            continue;
        }
        gone.push_back(layer->first);
        layer = layers_.erase(layer);
    }
    std::string error;
    if (!gone.empty())
        Save(error);
    return gone;
}

std::vector<Setting> HallSettingsStore::Settings(std::string& error) const
{
    std::vector<Setting> settings;
    const std::vector<std::string>* guests = nullptr;
    std::string guestsFrom;
    for (const std::string& topic : topics_) {
        const auto layer = layers_.find(topic);
        if (layer == layers_.end())
            continue;
        const std::string from = "the hall (" + topic + ")";
        for (const auto& [key, value] : layer->second.read.settings) {
            const OptionSpec* option = FindOption(Program::Booth, "--" + key);
            // A stronger topic's value takes the place of a weaker one's: if the first and second
            // topics both set "loop", only the second's entry remains, at its later position.
            std::erase_if(settings, [option](const Setting& s) { return s.option == option; });
            settings.push_back(Setting{option, value, from});
        }
        // Guest lists are not joined: the strongest layer with a list that is not empty supplies
        // all the titles.
        if (!layer->second.read.guests.empty()) {
            guests = &layer->second.read.guests;
            guestsFrom = from;
        }
    }
    if (guests) {
        const std::string path = folder_ + "/" + kGuestsFileName;
        std::string text;
        for (const std::string& title : *guests)
            text += title + "\n";
        std::error_code made;
        std::filesystem::create_directories(folder_, made);
        // The setting's value is the path of the file just written, one title a line, so it is
        // added only once that file is in place.
        if (WriteWhole(path, text, error))
            settings.push_back(Setting{FindOption(Program::Booth, "--guests"), path, guestsFrom});
    }
    return settings;
}

// Goes by topics_ and not the map, so the topics come out weakest first.
std::vector<std::string> HallSettingsStore::From() const
{
    std::vector<std::string> from;
    for (const std::string& topic : topics_)
        if (layers_.contains(topic))
            from.push_back(topic);
    return from;
}

std::vector<std::string> HallSettingsStore::Refused() const
{
    std::vector<std::string> refused;
    for (const std::string& topic : topics_)
        if (const auto layer = layers_.find(topic); layer != layers_.end())
            for (const std::string& why : layer->second.read.refused)
                refused.push_back(topic + ": " + why);
    return refused;
}
