/*
 * Passes each call straight on to the same member of the decorated services, with its arguments
 * and result unchanged. Only a reference is held, so the decorated services must outlive this
 * object.
 */
#include "platform/runtime/ForwardingServices.h"

void ForwardingServices::Pause(unsigned milliseconds) { decorated_.Pause(milliseconds); }

void ForwardingServices::Message(const std::string& caption, const std::string& text)
{
    decorated_.Message(caption, text);
}

// Does not go through Message, so a decorator that overrides Message alone leaves timed boxes
// unchanged.
void ForwardingServices::MessageAnsweredAfter(const std::string& caption, const std::string& text,
                                              std::chrono::milliseconds answerAfter)
{
    decorated_.MessageAnsweredAfter(caption, text, answerAfter);
}

void ForwardingServices::Error(const std::string& caption, const std::string& text) { decorated_.Error(caption, text); }

void ForwardingServices::ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                                            std::chrono::milliseconds answerAfter)
{
    decorated_.ErrorAnsweredAfter(caption, text, answerAfter);
}

bool ForwardingServices::ChooseFont(TFont& font) { return decorated_.ChooseFont(font); }

bool ForwardingServices::ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter)
{
    return decorated_.ChooseFontAnsweredAfter(font, answerAfter);
}

void ForwardingServices::Present(TForm& form) { decorated_.Present(form); }

// Kept apart from Present so that frame pacing in the decorated services still applies.
void ForwardingServices::PresentFrame(TForm& form) { decorated_.PresentFrame(form); }

void ForwardingServices::MessageLoopTurn() { decorated_.MessageLoopTurn(); }

// An override that still wants the decorated services told must forward the call itself; the same
// holds for ShowEnded.
void ForwardingServices::ShowStarted(const std::string& show) { decorated_.ShowStarted(show); }

void ForwardingServices::ShowEnded(const std::string& show) { decorated_.ShowEnded(show); }
