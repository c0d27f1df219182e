#include "app/BannerCycles.h"

#include "main_form/MainForm.h"

BannerCycles::BannerCycles(TForm1& form, int cycles) : form_(form), cycles_(cycles)
{
    form_.chkRepeat->SetChecked(cycles_ > 1);
}

void BannerCycles::Turned(int turn)
{
    if (turn == 2 * cycles_ - 1)
        form_.chkRepeat->SetChecked(false);
}
