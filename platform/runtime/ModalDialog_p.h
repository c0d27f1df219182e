#pragma once
// Running the program's boxes and dialogs, for the runtime's live services.
class QDialog;
class QWidget;

// Shows the dialog and waits until the user closes it or the program closes; returns the
// dialog's result (QDialog::Rejected when the program closed). While it is open the forms
// take no input, but a close request for them goes through.
int ExecModal(QDialog& dialog);

// The window a box or dialog of the program belongs to: the first form's (the main form), or
// none.
QWidget* DialogParent();
