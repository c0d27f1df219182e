/*
 * Chooses a screen, puts the form's window on it and sets the form's zoom, then repeats the needed
 * part when Qt reports a change. Watch holds the state and is the receiver of the signal
 * connections, so they end with it. Follow sets the current screen, MoveTo moves the window there,
 * and Refit works out the zoom from that screen's area; hence a move comes before a refit.
 */
#include "platform/session/ScreenPlacement.h"

#include "platform/base/Log.h"
#include "platform/forms/Form.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kZoomStep = 0.25, kLeastZoom = 1.0, kMostZoom = 4.0;

QScreen* FindScreen(const std::string& which)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Digits alone are an index, so a screen whose name is all digits cannot be found by name.
    // With two screens "1" is the second and "7" gives null, as does a number too large for long,
    // which strtol caps at its maximum.
    if (!which.empty() && which.find_first_not_of("0123456789") == std::string::npos) {
        const long index = std::strtol(which.c_str(), nullptr, 10);
        return index < screens.size() ? screens[int(index)] : nullptr;
    }
    for (QScreen* screen : screens)
        if (screen->name() == QString::fromStdString(which))
            return screen;
    return nullptr;
}

std::string Describe(const QScreen* screen)
{
    const QRect g = screen->geometry();
    return screen->name().toStdString() + " (" + std::to_string(g.width()) + "x" + std::to_string(g.height()) + " at " +
           std::to_string(g.x()) + "," + std::to_string(g.y()) + ")";
}

}  // namespace

bool ScreenPlacement::ScreenExists(const std::string& which, std::string& error)
{
    if (FindScreen(which))
        return true;
    std::string list;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i)
        list += std::string(i ? ", " : "") + std::to_string(i) + " " + screens[i]->name().toStdString();
    error = "no screen \"" + which + "\"; the screens are " + (list.empty() ? std::string("none") : list);
    return false;
}

double ScreenPlacement::FittedZoom(int width, int height, int fittedWidth, int fittedHeight)
{
    // The tighter direction decides, and a fitted size of 0 or less counts as 1, which avoids
    // dividing by zero.
    const double fits = std::min(double(width) / std::max(1, fittedWidth), double(height) / std::max(1, fittedHeight));
    // For 800x600 on 1920x1080 the ratios are 2.4 and 1.8; 1.8 is 7.2 steps, so 7 steps give 1.75.
    // The 1e-9 saves a ratio that rounding left just under a whole step. A ratio below 1 is raised
    // to 1, and the area then does not fit.
    return std::clamp(std::floor(fits / kZoomStep + 1e-9) * kZoomStep, kLeastZoom, kMostZoom);
}

struct ScreenPlacement::Watch : QObject {
    TForm& form;
    Request request;
    // Turns null by itself when Qt deletes the screen.
    QPointer<QScreen> screen;
    double zoom = 1.0;

    Watch(TForm& f, Request r) : form(f), request(std::move(r)) {}

    QWidget* Window() const { return form.Widget(); }

    // The area the window takes on its screen: all of it full screen, else what the desktop
    // leaves to windows.
    QRect Area() const
    {
        // Before the window is shown only the form's own state tells that it will be full screen,
        // so both are asked.
        return Window()->isFullScreen() || form.WindowState() == wsFullScreen ? screen->geometry() : screen->availableGeometry();
    }

    void Follow(QScreen* to)
    {
        // Otherwise a size change of the screen left behind would still cause a refit.
        if (screen)
            QObject::disconnect(screen, nullptr, this, nullptr);
        screen = to;
        if (!screen)
            return;
        QObject::connect(screen, &QScreen::geometryChanged, this, [this] { Refit("its screen changed size"); });
    }

    void Refit(const char* why)
    {
        if (!screen)
            return;
        // This local hides the member of the same name, which is why the last line writes
        // this->zoom.
        const double zoom = request.fit ? FittedZoom(Area().width(), Area().height(), request.fittedWidth, request.fittedHeight)
                                       : request.zoom;
        char text[16];
        std::snprintf(text, sizeof text, "%g", zoom);
        LogInfo(LogTopic::Program, "on screen " + Describe(screen) + " at zoom " + text + (*why ? std::string(" (") + why + ")" : ""));
        form.SetZoom(zoom);
        this->zoom = zoom;
    }

    // Puts the window on `to`, in the form's window state there.
    void MoveTo(QScreen* to)
    {
        // Comes first because Area reads the followed screen, and because the screenChanged
        // handler then finds the screen already current and does not refit a second time.
        Follow(to);
        QWidget* window = Window();
        window->setScreen(to);
        if (QWindow* handle = window->windowHandle())
            handle->setScreen(to);
        const QRect area = Area();
        if (window->isVisible()) {
            if (window->isFullScreen()) {
                // The window is taken out of full screen to be moved, then put back, so that it
                // fills the new screen; a maximized one is treated alike.
                window->showNormal();
                window->setGeometry(area);
                window->showFullScreen();
            } else if (window->isMaximized()) {
                window->showNormal();
                window->setGeometry(area);
                window->showMaximized();
            } else {
                window->move(area.topLeft());
            }
        } else {
            window->move(area.topLeft());
            // A normal window keeps its own size; in any other state it takes the whole area.
            if (form.WindowState() != wsNormal)
                window->resize(area.size());
        }
    }
};

ScreenPlacement::ScreenPlacement(TForm& form, Request request) : watch_(std::make_unique<Watch>(form, std::move(request)))
{
    Watch& w = *watch_;
    QScreen* screen = w.request.screen ? FindScreen(*w.request.screen) : QGuiApplication::primaryScreen();
    // A requested screen that is not found falls back to the primary one; ScreenExists is there to
    // report it beforehand.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    w.MoveTo(screen);
    w.Refit("");
    // The screen goes away: the form moves to the first remaining one and fits there.
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &w, [&w](QScreen* removed) {
        if (removed != w.screen)
            return;
        QScreen* remaining = nullptr;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != removed) {
                remaining = screen;
                break;
            }
        LogWarning(LogTopic::Program, "the booth's screen " + removed->name().toStdString() + " went away");
        w.MoveTo(remaining);
        w.Refit("moved");
    });
    // The window goes to another screen (the window manager moved it): it fits there.
    w.Window()->winId();  // the window's own handle, made now, to hear of that
    if (QWindow* handle = w.Window()->windowHandle())
        QObject::connect(handle, &QWindow::screenChanged, &w, [&w](QScreen* to) {
            // Moves made by MoveTo have set w.screen already, so only moves from outside get past
            // this test. The window is there by then, so Follow is enough.
            if (to && to != w.screen) {
                w.Follow(to);
                w.Refit("moved");
            }
        });
}

// Defined here, where Watch is complete, as the unique_ptr needs to delete it.
ScreenPlacement::~ScreenPlacement() = default;

std::string ScreenPlacement::ScreenName() const { return watch_->screen ? Describe(watch_->screen) : std::string(); }

double ScreenPlacement::Zoom() const { return watch_->zoom; }
