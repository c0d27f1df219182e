#pragma once
#include "app/BoothArguments.h"

#include <string>

class TForm1;

// Puts booth's options on the form before it is shown: full screen, no pointer, the show
// options, and the show to start, as a click on its button would, once the window has been
// shown and activated. Returns a warning for standard error, or an empty text.
std::string PrepareBooth(TForm1& form, const BoothOptions& options);
