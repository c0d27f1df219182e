#include "support/FormFixture.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Input arriving while a show pauses is held, in order, and handled once the show returns.
class InputDuringAPause : public FormFixture {
protected:
    // Clicks a control through its window, as the window system would deliver the click.
    static void PostClick(TControl* control)
    {
        QWidget* top = control->Widget()->window();
        const QPointF at = control->Widget()->mapTo(top, QPoint(6, control->Height() / 2));
        const QPointF global = top->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QCoreApplication::postEvent(top->windowHandle(), new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
        }
    }
};

TEST_F(InputDuringAPause, AClickWaitsUntilTheHandlerReturns)
{
    TForm1* f = Open(400, 300);
    LiveServices live;  // a real pause
    const ServicesScope scope(live);
    ASSERT_TRUE(f->chkRepeat->Checked());
    bool checkedAfterPause = false;
    Application->Dispatch([&] {
        QTimer::singleShot(10, [f] { PostClick(f->chkRepeat); });
        Sleep(100);
        checkedAfterPause = f->chkRepeat->Checked();
    });
    EXPECT_TRUE(checkedAfterPause) << "the click went through during the pause";
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->chkRepeat->Checked()) << "the held click was not handled after the handler";
}

TEST_F(InputDuringAPause, HeldInputIsHandledAtAMessageLoopTurn)
{
    TForm1* f = Open(400, 300);
    LiveServices live;
    const ServicesScope scope(live);
    bool checkedAfterTurn = true;
    Application->Dispatch([&] {
        QTimer::singleShot(10, [f] { PostClick(f->chkRepeat); });
        Sleep(50);
        Application->ProcessMessages();
        checkedAfterTurn = f->chkRepeat->Checked();
    });
    EXPECT_FALSE(checkedAfterTurn);
}

}  // namespace
