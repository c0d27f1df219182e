#pragma once

// The programs' exit codes, for a supervisor to act on (a systemd unit restarts on any but 0
// and kExitBadOptions, which a restart would only repeat).
inline constexpr int kExitClosed = 0;          // closed by the user or the session; done
inline constexpr int kExitFailed = 1;          // a fatal error, or an output that could not be written
inline constexpr int kExitBadOptions = 2;      // a bad option or value: fix the command line
inline constexpr int kExitNoDisplay = 3;       // no display to open: try again once the session is up
inline constexpr int kExitWindowDestroyed = 4;  // another program destroyed the window
