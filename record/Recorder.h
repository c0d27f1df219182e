#pragma once
#include "app/RecordArguments.h"

#include <ostream>

// Records a show headless through the booth window, its handlers and its drawing code, on a
// virtual clock: nothing waits for real time. Every presentation of the client area that
// stays on the screen for some time is a frame: a picture presented again unchanged adds its
// time to the frame before it, and one replaced at the same instant was never seen and is
// left out (a frame that replaces an animation frame at its instant counts as that frame).
// The last frame is shown for one display refresh at least.
//
// Writes the frames as DIR/frame-00001.png ... with DIR/timing.txt, one looping GIF, one
// looping WebP and a video, as the options ask. Outputs are written under temporary names and
// put in place once complete: a failed run leaves nothing behind. Progress and the summary go
// to `log`. Needs the application object; returns the exit code: 0 done, 1 an output could not
// be written or the show failed, 2 a bad output path, a video this FFmpeg cannot write, or a
// stretch that holds no picture.
int RecordShow(const RecordOptions& options, std::ostream& log, bool logIsTerminal);
