#pragma once
#include "app/BoothArguments.h"

#include <functional>
#include <string>
#include <vector>

class CommandCore;
class TForm1;

// Puts booth's options on the form before it is shown: full screen, no pointer, no panel when
// locked, and the show options (Repeat, the guest title, the display font). Returns a warning for the log, or an
// empty text.
std::string PrepareBooth(TForm1& form, const BoothOptions& options);

// Runs `start` from the message loop once the window has been shown and activated, after the
// first activation's own handler: a show started there draws with the display font on both
// canvases, as one started by a click.
void AfterFirstActivation(TForm1& form, std::function<void()> start);

// Gives the command core the playlist the options name, if any, and lets it carry out what
// waits from the message loop once the window has been shown and activated; `guests` are the
// titles of --guests (Big5).
void StartCommands(TForm1& form, const BoothOptions& options, CommandCore& core, std::vector<std::string> guests);
