/*
 * Turns the hall's present alerts into JSON lines for what has changed since the last call. Each
 * call compares the full list with raised_, then keeps the new list for the next, so a caller must
 * pass every alert that still stands.
 */
#include "hall/AlertLines.h"

#include "remote/BoundedJson.h"

using Json = nlohmann::json;

namespace {

std::string Line(Instant now, const char* state, const std::string& booth, const std::string& kind, const std::string& text)
{
    Json line{{"time", IsoInstantText(now)}, {"state", state}};
    if (!booth.empty())
        line["booth"] = booth;
    line["alert"] = kind;
    line["text"] = text;
    return JsonText(line);
}

// For these kinds the text is part of the key: a new text is a new alert, and the old one is
// cleared.
bool OnePerText(const std::string& kind) { return kind == "refused" || kind == "error" || kind == "record"; }

}  // namespace

std::vector<std::string> AlertLines::Changes(const std::vector<HallModel::Alert>& alerts, bool connected,
                                             const std::string& cutWhy, Instant now)
{
    std::vector<std::string> lines;
    if (!connected && !cut_)
        lines.push_back(Line(now, "raised", "", "cut_off", "the hall is cut off from its broker: " + cutWhy));
    else if (connected && cut_)
        lines.push_back(Line(now, "cleared", "", "cut_off", "the hall reaches its broker again"));
    cut_ = !connected;
    cutWhy_ = cutWhy;
    // Cut off, the hall knows nothing new of its booths: their alerts stay as they were.
    if (!connected)
        return lines;

    std::map<Key, std::string> now_raised;
    for (const HallModel::Alert& alert : alerts)
        now_raised.emplace(Key{alert.booth, alert.kind, OnePerText(alert.kind) ? alert.text : ""}, alert.text);
    for (const auto& [key, text] : raised_)
        if (!now_raised.contains(key))
            lines.push_back(Line(now, "cleared", std::get<0>(key), std::get<1>(key), text));
    // An alert that still stands keeps its first text. If 31 late frames become 40, no line is
    // written, and the later cleared line still says 31.
    for (auto& [key, text] : now_raised) {
        const auto before = raised_.find(key);
        if (before == raised_.end())
            lines.push_back(Line(now, "raised", std::get<0>(key), std::get<1>(key), text));
        else
            text = before->second;
    }
    raised_ = std::move(now_raised);
    return lines;
}
