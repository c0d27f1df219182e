// Panel handlers whose shows are not built yet: the buttons do nothing for now.
#include "main_form/MainForm.h"

void TForm1::Button2Click(TObject*) {}
void TForm1::Button3Click(TObject*) {}
void TForm1::BitBtn2Click(TObject*) {}
void TForm1::bbtnNewClick(TObject*) {}
void TForm1::BitBtn1Click(TObject*) {}
