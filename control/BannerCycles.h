#pragma once
#include "shows/BannerShows.h"

class TForm1;

// Runs a banner show for a number of cycles the way a person would: "Repeat" is checked while
// more cycles are to come and cleared during the last one, at its first message-loop turn; the
// show reads it at the end of the cycle. How many turns a cycle has is the show's own shape.
class BannerCycles {
public:
    // Sets "Repeat" for the first cycle; call before the show starts.
    BannerCycles(TForm1& form, BannerShow show, int cycles);
    // Call at each message-loop turn of the show, numbered from 1.
    void Turned(int turn);

private:
    TForm1& form_;
    int cycles_;
    int turnsPerCycle_;
};
