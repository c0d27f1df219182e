/*
 * Checks Repeat at construction when cycles exceed one and clears it by turn number: 3 cycles of
 * 10 turns clear at 21.
 */
#include "control/BannerCycles.h"

#include "main_form/MainForm.h"

BannerCycles::BannerCycles(TForm1& form, BannerShow show, int cycles)
    : form_(form), cycles_(cycles), turnsPerCycle_(CycleShapeOf(show).messageLoopTurns)
{
    form_.chkRepeat->SetChecked(cycles_ > 1);
}

void BannerCycles::Turned(int turn)
{
    // The first turn of the last cycle.
    if (turn == (cycles_ - 1) * turnsPerCycle_ + 1)
        form_.chkRepeat->SetChecked(false);
}
