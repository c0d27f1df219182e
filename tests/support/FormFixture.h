#pragma once
#include "main_form/MainForm.h"
#include "platform/Application.h"
#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

// A fresh booth window per test, shown offscreen at a chosen client size and activated, with
// every pause and message box answered by hooks that record what they were asked.
class FormFixture : public testing::Test {
protected:
    struct Message {
        std::string caption, text;
        bool error;
    };

    void SetUp() override
    {
        Hooks() = TestHooks{};
        Hooks().sleep = [this](unsigned ms) {
            sleeps.push_back(ms);
            if (onSleep)
                onSleep(ms);
        };
        Hooks().messageBox = [this](const std::string& caption, const std::string& text, bool error) {
            messages.push_back({caption, text, error});
        };
    }

    void TearDown() override
    {
        Hooks() = TestHooks{};
        Form1 = nullptr;
        form.reset();
    }

    // Builds the window, shows it unmaximised at the given client size and lets it activate.
    TForm1* Open(int clientWidth = 1000, int clientHeight = 700)
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->DoCreate();
        form->SetWindowState(wsNormal);
        form->SetClientSize(clientWidth, clientHeight);
        form->Show();
        QCoreApplication::processEvents();
        return form.get();
    }

    std::unique_ptr<TForm1> form;
    std::vector<unsigned> sleeps;
    std::vector<Message> messages;
    std::function<void(unsigned)> onSleep;
};
