/*
 * Parses JSON text only after two cheap checks, first its size and then its nesting, and writes
 * values back as one line. A text that fails a check never reaches the parser.
 */
#include "remote/BoundedJson.h"

// One pass with a counter and two string flags: brackets inside strings don't count, and an
// escaped quote doesn't end a string. [{"a":"]"}] gives 2. Kinds of bracket aren't matched, which
// is left to the parser.
int JsonNesting(std::string_view text, int stopAbove)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return stopAbove + 1;
            }
            break;
        case ']':
        case '}':
            // A closing bracket too many is the parser's to refuse; the count never goes below 0.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> ParseBoundedJson(std::string_view text, JsonLimits limits, const std::string& what,
                                               std::string& error)
{
    if (text.size() > limits.bytes) {
        error = what + " is over " + std::to_string(limits.bytes) + " bytes";
        return std::nullopt;
    }
    if (JsonNesting(text, limits.depth) > limits.depth) {
        error = what + " nests deeper than " + std::to_string(limits.depth);
        return std::nullopt;
    }
    // With exceptions turned off by the last argument, malformed text comes back as a discarded
    // value instead of a throw.
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        error = what + " is not well-formed JSON";
        return std::nullopt;
    }
    return value;
}

std::string JsonText(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
