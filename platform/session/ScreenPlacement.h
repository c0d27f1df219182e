#pragma once
#include <memory>
#include <optional>
#include <string>

class TForm;

// Puts the form on a screen of the user's choice at a zoom, and keeps it fitted there: when its
// screen goes away the form moves to the first remaining one, and when its screen's size
// changes (or the form moves) a fitted zoom is worked out again; the running show goes on.
class ScreenPlacement {
public:
    struct Request {
        std::optional<std::string> screen;  // an index from 0 in the desktop's order, or a name
        double zoom = 1.0;                  // the form's zoom, unless fitted
        bool fit = false;                   // the largest zoom at which `fitted` fits the screen
        int fittedWidth = 1, fittedHeight = 1;  // the logical area a fitted zoom keeps on the screen
    };

    // Whether `which` names a screen; false, with `error` saying which screens there are.
    static bool ScreenExists(const std::string& which, std::string& error);

    // The largest zoom, in steps of 0.25 from 1 to 4, at which `fittedWidth` x `fittedHeight`
    // logical pixels fit `width` x `height` window units.
    static double FittedZoom(int width, int height, int fittedWidth, int fittedHeight);

    // Places the form; call before it is shown. It must live while the form does.
    ScreenPlacement(TForm& form, Request request);
    ~ScreenPlacement();
    ScreenPlacement(const ScreenPlacement&) = delete;
    ScreenPlacement& operator=(const ScreenPlacement&) = delete;

    // The screen the form is on now ("HDMI-1 (1920x1080 at 0,0)"), and its zoom.
    std::string ScreenName() const;
    double Zoom() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
