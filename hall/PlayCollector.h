#pragma once
#include <optional>
#include <set>
#include <string>

// booth-hall collect DIR: the hall's record of plays, the records every booth sends kept in
// DIR/plays-YYYY-MM-DD.jsonl (the local day each play started on at its booth), one line per
// record as the booth wrote it with the key it came under. A record is written (and flushed to
// the disk) before it is acknowledged, and each booth's key once, so that a record sent again
// is acknowledged again and not kept twice.
class PlayCollector {
public:
    explicit PlayCollector(std::string folder);

    // Makes the folder and reads the keys already kept; false, with `error`, when it cannot.
    bool Open(std::string& error);

    // A message of booth `booth`'s play topic: the key to acknowledge, once the record is kept (or
    // was before); nothing, with `error` in one line, for a message that is not a record of that
    // booth, or one that could not be written.
    std::optional<std::string> Take(const std::string& booth, const std::string& payload, std::string& error);

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::set<std::string> kept_;  // booth, key and start, split by '\n'
};
