#include "platform/Application.h"

#include "platform/Big5.h"
#include "platform/DrawRecorder.h"
#include "platform/FontSubstitution.h"
#include "platform/Form.h"
#include "platform/InputGate.h"
#include "platform/ModalDialog.h"
#include "platform/TestHooks.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

TApplication* Application = nullptr;

TestHooks& Hooks()
{
    static TestHooks hooks;
    return hooks;
}

TApplication::TApplication(int& argc, char** argv) : qt_(std::make_unique<QApplication>(argc, argv))
{
    Application = this;
    // The program ends when its main form closes, not when Qt counts its windows.
    qt_->setQuitOnLastWindowClosed(false);
    // Rendering without a screen is never paced.
    const QString platform = QGuiApplication::platformName();
    framePacing_ = platform != "offscreen" && platform != "minimal";
}

TApplication::~TApplication()
{
    forms_.clear();
    qt_.reset();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() { InstallFontSubstitutions(); }

void TApplication::AddForm(std::unique_ptr<TForm> form) { forms_.push_back(std::move(form)); }

void TApplication::Run()
{
    if (TForm* main = MainForm()) {
        main->Show();
        if (!terminated_)
            qt_->exec();
    }
}

void TApplication::ProcessMessages()
{
    if (DrawRecorder* recorder = ListeningRecorder())
        recorder->ops.emplace_back(DrawOp::ProcessMessages);
    PresentForms();
    PresentToSink(PresentationSink::MessageLoop);
    // Input held back by the pauses before this turn comes first, in the order it came.
    InputGate::ReleaseHeld();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    CheckTerminated();
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    // Once the outermost handler returns, the input its pauses held back is handled.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth()
        {
            if (--depth == 0)
                InputGate::ReleaseHeld();
        }
    } depth(dispatchDepth_);
    try {
        handler();
    } catch (const EAbort&) {
        // A show ended because the program is closing: nothing to report.
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(Exception("An unknown error occurred."));
    }
}

void TApplication::ShowException(const std::exception& error)
{
    // A closing program opens no more boxes.
    if (terminated_)
        return;
    PresentForms();
    std::string text = error.what();
    if (sink_) {
        // Headless there is nobody to close a box: the error goes to standard error.
        std::fprintf(stderr, "%s: %s\n", title_.c_str(), Big5ToQString(text.c_str()).toLocal8Bit().constData());
        return;
    }
    if (Hooks().messageBox) {
        Hooks().messageBox(title_, text, true);
        return;
    }
    QWidget* parent = MainForm() ? MainForm()->Widget() : nullptr;
    QMessageBox box(QMessageBox::Critical, Big5ToQString(title_.c_str()), Big5ToQString(text.c_str()), QMessageBox::Ok, parent);
    ExecModal(box);
}

void TApplication::Terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    // Tells every running event loop, nested ones included, to return.
    QCoreApplication::exit(0);
}

void TApplication::CheckTerminated() const
{
    if (terminated_)
        throw EAbort();
}

void TApplication::SetPresentationSink(PresentationSink* sink, TForm* form)
{
    sink_ = sink;
    sinkForm_ = sink ? form : nullptr;
    virtualMs_ = 0;
    lastFrameMs_ = -1e9;
}

void TApplication::PresentToSink(PresentationSink::Kind kind)
{
    if (sink_ && sinkForm_)
        sink_->Present(*sinkForm_->Canvas(), virtualMs_, kind);
}

void TApplication::HideCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor)); }

void TApplication::Post(std::function<void()> call)
{
    QTimer::singleShot(0, qt_.get(), [call = std::move(call)] { call(); });
}

void TApplication::PresentForms()
{
    // Headless, each caller hands the recorded form to the sink as it sees fit.
    if (sink_)
        return;
    for (auto& form : forms_)
        form->Present();
}

void TApplication::PresentFrame(TForm* form)
{
    if (sink_) {
        // Frames are shown at most once per display refresh, on the virtual clock.
        if (form == sinkForm_) {
            constexpr double kRefreshMs = 1000.0 / 60.0;
            virtualMs_ = std::max(virtualMs_, lastFrameMs_ + kRefreshMs);
            lastFrameMs_ = virtualMs_;
            PresentToSink(PresentationSink::Frame);
        }
    } else if (framePacing_) {
        pacer_.WaitForRefresh();
        form->Present();
        // However long the frame took, the window answers the window system before the next
        // one: repaints, pings and a close request go through, input waits.
        InputGate::Holding hold;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        form->Widget()->update();
    }
    CheckTerminated();
}

void TApplication::FormClosed(TForm* form)
{
    if (form == MainForm())
        Terminate();
}

void Sleep(unsigned milliseconds)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::Sleep);
        op.milliseconds = milliseconds;
    }
    if (Application) {
        Application->PresentForms();
        Application->CheckTerminated();
        if (Application->Sink()) {
            // On the virtual clock the pause passes without waiting.
            Application->PresentToSink(PresentationSink::Pause);
            Application->AdvanceVirtualClock(milliseconds);
            return;
        }
    }
    if (Hooks().sleep) {
        Hooks().sleep(milliseconds);
    } else {
        // Input waits until the handler returns; paints, window-manager messages (a close
        // request among them) and timers go on.
        InputGate::Holding hold;
        QEventLoop loop;
        QTimer::singleShot(int(milliseconds), &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::AllEvents);
    }
    if (Application)
        Application->CheckTerminated();
}

void ShowMessage(const std::string& text)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::Message);
        op.text = text;
    }
    std::string caption = Application ? Application->Title() : std::string();
    if (Application) {
        // A closing program opens no more boxes.
        Application->CheckTerminated();
        Application->PresentForms();
        if (Application->Sink()) {
            // Headless, the box is answered at once and not drawn.
            Application->PresentToSink(PresentationSink::MessageBox);
            Application->Sink()->MessageAnswered(text, Application->VirtualMs());
            return;
        }
    }
    if (Hooks().messageBox) {
        Hooks().messageBox(caption, text, false);
    } else {
        QWidget* parent = Application && Application->MainForm() ? Application->MainForm()->Widget() : nullptr;
        QMessageBox box(QMessageBox::Information, Big5ToQString(caption.c_str()), Big5ToQString(text.c_str()),
                        QMessageBox::Ok, parent);
        ExecModal(box);
    }
    if (Application)
        Application->CheckTerminated();
}

bool GraphicalDisplayAvailable()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int ExecModal(QDialog& dialog)
{
    // Not modal to Qt, which would drop a close request for the form behind the dialog; the
    // forms' input is dropped instead, so the dialog is as modal as a user can tell.
    InputGate::Blocking block;
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    const int result = loop.exec(QEventLoop::AllEvents);
    dialog.hide();
    // The program closed while the dialog was open: the dialog counts as cancelled.
    return Application && Application->Terminated() ? QDialog::Rejected : result;
}
