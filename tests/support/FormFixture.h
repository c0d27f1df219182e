#pragma once
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Services.h"
#include "support/ScriptedServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>

// A fresh booth window per test, shown offscreen at a chosen client size and activated, with
// every pause and box answered by the tests' services, which record what they were asked.
class FormFixture : public testing::Test {
protected:
    void SetUp() override { scope_.emplace(services); }

    void TearDown() override
    {
        Form1 = nullptr;
        form.reset();
        scope_.reset();
    }

    // Builds the window, shows it unmaximised at the given client size and lets it activate
    // (its first activation puts the display font on both canvases), however busy the machine.
    TForm1* Open(int clientWidth = 1000, int clientHeight = 700)
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->DoCreate();
        form->SetWindowState(wsNormal);
        form->SetClientSize(clientWidth, clientHeight);
        form->Show();
        for (int turn = 0; turn < 1000 && !form->Activated(); ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        return form.get();
    }

    std::unique_ptr<TForm1> form;
    ScriptedServices services;

private:
    std::optional<ServicesScope> scope_;
};
