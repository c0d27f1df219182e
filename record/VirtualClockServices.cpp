/*
 * Hands the recorded form's picture to the sink, stamped with a virtual clock that only Pause and
 * PresentFrame move. Both can only move it forward, so the stamps never go back. Message, Present
 * and MessageLoopTurn send the picture at the time as it stands.
 */
#include "record/VirtualClockServices.h"

#include "platform/base/Big5.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/forms/Form.h"
#include "platform/runtime/MessageLoop.h"

#include <algorithm>

VirtualClockServices::VirtualClockServices(TForm& recorded, PresentationSink& sink, std::ostream& log)
    : recorded_(recorded), sink_(sink), log_(log)
{
}

void VirtualClockServices::ToSink(PresentationSink::Kind kind) { sink_.Present(*recorded_.Canvas(), nowMs_, kind); }

void VirtualClockServices::Pause(unsigned milliseconds)
{
    // Sent before the clock moves, so the picture carries the time at which the pause begins.
    ToSink(PresentationSink::Pause);
    nowMs_ += milliseconds;
}

void VirtualClockServices::Message(const std::string&, const std::string& text)
{
    // The box is answered at once and not drawn.
    ToSink(PresentationSink::MessageBox);
    sink_.MessageAnswered(text, nowMs_);
}

void VirtualClockServices::Error(const std::string& caption, const std::string& text)
{
    ++errors_;
    log_ << Big5ToUtf8(caption) << ": " << Big5ToUtf8(text) << "\n";
}

bool VirtualClockServices::ChooseFont(TFont&) { return false; }

void VirtualClockServices::Present(TForm& form)
{
    if (&form == &recorded_)
        ToSink(PresentationSink::Repaint);
}

void VirtualClockServices::PresentFrame(TForm& form)
{
    if (&form != &recorded_)
        return;
    // One refresh after the last frame, or the present time if pauses have already passed that.
    // The first frame keeps the present time, as lastFrameMs_ starts at -1e9.
    nowMs_ = std::max(nowMs_, lastFrameMs_ + kRefreshMs);
    lastFrameMs_ = nowMs_;
    ToSink(PresentationSink::Frame);
}

void VirtualClockServices::MessageLoopTurn()
{
    ToSink(PresentationSink::MessageLoop);
    HandleWaitingMessages();
}
