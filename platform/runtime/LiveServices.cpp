#include "platform/runtime/LiveServices.h"

#include "platform/base/Big5.h"
#include "platform/forms/Form.h"
#include "platform/runtime/FontAndColourDialog_p.h"
#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/ModalDialog_p.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <chrono>

namespace {

void Box(QMessageBox::Icon icon, const std::string& caption, const std::string& text)
{
    QMessageBox box(icon, Big5ToQString(caption.c_str()), Big5ToQString(text.c_str()), QMessageBox::Ok, DialogParent());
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

void LiveServices::Error(const std::string& caption, const std::string& text)
{
    PresentForms();
    Box(QMessageBox::Critical, caption, text);
}

bool LiveServices::ChooseFont(TFont& font) { return RunFontDialog(font); }

void LiveServices::Present(TForm& form) { form.PaintNow(); }

void LiveServices::PresentFrame(TForm& form)
{
    if (!framePacing_) {
        form.PaintLater();
        return;
    }
    pacer_.WaitForRefresh();
    form.PaintNow();
    // However long the frame took, the window answers the window system before the next one:
    // repaints, pings and a close request go through, input waits.
    HandleWindowSystemMessages();
}

void LiveServices::MessageLoopTurn()
{
    PresentForms();
    HandleWaitingMessages();
}
