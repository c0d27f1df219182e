#include "support/FormFixture.h"

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

#include <cmath>
#include <string>
#include <utility>

namespace {

class FormPainting : public FormFixture {};

// A region as its rectangles, "x,y WxH" each, for a failure to show.
std::string Text(const QRegion& region)
{
    std::string text;
    for (const QRect& r : region)
        text += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
                std::to_string(r.height()) + "; ";
    return text;
}

// What the window paints: the region of every paint event it gets.
class PaintedArea : public QObject {
public:
    explicit PaintedArea(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~PaintedArea() override { window_->removeEventFilter(this); }

    QRegion Take() { return std::exchange(painted_, QRegion()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint)
            painted_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* window_;
    QRegion painted_;
};

// The window paints only the pixels drawing changed (a bounding rectangle, at most a logical
// pixel more each way), in its own units (logical pixels times the form's zoom): a frame
// copied into a cell repaints that cell, not the whole window, and a paint asked for with
// nothing drawn repaints the whole client area.
TEST_F(FormPainting, OnlyWhatDrawingChangedIsPaintedAtAnyZoom)
{
    struct Case {
        const char* name;
        double zoom;
    };
    const Case cases[] = {{"zoom 1", 1.0}, {"zoom 2", 2.0}, {"zoom 1.5", 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1* f = Open(640, 400);
        f->SetZoom(c.zoom);
        QCoreApplication::processEvents();
        PaintedArea painted(f->Widget());
        // The window's units covering logical pixels [left, right) x [top, bottom).
        const auto widgetArea = [&c](int left, int top, int right, int bottom) {
            const int l = int(std::floor(left * c.zoom)), t = int(std::floor(top * c.zoom));
            return QRegion(l, t, int(std::ceil(right * c.zoom)) - l, int(std::ceil(bottom * c.zoom)) - t);
        };
        const auto expectPainted = [&](int left, int top, int right, int bottom) {
            const QRegion area = painted.Take();
            const QRegion changed = widgetArea(left, top, right, bottom);
            const QRegion bound = widgetArea(left - 1, top - 1, right + 1, bottom + 1);
            EXPECT_TRUE((changed - area).isEmpty()) << Text(area) << " misses part of " << Text(changed);
            EXPECT_TRUE((area - bound).isEmpty()) << Text(area) << " reaches past " << Text(bound);
        };
        TCanvas* canvas = f->Canvas();

        // A line drawn, then painted at once.
        canvas->MoveTo(10, 20);
        canvas->LineTo(110, 20);
        f->PaintNow();
        expectPainted(10, 20, 110, 21);

        // A frame copied into a cell reaches the window as that cell, as a show presents it.
        canvas->CopyRect(Rect(301, 7, 401, 107), *canvas, Rect(0, 0, 100, 100));
        QCoreApplication::processEvents();
        expectPainted(301, 7, 401, 107);

        // Nothing drawn: the whole client area.
        f->PaintNow();
        EXPECT_EQ(Text(painted.Take()), Text(QRegion(f->Widget()->rect())));
    }
}

}  // namespace
