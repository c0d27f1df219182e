/*
 * Remembers when each other instance was last heard on the status topic. StatusRead adds or
 * refreshes an entry and drops it on an offline message, while Check drops those silent too long.
 * An entry's presence in others_ marks it as already reported, so Found and Gone each come once
 * per stay.
 */
#include "remote/hall/SameIdWatch.h"

#include "remote/BoundedJson.h"

namespace {

bool WellFormedInstance(const std::string& instance)
{
    return !instance.empty() && instance.size() <= SameIdWatch::kLongestInstance &&
           instance.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

SameIdWatch::Seen SameIdWatch::StatusRead(const std::string& payload, Instant now)
{
    std::string error;
    const std::optional<nlohmann::json> status = ParseBoundedJson(payload, kStatusJsonLimits, "the status", error);
    // An empty message clears the topic; what cannot be read says nothing of who wrote it.
    if (!status || !status->is_object())
        return {};
    const auto instanceField = status->find("instance");
    const std::string instance =
        instanceField != status->end() && instanceField->is_string() ? instanceField->get<std::string>() : std::string();
    const auto onlineField = status->find("online");
    const bool online = onlineField != status->end() && onlineField->is_boolean() && onlineField->get<bool>();
    // A missing or non-boolean "online" counts as offline too.
    if (!online) {
        // A will: the other's (it is gone) or an earlier connection's of this booth's own.
        Seen seen{Seen::Change::None, instance, true};
        // An unknown instance erases nothing, so the change stays None, yet republish is still
        // set.
        if (others_.erase(instance) > 0)
            seen.change = Seen::Change::Gone;
        return seen;
    }
    // This booth's own online status stops here, so reading it back never triggers another
    // publish.
    if (instance == instance_ || !WellFormedInstance(instance))
        return {};
    const bool known = others_.contains(instance);
    // When full, a newcomer goes unreported, but known instances are still refreshed.
    if (!known && others_.size() >= kMostOthers)
        return {};
    others_[instance] = now;
    if (known)
        return {};
    return {Seen::Change::Found, instance, true};
}

std::vector<SameIdWatch::Seen> SameIdWatch::Check(Instant now)
{
    std::vector<Seen> gone;
    for (auto other = others_.begin(); other != others_.end();) {
        // Exactly 75 s of silence still keeps the entry.
        if (now - other->second > kGoneAfter) {
            gone.push_back(Seen{Seen::Change::Gone, other->first, false});
            other = others_.erase(other);
        } else {
            ++other;
        }
    }
    return gone;
}

std::vector<std::string> SameIdWatch::Others() const
{
    std::vector<std::string> others;
    for (const auto& [instance, heard] : others_)
        others.push_back(instance);
    return others;
}
