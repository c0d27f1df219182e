#pragma once
#include "platform/runtime/Services.h"

// Services that hand every call to other services: the base of a decorator, which overrides
// only what it changes. Every member of Services is forwarded here, so one added there with a
// default body still reaches the decorated services once it is added here too.
class ForwardingServices : public Services {
public:
    explicit ForwardingServices(Services& decorated) : decorated_(decorated) {}

    void Pause(unsigned milliseconds) override;
    void Message(const std::string& caption, const std::string& text) override;
    void MessageAnsweredAfter(const std::string& caption, const std::string& text,
                              std::chrono::milliseconds answerAfter) override;
    void Error(const std::string& caption, const std::string& text) override;
    void ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                            std::chrono::milliseconds answerAfter) override;
    bool ChooseFont(TFont& font) override;
    bool ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter) override;
    void Present(TForm& form) override;
    void PresentFrame(TForm& form) override;
    void MessageLoopTurn() override;
    void ShowStarted(const std::string& show) override;
    void ShowEnded(const std::string& show) override;

protected:
    Services& Decorated() { return decorated_; }

private:
    Services& decorated_;
};
