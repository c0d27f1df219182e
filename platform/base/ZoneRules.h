#pragma once
#include <cstdint>
#include <memory>
#include <string>

// A time zone's rules: how far its clocks are ahead of UTC at each instant. Instants are whole
// seconds since 1970-01-01 00:00 UTC.
class ZoneRules {
public:
    virtual ~ZoneRules() = default;
    // Seconds east of UTC at `utc` (Berlin in winter: 3600).
    virtual int OffsetAt(std::int64_t utc) const = 0;
    // The zone's name ("Europe/Berlin").
    virtual std::string Name() const = 0;
};

// The local time zone, as TZ names it (else the system's).
std::unique_ptr<ZoneRules> LocalZone();
// The zone of this IANA name; nullptr when the time zone database does not know it.
std::unique_ptr<ZoneRules> NamedZone(const std::string& name);

// Local civil time, in seconds since 1970-01-01 00:00 counted on the zone's clocks, to the
// instant it names. A time the clocks skip (spring forward) names the first instant after the
// gap; a time they show twice (fall back) names its first occurrence.
std::int64_t LocalToUtc(std::int64_t local, const ZoneRules& zone);
