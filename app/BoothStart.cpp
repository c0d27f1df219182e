#include "app/BoothStart.h"

#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

std::string PrepareBooth(TForm1& form, const BoothOptions& options)
{
    if (options.fullscreen)
        form.SetWindowState(wsFullScreen);
    if (options.hideCursor)
        Application->HideCursor();
    std::string warning;
    if (!ApplyShowOptions(form, options.show))
        warning = "the guest title has characters code page 950 cannot hold; they are shown as \"?\"";
    if (options.show.show) {
        const ShowId show = *options.show.show;
        TNotifyEvent activate = form.OnActivate;
        // After the first activation's own handler, from the message loop: the show runs as
        // a click would run it, with the display font on both canvases.
        form.OnActivate = [&form, activate, show](TObject* sender) {
            if (activate)
                activate(sender);
            Application->Post([&form, show] { ButtonFor(form, show)->Click(); });
        };
    }
    return warning;
}
