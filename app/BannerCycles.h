#pragma once

class TForm1;

// Runs a banner show for a number of cycles the way a person would: "Repeat" is checked while
// more cycles are to come and cleared during the last one, at its first message-loop turn (a
// cycle turns the loop twice: after its third cell and after its welcome line); the show
// reads it at the end of the cycle.
class BannerCycles {
public:
    // Sets "Repeat" for the first cycle; call before the show starts.
    BannerCycles(TForm1& form, int cycles);
    // Call at each message-loop turn of the show, numbered from 1.
    void Turned(int turn);

private:
    TForm1& form_;
    int cycles_;
};
