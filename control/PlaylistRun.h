#pragma once
#include "control/Playlist.h"
#include "control/ShowRunner.h"

#include <string>
#include <vector>

class TForm1;

// Plays the booth's playlist, one item at a time, each started as a click on its button
// would start it, unattended. A single item without a count runs as its click does ("Repeat"
// as the options left it: a repeating banner show runs until Repeat is cleared); in a list
// of more than one item, or with a count, a banner show runs its cycles (1 when none is
// given) and ends by clearing Repeat as a person would. Each guest item takes the next title
// of the guest titles, round and round; without titles, the title in the box. The screen is
// kept awake from the first item to the end of the playlist.
class PlaylistRun {
public:
    struct Plan {
        std::vector<PlaylistItem> items;  // at least one
        bool loop = false;                // over again without end
        std::vector<std::string> guests;  // Big5; empty: the box's title
    };

    PlaylistRun(TForm1& form, ShowRunner& runner, Plan plan, ShowOrigin origin = ShowOrigin::CommandLine);
    ~PlaylistRun();
    PlaylistRun(const PlaylistRun&) = delete;
    PlaylistRun& operator=(const PlaylistRun&) = delete;

    // Plays the next item to its end; false when none follows (the list is over and does not
    // loop) or the program is closing. An item cut while it played (CutRunningItem) plays again,
    // from its start, at the next call.
    bool PlayNext();
    // The item playing now is being cut short for another show (its banner's Repeat cleared, or
    // abandoned): the playlist goes on with it, not after it.
    void CutRunningItem();
    // Titles for the guest items from now on (the settings read again).
    void SetGuests(std::vector<std::string> guests) { plan_.guests = std::move(guests); }

    const Plan& Items() const { return plan_; }
    ShowOrigin Origin() const { return origin_; }
    // The item playing now or next, numbered from 1, and the round of a loop, from 1.
    std::size_t Position() const { return playing_ ? playing_ : next_ + 1; }
    int Round() const { return round_; }

private:
    void Finish();

    TForm1& form_;
    ShowRunner& runner_;
    Plan plan_;
    ShowOrigin origin_;
    std::size_t playing_ = 0;
    std::size_t next_ = 0;
    std::size_t nextGuest_ = 0;
    int round_ = 1;
    bool holding_ = false;
    bool cut_ = false;
};
