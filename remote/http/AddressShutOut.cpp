/*
 * Holds failures and shut-out ends by address, each map paired with a queue in time order so that
 * Prune looks only at the front. IsShutOut and CountFailure prune first, then rely on what the
 * maps still hold. The queues stay sorted only while callers pass times that never go back.
 */
#include "remote/http/AddressShutOut.h"

AddressShutOut::AddressShutOut(int allowed, Clock::duration window, Clock::duration shutFor)
    : allowed_(allowed), window_(window), shutFor_(shutFor)
{
}

void AddressShutOut::Prune(Clock::time_point now)
{
    // Each failure and each shut-out is looked at once here after it has left its window, so
    // pruning costs nothing per call but the entries it drops.
    while (!failureOrder_.empty() && now - failureOrder_.front().first > window_) {
        const auto found = failures_.find(failureOrder_.front().second);
        // The address may be missing: CountFailure erases its failures at a shut-out but leaves
        // their queue entries.
        if (found != failures_.end()) {
            std::deque<Clock::time_point>& times = found->second;
            while (!times.empty() && now - times.front() > window_)
                times.pop_front();
            if (times.empty())
                failures_.erase(found);
        }
        failureOrder_.pop_front();
    }
    while (!shutOrder_.empty() && shutOrder_.front().first <= now) {
        const auto found = shutUntil_.find(shutOrder_.front().second);
        // A further shut-out may have moved the end later; the older queue entry must not lift it.
        if (found != shutUntil_.end() && found->second <= now)
            shutUntil_.erase(found);
        shutOrder_.pop_front();
    }
}

bool AddressShutOut::IsShutOut(const std::string& address, Clock::time_point now)
{
    // What pruning leaves is in force.
    Prune(now);
    return shutUntil_.count(address) != 0;
}

bool AddressShutOut::CountFailure(const std::string& address, Clock::time_point now)
{
    Prune(now);
    std::deque<Clock::time_point>& times = failures_[address];
    times.push_back(now);
    failureOrder_.emplace_back(now, address);
    // With allowed_ at 3, the third failure still in the window shuts the address out.
    if (int(times.size()) < allowed_)
        return false;
    failures_.erase(address);
    shutUntil_[address] = now + shutFor_;
    shutOrder_.emplace_back(now + shutFor_, address);
    return true;
}

std::size_t AddressShutOut::AddressesHeld() const
{
    std::size_t held = shutUntil_.size();
    // Failures also count during a shut-out, so an address in both maps is counted once.
    for (const auto& entry : failures_)
        held += shutUntil_.count(entry.first) ? 0 : 1;
    return held;
}
