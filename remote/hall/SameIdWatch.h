#pragma once
#include "remote/hall/IsoInstant.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

// Other booths with this booth's ID. Each booth names the instance it is (a random name made at
// its start) in its retained status and in its will, and reads its own status topic: a status
// of another instance there is another booth with the same ID. Both stay in the hall (their
// client IDs differ) and each says so once, in its log and its status.
//
// Two such booths must not answer each other's statuses with their own for ever: a booth
// publishes its status again only when it first hears of another instance, and when a will
// (of the other, or of its own earlier connection) has put "offline" where its status should
// be; each happens once per instance or per will.
class SameIdWatch {
public:
    explicit SameIdWatch(std::string instance) : instance_(std::move(instance)) {}
    const std::string& Instance() const { return instance_; }

    struct Seen {
        enum class Change { None, Found, Gone };
        Change change = Change::None;
        std::string other;  // the instance found or gone
        // What the topic holds now is not this booth's status: it should publish it again.
        bool republish = false;
    };
    // A message of this booth's own status topic at `now`; any bytes, read bounded as a status.
    // Only an instance named as booths name theirs (1 to kLongestInstance lower-case
    // hexadecimal digits) counts, and at most kMostOthers others are kept: statuses forged on
    // the topic cannot grow what this booth keeps and publishes.
    Seen StatusRead(const std::string& payload, Instant now);
    // Another instance not heard from for kGoneAfter (two of its statuses missed, and more) is
    // gone; asked at each status this booth publishes. Every one gone since the last look.
    std::vector<Seen> Check(Instant now);
    // The other instances with this ID, while there are any.
    std::vector<std::string> Others() const;

    static constexpr std::chrono::seconds kGoneAfter{75};
    static constexpr std::size_t kLongestInstance = 32;
    static constexpr std::size_t kMostOthers = 8;

private:
    std::string instance_;
    std::map<std::string, Instant> others_;  // when each was last heard
};
