/*
 * Posts mouse and key events to a form's native window and reads the Repeat box and the function
 * panel to see which got through. Two tests run a handler through Application->Dispatch, have a
 * timer post a click while it sleeps, and compare the box before and after a turn of the message
 * loop. The third sends the same kinds of input inside and after the scope of an
 * InputGate::Locked. The box has to start checked, since a single handled click then shows as
 * unchecked.
 */
#include "platform/forms/InputGate.h"
#include "support/FormFixture.h"

#include <QKeyEvent>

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
        // The event goes to the top-level window, so the point is mapped into its coordinates: a
        // control 20 high is hit at its own (6, 10), wherever it sits.
        const QPointF at = control->Widget()->mapTo(top, QPoint(6, control->Height() / 2));
        const QPointF global = top->mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Qt wants the buttons still down after the event, so a release of the only button
            // carries none.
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
        // Due 10 ms into the 100 ms pause, so the click is posted while the handler is still
        // running.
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
    // Starts true so that the check below fails if the handler never ran.
    bool checkedAfterTurn = true;
    Application->Dispatch([&] {
        QTimer::singleShot(10, [f] { PostClick(f->chkRepeat); });
        Sleep(50);
        // Lets the held click through while the handler is still running, so the box is read
        // before Dispatch returns.
        Application->ProcessMessages();
        checkedAfterTurn = f->chkRepeat->Checked();
    });
    EXPECT_FALSE(checkedAfterTurn);
}

// A locked window: clicks and keys never reach the panel or the form, whatever runs, and the
// first is told once; once the lock goes, they do again.
TEST_F(InputDuringAPause, ALockedWindowDropsClicksAndKeysAndTellsTheFirstOnce)
{
    TForm1* f = Open(400, 300);
    ASSERT_TRUE(f->chkRepeat->Checked());
    QWindow* window = f->Widget()->windowHandle();
    const auto rightClick = [&] {
        const QPointF at(10, 10);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(window, new QMouseEvent(type, at, f->Widget()->mapToGlobal(at), Qt::RightButton,
                                                                type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton,
                                                                Qt::NoModifier));
    };
    // Key events carry no position and go to the widget in focus, so SetFocus comes first.
    const auto space = [&] {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
    };
    int told = 0;
    {
        const InputGate::Locked locked([&told] { ++told; });
        PostClick(f->chkRepeat);
        f->chkRepeat->SetFocus();
        space();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f->chkRepeat->Checked()) << "a click or key on Repeat went through the lock";
        // Hidden first, so that only a right click getting through could show it again.
        f->gpBoxFunction->SetVisible(false);
        rightClick();
        QCoreApplication::processEvents();
        EXPECT_FALSE(f->gpBoxFunction->Visible()) << "a right click brought the panel";
        // Six events were posted under the lock, a press and a release each for click, key and
        // right click, yet the callback ran once.
        EXPECT_EQ(told, 1);
    }
    rightClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->gpBoxFunction->Visible()) << "once unlocked, a right click brings the panel as ever";
    // From checked, this click clears the box and the space below sets it again.
    PostClick(f->chkRepeat);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f->chkRepeat->Checked());
    f->chkRepeat->SetFocus();
    space();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->chkRepeat->Checked()) << "once unlocked, a key reaches the control in focus";
    EXPECT_EQ(told, 1);
}

}  // namespace
