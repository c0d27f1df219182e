#include "platform/base/ZoneRules.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

namespace {

class QtZoneRules : public ZoneRules {
public:
    explicit QtZoneRules(QTimeZone zone) : zone_(std::move(zone)) {}
    int OffsetAt(std::int64_t utc) const override
    {
        return zone_.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC));
    }
    std::string Name() const override { return zone_.id().toStdString(); }

private:
    QTimeZone zone_;
};

}  // namespace

std::unique_ptr<ZoneRules> LocalZone() { return std::make_unique<QtZoneRules>(QTimeZone::systemTimeZone()); }

std::unique_ptr<ZoneRules> NamedZone(const std::string& name)
{
    QTimeZone zone(QByteArray::fromStdString(name));
    if (!zone.isValid())
        return nullptr;
    return std::make_unique<QtZoneRules>(std::move(zone));
}

std::int64_t LocalToUtc(std::int64_t local, const ZoneRules& zone)
{
    // No zone is more than a day off UTC, nor changes its offset twice within two days: the
    // offsets a day either side are those before and after any change near `local`.
    constexpr std::int64_t kDay = 86400;
    const int before = zone.OffsetAt(local - kDay);
    const int after = zone.OffsetAt(local + kDay);
    const std::int64_t early = local - before, late = local - after;
    const bool earlyValid = zone.OffsetAt(early) == before;
    const bool lateValid = zone.OffsetAt(late) == after;
    if (earlyValid && lateValid)
        return std::min(early, late);  // shown twice: the first
    if (earlyValid)
        return early;
    if (lateValid)
        return late;
    // Skipped: the instant the clocks jumped, the first after the gap. The offset is `before`
    // up to it and `after` from it on.
    std::int64_t low = std::min(early, late), high = std::max(early, late);
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (zone.OffsetAt(middle) != before)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}
