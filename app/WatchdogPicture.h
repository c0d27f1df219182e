#pragma once
#include "platform/session/SystemdNotifier.h"

class BoothServices;
class PictureSight;

// What systemd's watchdog asks of the booth's picture: it lives while the running show moves or
// waits for a person (BoothServices::PictureAlive, given half the watchdog's interval) and, while
// a show runs, while its window can be seen or has been hidden for no longer than the
// watchdog's whole interval (twice what it is given), the while the booth has to bring it back.
// With no show running the window may be hidden: a closed booth lets the display sleep, and the
// X screen saver's blank window covers it. Both must live as long as the picture does.
SystemdNotifier::Picture WatchdogPicture(const BoothServices& services, const PictureSight& sight);
