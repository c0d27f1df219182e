/*
 * Gives SystemdNotifier two callbacks over the services and the window's sight: one tests the
 * picture, the other names what is being watched.
 */
#include "app/WatchdogPicture.h"

#include "app/BoothServices.h"
#include "platform/session/PictureSight.h"

SystemdNotifier::Picture WatchdogPicture(const BoothServices& services, const PictureSight& sight)
{
    return SystemdNotifier::Picture{
        [&services, &sight](std::chrono::milliseconds within) {
            return services.PictureAlive(within) &&
                   (!services.ShowRunning() || sight.SeenWithin(2 * within, PictureSight::Clock::now()));
        },
        [&services, &sight] {
            // Names the window only while it is out of sight, otherwise the show.
            if (services.ShowRunning() && !sight.Seen())
                return "the booth's window (" + sight.Why() + ")";
            return "the picture of the show " + services.RunningShowName();
        }};
}
