/*
 * Passes the dialog's own Font by reference to whichever services are current.
 */
#include "platform/runtime/FontDialog.h"

#include "platform/runtime/Services.h"

bool TFontDialog::Execute() { return CurrentServices().ChooseFont(Font); }
