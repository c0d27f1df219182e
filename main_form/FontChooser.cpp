// "選字形": shows the display font's name, then lets the user pick another for every show.
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

void TForm1::BitBtn1Click(TObject*)
{
    Refresh();
    ShowMessage(FontDialog1->Font.Name());
    if (FontDialog1->Execute()) {
        Canvas()->Font.Assign(FontDialog1->Font);
        Image1->Canvas()->Font.Assign(FontDialog1->Font);
    }
}
