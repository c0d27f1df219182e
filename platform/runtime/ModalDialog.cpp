#include "platform/runtime/ModalDialog_p.h"

#include "platform/runtime/MessageLoop.h"

#include "platform/forms/Form.h"
#include "platform/forms/InputGate.h"

#include <QDialog>
#include <QEventLoop>

int ExecModal(QDialog& dialog)
{
    // Not modal to Qt, which would drop a close request for the form behind the dialog; the
    // forms' input is dropped instead, so the dialog is as modal as a user can tell.
    InputGate::Blocking block;
    dialog.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::exit);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // A program that closes while the dialog is open tells every event loop to return 0, which
    // is QDialog::Rejected: the dialog counts as cancelled.
    // Abandoned shows (EndWaits) end their boxes the same way.
    const EndableWait endable(loop);
    const int result = loop.exec(QEventLoop::AllEvents);
    dialog.hide();
    return result;
}

QWidget* DialogParent()
{
    const std::vector<TForm*>& forms = TForm::AllForms();
    return forms.empty() ? nullptr : forms.front()->Widget();
}
