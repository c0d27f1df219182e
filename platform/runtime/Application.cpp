#include "platform/runtime/Application.h"

#include "platform/canvas/DrawRecorder.h"
#include "platform/fonts/FontSubstitution.h"
#include "platform/forms/Form.h"
#include "platform/forms/InputGate.h"
#include "platform/runtime/MessageLoop.h"

#include <QApplication>
#include <QCursor>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>


TApplication* Application = nullptr;

namespace {

// Qt keeps files of its own in the session's runtime folder and complains on standard error
// when the session has none (a bare X session, a test): it gets a private one.
const char* GiveQtARuntimeFolder(const char* programName)
{
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string folder = "/tmp/booth-runtime-" + std::to_string(getuid());
        mkdir(folder.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    return programName ? programName : "booth";
}

}  // namespace

TApplication::TApplication(const char* programName)
    : programName_(GiveQtARuntimeFolder(programName)),
      qtArgv_{programName_.data(), nullptr},
      qt_(std::make_unique<QApplication>(qtArgc_, qtArgv_)),
      liveScope_(live_)
{
    Application = this;
    SetFormHost(this);
    // The program ends when its main form closes, not when Qt counts its windows.
    qt_->setQuitOnLastWindowClosed(false);
}

TApplication::~TApplication()
{
    forms_.clear();
    SetFormHost(nullptr);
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
    CurrentServices().MessageLoopTurn();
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
    CurrentServices().Error(title_, error.what());
}

void TApplication::Terminate(int exitCode)
{
    if (terminated_)
        return;
    terminated_ = true;
    exitCode_ = exitCode;
    // Tells every running event loop, nested ones included, to return.
    QCoreApplication::exit(0);
}

void TApplication::CheckTerminated() const
{
    if (terminated_ || abandoning_)
        throw EAbort();
}

void TApplication::AbandonShows()
{
    if (showDepth_ == 0)
        return;
    abandoning_ = true;
    EndWaits();
}

std::string TApplication::PlatformName() const { return QGuiApplication::platformName().toStdString(); }

void TApplication::HideCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor)); }

void TApplication::Post(std::function<void()> call)
{
    // Through the handler dispatch like any event's handler: an exception a posted call throws
    // is shown in the error box (or ends an unattended booth) and never crosses Qt's loop.
    QTimer::singleShot(0, qt_.get(), [this, call = std::move(call)] { Dispatch(call); });
}

void TApplication::RunHandler(const std::function<void()>& handler, const std::string& show)
{
    if (show.empty()) {
        Dispatch(handler);
        return;
    }
    Services& services = CurrentServices();
    services.ShowStarted(show);
    ++showDepth_;
    Dispatch(handler);
    if (--showDepth_ == 0)
        abandoning_ = false;
    services.ShowEnded(show);
}

void TApplication::Repaint(TForm& form) { CurrentServices().Present(form); }

void TApplication::FrameCopied(TForm& form)
{
    CurrentServices().PresentFrame(form);
    CheckTerminated();
}

void TApplication::Closed(TForm& form)
{
    if (&form == MainForm())
        Terminate();
}

void Sleep(unsigned milliseconds)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::Sleep);
        op.milliseconds = milliseconds;
    }
    Application->CheckTerminated();
    CurrentServices().Pause(milliseconds);
    Application->CheckTerminated();
}

void ShowMessage(const std::string& text)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::Message);
        op.text = text;
    }
    // A closing program opens no more boxes.
    Application->CheckTerminated();
    CurrentServices().Message(Application->Title(), text);
    Application->CheckTerminated();
}
