#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// What a listener holds while it listens: going away (or Cancel) takes the listener off the
// list it was added to. The list may go first; the handle then does nothing. So a listener
// never needs a flag of its own to know whether it is still there.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            Cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Cancel(); }

    void Cancel()
    {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

// The listeners of one kind of news, in the order they were added, on one thread. A listener
// added while the news is told hears the next news, not this one; one removed while it is told
// is not called after its removal.
template <typename Listener>
class Listeners {
public:
    [[nodiscard]] Subscription Add(Listener listener)
    {
        const std::uint64_t id = ++lastId_;
        entries_->push_back({id, std::move(listener)});
        return Subscription([weak = std::weak_ptr<std::vector<Entry>>(entries_), id] {
            if (const auto entries = weak.lock())
                std::erase_if(*entries, [id](const Entry& entry) { return entry.id == id; });
        });
    }

    // Calls `tell` with each listener.
    template <typename Tell>
    void ForEach(Tell&& tell)
    {
        // The list as it is now: entries added or removed by a listener do not disturb the walk.
        std::vector<std::uint64_t> ids;
        ids.reserve(entries_->size());
        for (const Entry& entry : *entries_)
            ids.push_back(entry.id);
        const auto entries = entries_;
        for (const std::uint64_t id : ids) {
            const auto found = std::find_if(entries->begin(), entries->end(), [id](const Entry& entry) { return entry.id == id; });
            if (found == entries->end())
                continue;
            // A copy: the listener may remove itself while it runs.
            Listener listener = found->listener;
            tell(listener);
        }
    }

    bool Empty() const { return entries_->empty(); }

private:
    struct Entry {
        std::uint64_t id;
        Listener listener;
    };
    std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
    std::uint64_t lastId_ = 0;
};
