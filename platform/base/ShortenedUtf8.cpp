#include "platform/base/ShortenedUtf8.h"

std::string ShortenedUtf8(std::string text, std::size_t bytes, const char* mark)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    // A continuation byte (10xxxxxx) is inside a character: the cut goes to its start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text + mark;
}
