#include "app/BoothStart.h"

#include "app/PlaylistRun.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

#include <memory>

std::string PrepareBooth(TForm1& form, const BoothOptions& options)
{
    if (options.fullscreen)
        form.SetWindowState(wsFullScreen);
    if (options.hideCursor)
        Application->HideCursor();
    if (!ApplyShowOptions(form, options.show))
        return "the guest title has characters code page 950 cannot hold; they are shown as \"?\"";
    return {};
}

void AfterFirstActivation(TForm1& form, std::function<void()> start)
{
    TNotifyEvent activate = form.OnActivate;
    form.OnActivate = [activate, start = std::move(start)](TObject* sender) {
        if (activate)
            activate(sender);
        Application->Post(start);
    };
}

namespace {

// One call of `next`, posting the following one when it asks for more.
struct Step {
    std::shared_ptr<std::function<bool()>> next;
    void operator()() const
    {
        if ((*next)())
            Application->Post(Step{next});
    }
};

}  // namespace

void RepeatFromMessageLoop(std::function<bool()> next)
{
    Application->Post(Step{std::make_shared<std::function<bool()>>(std::move(next))});
}

std::shared_ptr<PlaylistRun> StartPlaylist(TForm1& form, const BoothOptions& options, BoothServices& services,
                                           std::vector<std::string> guests)
{
    if (options.playlist.empty())
        return nullptr;
    auto playlist = std::make_shared<PlaylistRun>(form, services, PlaylistRun::Plan{options.playlist, options.loop, std::move(guests)});
    AfterFirstActivation(form, [playlist] { RepeatFromMessageLoop([playlist] { return playlist->PlayNext(); }); });
    return playlist;
}
