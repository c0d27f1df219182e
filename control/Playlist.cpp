/*
 * Turns two kinds of user text into checked values: a comma-separated list of shows into playlist
 * items, and a file of guest titles into Big5 strings. Both readers stop at the first fault, put
 * one line in `error` and return nothing, so a caller never gets part of a list. A title line is
 * checked as UTF-8, trimmed, measured and converted in that order, because counting and converting
 * its characters need well-formed bytes.
 */
#include "control/Playlist.h"

#include "platform/base/Big5.h"

#include <fstream>

namespace {

// The carriage return counts as a blank because the titles file is opened in binary, where a CRLF
// line keeps its "\r". Text of blanks alone gives an empty string.
std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        // `least` is the smallest code point that needs this many bytes; anything below it is an
        // overlong form. E0 80 80 decodes to 0, below 0x800, and is refused.
        unsigned long code = 0, least = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // A sequence the end of the text cuts off is refused here, before the loop would read past
        // it.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E9 9B BB starts as 0x09, becomes 0x25B, then
            // 0x96FB.
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

bool RunsInCycles(ShowId show) { return BannerShowOf(show).has_value(); }

std::optional<std::vector<PlaylistItem>> ParsePlaylist(const std::string& text, std::string& error)
{
    std::vector<PlaylistItem> items;
    std::size_t start = 0;
    // A trailing comma leaves `start` at the end of the text, so one more pass finds an empty
    // name; "clock," and an empty text are both refused that way.
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t colon = item.find(':');
        const std::string name = item.substr(0, colon);
        if (name.empty()) {
            error = "the show list \"" + text + "\" has an empty item";
            return std::nullopt;
        }
        const std::optional<ShowId> show = ParseShowName(name);
        if (!show) {
            error = UnknownShowError(name);
            return std::nullopt;
        }
        PlaylistItem entry{*show, std::nullopt};
        if (colon != std::string::npos) {
            const std::string count = item.substr(colon + 1);
            if (!RunsInCycles(*show)) {
                error = "\"" + item + "\": only banner, president and guest run in cycles";
                return std::nullopt;
            }
            // The order of these tests matters: only one to five digits reach std::stoi, so it can
            // neither throw nor overflow. "00003" passes as 3, "0" and "10001" do not.
            if (count.empty() || count.size() > 5 || count.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(count) < 1 || std::stoi(count) > 10000) {
                error = "\"" + item + "\": the count of cycles is a whole number from 1 to 10000";
                return std::nullopt;
            }
            entry.cycles = std::stoi(count);
        }
        items.push_back(entry);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

std::optional<std::vector<std::string>> ReadGuestTitles(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the guest titles in " + path;
        return std::nullopt;
    }
    std::vector<std::string> titles;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::string where = path + " line " + std::to_string(number);
        // The mark is itself valid UTF-8 and no blank, so left in place it would become part of
        // the first title.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);  // a byte-order mark
        if (!IsUtf8(line)) {
            error = where + " is not UTF-8 text";
            return std::nullopt;
        }
        const std::string title = Trimmed(line);
        // Blank lines are skipped only after `number` has counted them, so errors name the line an
        // editor shows.
        if (title.empty())
            continue;
        if (const std::string tooLong = TitleError(title); !tooLong.empty()) {
            error = where + ": " + tooLong;
            return std::nullopt;
        }
        bool lossless = true;
        const std::string big5 = Utf8ToBig5(title, &lossless);
        if (!lossless) {
            error = where + ": \"" + title + "\" has characters code page 950 cannot hold";
            return std::nullopt;
        }
        titles.push_back(big5);
    }
    // std::getline stops the same way at the end of the file and on a read error; without this
    // test a half-read file would pass as a complete list.
    if (file.bad()) {
        error = "cannot read the guest titles in " + path;
        return std::nullopt;
    }
    if (titles.empty()) {
        error = path + " holds no guest title";
        return std::nullopt;
    }
    return titles;
}
