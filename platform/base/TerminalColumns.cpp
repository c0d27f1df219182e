/*
 * Counts columns from each character's lead byte, without decoding.
 */
#include "platform/base/TerminalColumns.h"

std::size_t TerminalColumns(const std::string& utf8)
{
    std::size_t columns = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes add nothing: "é中" gives 1 + 2 = 3.
        if ((byte & 0xC0) != 0x80)
            columns += byte >= 0xE0 ? 2 : 1;
    }
    return columns;
}
