#pragma once
// Inside the canvas layer only: running the program's boxes and dialogs.
class QDialog;

// Shows the dialog and waits until the user closes it or the program closes; returns the
// dialog's result (QDialog::Rejected when the program closed). While it is open the forms
// take no input, but a close request for them goes through.
int ExecModal(QDialog& dialog);
