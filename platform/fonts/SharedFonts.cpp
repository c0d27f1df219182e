#include "platform/fonts/SharedFonts.h"

#include "platform/fonts/FontHandle.h"

#include <cstdint>
#include <cstring>
#include <list>
#include <string_view>
#include <unordered_map>

namespace {

// The handles kept alive for reuse after their last holder let go: the fonts of the last few
// hundred descriptions in use (a banner cycle turns a handful of glyph fonts through 37
// angles).
constexpr std::size_t kKeptHandles = 512;

// Whether two descriptions hold the same 60 bytes; compared word by word, as this runs for
// every turned text.
bool SameDescription(const LOGFONT& a, const LOGFONT& b)
{
    static_assert(sizeof(LOGFONT) == 7 * sizeof(std::uint64_t) + sizeof(std::uint32_t));
    const char* p = reinterpret_cast<const char*>(&a);
    const char* q = reinterpret_cast<const char*>(&b);
    std::uint64_t difference = 0;
    for (int i = 0; i < 7; ++i) {
        std::uint64_t x, y;
        std::memcpy(&x, p + 8 * i, 8);
        std::memcpy(&y, q + 8 * i, 8);
        difference |= x ^ y;
    }
    std::uint32_t x, y;
    std::memcpy(&x, p + 56, 4);
    std::memcpy(&y, q + 56, 4);
    return difference == 0 && x == y;
}

// Equal descriptions yield the same handle. The most recently used handles stay alive here,
// least recently used going first, so that building "a new font" per call, as the drawing
// functions do, is a lookup; handles are keyed on the description's 60 bytes.
class HandleCache {
public:
    HFONT Get(const LOGFONT& description)
    {
        if (last_ && SameDescription(last_->Description(), description))
            return last_;
        const std::string_view key(reinterpret_cast<const char*>(&description), sizeof description);
        auto found = index_.find(key);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
        } else {
            order_.push_front(std::make_shared<const FontHandle>(description));
            const LOGFONT& kept = order_.front()->Description();
            index_.emplace(std::string_view(reinterpret_cast<const char*>(&kept), sizeof kept), order_.begin());
            if (order_.size() > kKeptHandles) {
                const LOGFONT& oldest = order_.back()->Description();
                index_.erase(std::string_view(reinterpret_cast<const char*>(&oldest), sizeof oldest));
                order_.pop_back();
            }
        }
        last_ = order_.front();
        return last_;
    }

private:
    std::list<HFONT> order_;  // most recently used first
    std::unordered_map<std::string_view, std::list<HFONT>::iterator> index_;
    HFONT last_;
};

}  // namespace

HFONT CreateFontIndirect(const LOGFONT* description)
{
    if (description == nullptr)
        return nullptr;
    static HandleCache cache;
    return cache.Get(*description);
}

int GetObject(const HFONT& font, int size, void* buffer)
{
    if (!font || buffer == nullptr || size <= 0)
        return 0;
    int n = size < int(sizeof(LOGFONT)) ? size : int(sizeof(LOGFONT));
    std::memcpy(buffer, &font->Description(), size_t(n));
    return n;
}
