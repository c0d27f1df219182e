#pragma once
#include "control/ShowRunner.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// How the booth stands, as the control transports tell it (each writes it in its own form at its
// edge). Texts are UTF-8.
struct BoothStatus {
    std::string version;
    std::string booth;  // the booth's ID
    long long uptimeSeconds = 0;
    bool repeat = false;  // "Repeat" checked
    std::string guestTitle;
    std::string screen;  // where the window is
    double zoom = 1.0;
    bool open = true;
    std::string nextChange;  // when the booth opens or closes next, ISO 8601 with the offset; empty: never

    struct Show {
        std::string name, caption;
        ShowOrigin startedBy = ShowOrigin::Click;
        std::chrono::system_clock::time_point startedAt;
        std::optional<int> cycle;  // the banner cycle running, from 1; nothing: not a banner show
    };
    std::optional<Show> show;  // nothing: no show runs

    struct Playlist {
        std::string list;  // as the playlist option writes it: "banner:2,falling"
        bool loop = false;
        std::size_t position = 1, length = 1;  // the item playing or next, from 1
        int round = 1;
        ShowOrigin startedBy = ShowOrigin::CommandLine;
    };
    std::optional<Playlist> playlist;

    struct Font {
        std::string face;
        int height = 0;
        std::string color;  // a classic name or #rrggbb
    } font;

    long framesPresented = 0, framesLate = 0;
    std::string screenAwake;  // how the screen is kept awake; empty: it is not

    struct Waiting {
        std::string command;  // as the log describes it
        std::string from;
        std::string id;  // empty: the sender gave none
    };
    std::vector<Waiting> queue;

    // What became of a command sent with an id once it left the queue.
    enum class Fate {
        CarriedOut,  // taken from the queue and carried out (a show: started)
        Dropped,     // dropped with what waited: a stop, or the booth closing
        Cancelled,   // cancelled by its id while it waited
    };
    struct Finished {
        std::string id;
        Fate fate = Fate::CarriedOut;
        std::string why;  // Dropped: what dropped it ("stop", "the booth closed"); Cancelled: by whom
    };
    std::vector<Finished> finished;  // the last few, oldest first
};

// What a control page offers.
struct BoothInfo {
    struct Show {
        std::string name, caption;
    };
    std::vector<Show> shows;
    std::vector<std::string> guests;  // the guest titles of the playlist
    std::vector<std::string> faces;   // the installed font faces
    std::vector<std::string> colors;  // the classic colour names
    std::string repeatCaption;
};
