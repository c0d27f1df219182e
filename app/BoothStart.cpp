/*
 * Sets the form up from the parsed options before it shows, then holds the first commands back
 * until the message loop runs with the window active. StartCommands hands the core its playlist at
 * once, but the core begins only through AfterFirstActivation.
 */
#include "app/BoothStart.h"

#include "control/CommandCore.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

std::string PrepareBooth(TForm1& form, const BoothOptions& options)
{
    if (options.fullscreen)
        form.SetWindowState(wsFullScreen);
    if (options.hideCursor)
        Application->HideCursor();
    if (options.locked)
        form.gpBoxFunction->SetVisible(false);
    if (!ApplyShowOptions(form, options.show))
        return "the guest title has characters code page 950 cannot hold; they are shown as \"?\"";
    return {};
}

void AfterFirstActivation(TForm1& form, std::function<void()> start)
{
    // Copied before the assignment below replaces it, so that the form's own handler still runs
    // ahead of the post.
    TNotifyEvent activate = form.OnActivate;
    form.OnActivate = [activate, start = std::move(start)](TObject* sender) {
        if (activate)
            activate(sender);
        Application->Post(start);
    };
}

void StartCommands(TForm1& form, const BoothOptions& options, CommandCore& core, std::vector<std::string> guests)
{
    // A booth started while closed plays its list at opening.
    if (!options.playlist.empty() && core.Open())
        core.SetPlaylist(PlaylistRun::Plan{options.playlist, options.loop, std::move(guests)}, ShowOrigin::CommandLine);
    // The lambda holds only a reference: the core must live as long as the form can be activated.
    AfterFirstActivation(form, [&core] { core.Begin(); });
}
