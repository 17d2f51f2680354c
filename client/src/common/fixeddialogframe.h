#pragma once

class QDialog;

// Makes a dialog frameless, kept above other windows and fixed where it is shown: the mouse neither
// moves nor resizes it. Call after the dialog's form is set up.
void makeFixedFramelessDialog(QDialog* dialog);
