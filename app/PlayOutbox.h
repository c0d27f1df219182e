#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>

// The records of plays on their way to the hall's collector. Each final line of the booth's
// record files (PlayJournal) is sent, as {"key": "2026-12-18/4096", "record": {…}}: its day and
// where it starts in that day's file; the collector acknowledges the keys it wrote, and those
// are marked in a side file beside the record (plays-2026-12-18.acked, one offset a line). A
// line not acknowledged is sent again at each connection to the broker and each time the
// collector comes, so that none is lost while the collector, the broker or the booth was away;
// the collector keeps each key once.
class PlayOutbox {
public:
    struct Settings {
        std::string folder;  // the record's (PlayJournal::DefaultFolder())
        std::string boothId;
        // Sends a message (QoS 1); false when it could not be handed to the broker now.
        std::function<bool(const std::string& payload)> publish;
        // The line of the play running now, which is not final: PlayJournal::RunningLine.
        std::function<bool(std::string& path, long long& offset)> running;
    };
    // At most this many lines go in one sending again, the oldest first.
    static constexpr int kBurst = 1000;

    explicit PlayOutbox(Settings settings);

    // "2026-12-18/4096" for the line at 4096 of plays-2026-12-18.jsonl; empty for another file.
    static std::string Key(const std::string& path, long long offset);
    // The message for a line; empty for a line that is not a record.
    static std::string Message(const std::string& key, const std::string& line);
    // The offsets acknowledged of a day's file (YYYY-MM-DD).
    static std::set<long long> AcknowledgedOffsets(const std::string& folder, const std::string& day);

    // A line just final: sent now (when the broker is there; else with the others later).
    void Final(const std::string& path, long long offset, const std::string& line);
    // Sends the final lines of this booth not acknowledged; how many went.
    int SendUnacknowledged();
    // The collector's acknowledgement, {"keys": ["2026-12-18/4096", …]}: each key this outbox
    // sent is marked (once); how many were new. Keys it did not send (a line not yet written, or
    // not yet sent, another booth's) are ignored: an acknowledgement forged on the topic cannot
    // mark a record that would then never reach the collector.
    int Acknowledged(const std::string& payload);

private:
    // Hands a line's message to the broker; remembers its key when it went.
    bool Send(const std::string& key, const std::string& line);

    Settings settings_;
    std::set<std::string> sent_;  // keys handed to the broker and not acknowledged yet
};
