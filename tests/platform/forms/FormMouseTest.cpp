#include "support/FormFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

class FormMouse : public FormFixture {};

// A press on the client area reaches OnMouseDown in the form's logical pixels, whatever its
// zoom: a window unit is 1 / zoom of a logical pixel, and a part of one counts as the pixel it
// lies in.
TEST_F(FormMouse, PressesArriveInLogicalPixelsAtAnyZoom)
{
    struct Case {
        const char* name;
        double zoom;
        QPointF at;  // in the window's own units
        int x, y;
    };
    const Case cases[] = {
        {"zoom 1", 1.0, {201, 101}, 201, 101},
        {"zoom 2", 2.0, {201, 101}, 100, 50},
        {"zoom 1.5", 1.5, {301, 151}, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1* f = Open(640, 400);
        f->SetZoom(c.zoom);
        QCoreApplication::processEvents();
        int x = -1, y = -1;
        f->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int atX, int atY) {
            x = atX;
            y = atY;
        };
        QWidget* window = f->Widget();
        const QPointF global = window->mapToGlobal(c.at);
        QCoreApplication::postEvent(window->windowHandle(),
                                    new QMouseEvent(QEvent::MouseButtonPress, c.at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(window->windowHandle(),
                                    new QMouseEvent(QEvent::MouseButtonRelease, c.at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QCoreApplication::processEvents();
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

}  // namespace
