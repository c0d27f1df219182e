// The least a Qt Widgets program does to show a 300 x 300 square changing 60 times a second in
// a full-screen window: a widget that paints the square in the next shade of grey, asked for by
// a precise timer due every sixtieth of a second from the start (so it keeps 60 per second, not
// one per rounded-up millisecond interval). The yardstick that scripts/wayland-cost.sh holds the
// booth's presentation against, under the same display server: the same size of change per
// frame, the same frame rate, nothing else drawn.
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr int kSquare = 300;
constexpr double kFramesPerSecond = 60.0;

// SIGTERM ends the program through the event loop, which then says how many frames it painted.
int termPipe[2] = {-1, -1};
void OnTerm(int) { [[maybe_unused]] const auto written = write(termPipe[1], "x", 1); }

class Square : public QWidget {
public:
    Square()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setWindowTitle("square presenter");
    }
    void NextShade() { shade_ = (shade_ + 7) % 256; }
    long long Painted() const { return painted_; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.fillRect(event->rect() & QRect(0, 0, kSquare, kSquare), QColor(shade_, shade_, shade_));
        ++painted_;
    }

private:
    int shade_ = 0;
    long long painted_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Square square;
    square.showFullScreen();

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    const Clock::time_point start = Clock::now();
    long long frame = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        square.NextShade();
        square.update(0, 0, kSquare, kSquare);
        // The next frame is due one period after this one's due time; a late one goes at once.
        frame = std::max(frame + 1, (long long)((Clock::now() - start) / period));
        const auto due = start + frame * period;
        timer.start(std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count())));
    });
    timer.start(0);

    if (pipe(termPipe) != 0)
        return 1;
    QSocketNotifier terminated(termPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminated, &QSocketNotifier::activated, &app, &QApplication::quit);
    std::signal(SIGTERM, OnTerm);
    const int code = app.exec();
    std::printf("square presenter ends; %lld frames painted\n", square.Painted());
    return code;
}
