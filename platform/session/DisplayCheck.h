#pragma once
#include <string>

// Whether the display the program would open can be opened: an X display named by DISPLAY is
// connected to and let go again; another platform chosen by QT_QPA_PLATFORM, or a Wayland
// display, is taken as given. When not, `problem` says why in one line.
bool DisplayCanBeOpened(std::string& problem);
