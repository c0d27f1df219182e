#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Every JSON text that comes from outside (a command over HTTP, D-Bus or MQTT, a booth's status
// read by booth-hall, a line of the record of plays) is read through here, bounded before it is
// parsed: its size in bytes, and how deep arrays and objects nest (the outermost one is depth 1).
// The nesting is counted by a scan that does not recurse, before the parser runs, so that
// nothing that recurses over a value (writing it, copying it, comparing it) ever sees one deeper
// than the bound.
struct JsonLimits {
    std::size_t bytes;
    int depth = 8;
};

// A command: the largest any transport takes.
constexpr JsonLimits kCommandJsonLimits{8 * 1024, 8};
// A booth's status: one with 64 waiting commands of the longest ids and senders is about 20 KiB.
constexpr JsonLimits kStatusJsonLimits{64 * 1024, 8};

// The deepest nesting of arrays and objects in `text`, counting outside strings only, stopping
// as soon as it passes `stopAbove` (then returning stopAbove + 1).
int JsonNesting(std::string_view text, int stopAbove);

// `text` parsed, when it is within `limits` and well-formed; nothing otherwise, with `error` in
// one line ("… is over 8192 bytes", "… nests deeper than 8", "… is not well-formed JSON"), the
// text itself never quoted. `what` names the text in the error: "the command", "the status".
std::optional<nlohmann::json> ParseBoundedJson(std::string_view text, JsonLimits limits, const std::string& what,
                                               std::string& error);

// A value written as JSON on one line; text that is not UTF-8 is replaced, never thrown on.
std::string JsonText(const nlohmann::json& value);
