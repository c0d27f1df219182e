#include "platform/runtime/LiveServices.h"

#include "platform/base/Big5.h"
#include "platform/forms/Form.h"
#include "platform/runtime/FontAndColourDialog_p.h"
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/ModalDialog_p.h"
#include "platform/runtime/WindowSystemTurns.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <optional>

namespace {

// The window system turns counted when the last frame was painted.
unsigned long long turnsAtLastFrame = 0;

// A box with one OK button; with `answerAfter`, OK is clicked by itself after that long.
void Box(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
         std::optional<std::chrono::milliseconds> answerAfter = std::nullopt)
{
    QMessageBox box(icon, Big5ToQString(caption.c_str()), Big5ToQString(text.c_str()), QMessageBox::Ok, DialogParent());
    if (answerAfter)
        QTimer::singleShot(*answerAfter, &box, [&box] { box.button(QMessageBox::Ok)->click(); });
    ExecModal(box);
}

}  // namespace

LiveServices::LiveServices()
{
    // Rendering without a screen is never paced.
    const QString platform = QGuiApplication::platformName();
    framePacing_ = platform != "offscreen" && platform != "minimal";
}

void LiveServices::PresentForms()
{
    for (TForm* form : TForm::AllForms())
        Present(*form);
}

void LiveServices::Pause(unsigned milliseconds)
{
    PresentForms();
    WaitHoldingInput(std::chrono::milliseconds(milliseconds));
}

void LiveServices::Message(const std::string& caption, const std::string& text)
{
    PresentForms();
    Box(QMessageBox::Information, caption, text);
}

void LiveServices::MessageAnsweredAfter(const std::string& caption, const std::string& text,
                                        std::chrono::milliseconds answerAfter)
{
    PresentForms();
    Box(QMessageBox::Information, caption, text, answerAfter);
}

void LiveServices::Error(const std::string& caption, const std::string& text)
{
    PresentForms();
    Box(QMessageBox::Critical, caption, text);
}

void LiveServices::ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                                      std::chrono::milliseconds answerAfter)
{
    PresentForms();
    Box(QMessageBox::Critical, caption, text, answerAfter);
}

bool LiveServices::ChooseFont(TFont& font) { return RunFontDialog(font); }

bool LiveServices::ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter)
{
    return RunFontDialog(font, answerAfter);
}

void LiveServices::Present(TForm& form) { form.PaintNow(); }

void LiveServices::PresentFrame(TForm& form)
{
    if (!framePacing_) {
        form.PaintLater();
        return;
    }
    pacer_.WaitForRefresh();
    // However long a frame takes, the window answers the window system between two frames:
    // repaints, pings and a close request go through, input waits. A frame drawn within its
    // refresh has done so in the wait for it; one that took longer does it here, before it is
    // painted. A turn after every paint as well would cost each frame another pass of the
    // event loop for nothing.
    if (WindowSystemTurns() == turnsAtLastFrame)
        HandleWindowSystemMessages();
    form.PaintNow();
    turnsAtLastFrame = WindowSystemTurns();
}

void LiveServices::MessageLoopTurn()
{
    PresentForms();
    HandleWaitingMessages();
}
