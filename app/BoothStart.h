#pragma once
#include "app/BoothArguments.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class BoothServices;
class PlaylistRun;
class TForm1;

// Puts booth's options on the form before it is shown: full screen, no pointer, and the show
// options (Repeat, the guest title, the display font). Returns a warning for the log, or an
// empty text.
std::string PrepareBooth(TForm1& form, const BoothOptions& options);

// Runs `start` from the message loop once the window has been shown and activated, after the
// first activation's own handler: a show started there draws with the display font on both
// canvases, as one started by a click.
void AfterFirstActivation(TForm1& form, std::function<void()> start);

// Plays `next` from the message loop again and again while it returns true, the loop
// handling what waits (clicks, repaints, a close request) between two calls.
void RepeatFromMessageLoop(std::function<bool()> next);

// When the options name shows, plays them, unattended, from the message loop once the window
// has been shown and activated; `guests` are the titles of --guests (Big5). Returns the
// playlist (null when the options name none); it must live while the program runs.
std::shared_ptr<PlaylistRun> StartPlaylist(TForm1& form, const BoothOptions& options, BoothServices& services,
                                           std::vector<std::string> guests);
