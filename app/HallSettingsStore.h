#pragma once
#include "app/BoothSettings.h"
#include "app/PushedSettings.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// The settings the hall pushed to this booth, one layer per settings topic (all booths', each of
// its groups', its own: the later over the earlier), kept in FOLDER/hall-settings.json (the
// booth's state folder) so that they hold across restarts until the hall withdraws them.
class HallSettingsStore {
public:
    // `topics`: the settings topics the booth takes, the weakest first.
    HallSettingsStore(std::string folder, std::vector<std::string> topics);

    static constexpr const char* kFileName = "hall-settings.json";
    static constexpr const char* kGuestsFileName = "hall-guests.txt";

    // Reads the layers kept; those of topics the booth no longer takes are left out. False, with
    // `error`, for a file that is there and cannot be read (no layer is taken from it).
    bool Load(std::string& error);

    struct Outcome {
        bool changed = false;    // the layers differ: the settings are to be read again
        bool withdrawn = false;  // an empty message took the topic's layer away
        std::string id;          // of the message
        std::vector<std::string> applied, refused;  // its keys taken, and what was not ("font: …")
    };
    // A message of a settings topic: an empty one withdraws the topic's layer; one that cannot be
    // read at all leaves the layer as it was and is refused whole.
    Outcome Receive(const std::string& topic, const std::string& payload);
    // After a connection: the kept layers whose topics the broker did not send again were
    // withdrawn while the booth was away, and go; the topics that went.
    std::vector<std::string> Settle(const std::set<std::string>& heard);

    // The settings in effect, each key once (the strongest layer's), from "the hall (TOPIC)"; the
    // guest titles are written to FOLDER/hall-guests.txt, which the "guests" setting names.
    // `error` when that file cannot be written (the guests are then left out).
    std::vector<Setting> Settings(std::string& error) const;
    // The topics whose layers are in effect, and what of them was refused ("TOPIC: font: …").
    std::vector<std::string> From() const;
    std::vector<std::string> Refused() const;
    bool Empty() const { return layers_.empty(); }

private:
    struct Layer {
        std::string payload;
        PushedSettings read;
    };
    bool Save(std::string& error) const;

    std::string folder_;
    std::vector<std::string> topics_;
    std::map<std::string, Layer> layers_;
};
