#pragma once
#include "platform/fonts/Font.h"
#include "platform/runtime/LiveServices.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The tests' services: pauses pass at once, message and error boxes are answered at once,
// the font dialog gives the scripted answer; each is recorded first, in order. Presentation
// and the message loop are the live window's (offscreen, so never paced). Without a scripted
// answer the real font dialog opens.
class ScriptedServices : public LiveServices {
public:
    struct Box {
        std::string caption, text;  // Big5
        bool error;
        // For a box that answers itself: after how long.
        std::optional<std::chrono::milliseconds> answeredAfter;
    };

    std::vector<unsigned> pauses;
    std::vector<Box> boxes;
    // What ShowStarted and ShowEnded were told, as "start NAME" and "end NAME".
    std::vector<std::string> showNews;

    // Called after each pause or box is recorded.
    std::function<void(unsigned milliseconds)> onPause;
    std::function<void(const Box& box)> onBox;
    // The answer of the font dialog: true for OK, with the choice written to the font.
    std::function<bool(TFont& font)> fontDialog;
    // Each font dialog opened, in order: for one that answers itself, after how long.
    std::vector<std::optional<std::chrono::milliseconds>> fontDialogs;

    void Pause(unsigned milliseconds) override
    {
        PresentForms();
        pauses.push_back(milliseconds);
        if (onPause)
            onPause(milliseconds);
    }
    void Message(const std::string& caption, const std::string& text) override { Answer({caption, text, false, {}}); }
    void MessageAnsweredAfter(const std::string& caption, const std::string& text,
                              std::chrono::milliseconds answerAfter) override
    {
        Answer({caption, text, false, answerAfter});
    }
    void Error(const std::string& caption, const std::string& text) override { Answer({caption, text, true, {}}); }
    void ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                            std::chrono::milliseconds answerAfter) override
    {
        Answer({caption, text, true, answerAfter});
    }
    bool ChooseFont(TFont& font) override
    {
        fontDialogs.emplace_back();
        return fontDialog ? fontDialog(font) : LiveServices::ChooseFont(font);
    }
    bool ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter) override
    {
        fontDialogs.emplace_back(answerAfter);
        return fontDialog ? fontDialog(font) : LiveServices::ChooseFontAnsweredAfter(font, answerAfter);
    }
    void ShowStarted(const std::string& show) override { showNews.push_back("start " + show); }
    void ShowEnded(const std::string& show) override { showNews.push_back("end " + show); }

private:
    void Answer(const Box& box)
    {
        PresentForms();
        boxes.push_back(box);
        if (onBox)
            onBox(box);
    }
};
