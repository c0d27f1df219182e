#pragma once
#include "control/OpeningHours.h"
#include "control/Playlist.h"
#include "control/ShowOptions.h"
#include "remote/hall/MqttOptions.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// How a running booth is steered from elsewhere.
struct ControlOptions {
    std::string listen;     // ADDR:PORT; empty: no HTTP
    std::string tokenFile;  // empty: the default
    bool newToken = false;
    bool printUrl = false;
    bool printQr = false;  // the addresses printed also as QR codes
    std::vector<std::string> allowedHosts;
    std::string certFile, keyFile;

    bool operator==(const ControlOptions&) const = default;
};

// What booth-hall's command line asks for.
struct HallOptions {
    MqttOptions mqtt;
    bool json = false;  // print the booths' statuses once as JSON
    bool all = false;   // send the command to every booth
    std::string booth;  // send the command to this booth
    std::string group;  // send the command to the booths of this group
    std::string at;     // when the command's show starts: +Ns or an ISO 8601 instant
    std::vector<std::string> command;  // the command's words: play president, guest TITLE, ...
    std::string serve;  // --serve ADDR:PORT: the hall's page
    std::string serveTokenFile;  // empty: the default
    std::vector<std::string> serveAllowHosts;
    bool serveUrl = false;  // print the page's addresses with the token and end
    bool serveQr = false;  // with serveUrl: each address also as a QR code
    bool help = false;
    bool version = false;

    bool operator==(const HallOptions&) const = default;
};

// What booth's command line asks for. With no arguments: nothing, the program as it always is.
struct BoothOptions {
    ShowOptions show;
    std::vector<PlaylistItem> playlist;  // empty: no show starts by itself
    bool loop = false;
    std::string guestsFile;  // empty: none
    // How long a box of a show the command line started stays up before it answers itself.
    std::chrono::milliseconds answerAfter{5000};
    bool fullscreen = false;
    double zoom = 1.0;                  // the form's zoom, unless fitted
    bool zoomFit = false;               // --zoom fit
    std::optional<std::string> screen;  // --screen N or NAME
    bool hideCursor = false;
    // Visitors cannot steer the booth: the panel never shows, clicks and keys on the window are
    // ignored; the control transports steer it as ever.
    bool locked = false;
    // How long a box or the font chooser a person opened on a booth running by itself stays up
    // before it answers itself.
    std::chrono::milliseconds personAnswerAfter{120000};
    OpeningHours hours;  // always open when it has no ranges
    ControlOptions control;
    MqttOptions mqtt;
    std::string boothId;  // empty: the host name
    std::vector<std::string> groups;  // the groups whose commands and settings the booth takes
    bool help = false;
    bool version = false;
    bool printSettings = false;
    bool report = false, reportJson = false;
    std::string reportDays;  // DAY or FIRST..LAST; empty: today

    bool operator==(const BoothOptions&) const = default;
};
