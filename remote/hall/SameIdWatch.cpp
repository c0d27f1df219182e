#include "remote/hall/SameIdWatch.h"

#include "remote/BoundedJson.h"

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
    if (!online) {
        // A will: the other's (it is gone) or an earlier connection's of this booth's own.
        Seen seen{Seen::Change::None, instance, true};
        if (others_.erase(instance) > 0)
            seen.change = Seen::Change::Gone;
        return seen;
    }
    if (instance == instance_)
        return {};
    const bool known = others_.contains(instance);
    others_[instance] = now;
    if (known)
        return {};
    return {Seen::Change::Found, instance, true};
}

SameIdWatch::Seen SameIdWatch::Check(Instant now)
{
    for (auto other = others_.begin(); other != others_.end(); ++other) {
        if (now - other->second > kGoneAfter) {
            Seen seen{Seen::Change::Gone, other->first, false};
            others_.erase(other);
            return seen;
        }
    }
    return {};
}

std::vector<std::string> SameIdWatch::Others() const
{
    std::vector<std::string> others;
    for (const auto& [instance, heard] : others_)
        others.push_back(instance);
    return others;
}
