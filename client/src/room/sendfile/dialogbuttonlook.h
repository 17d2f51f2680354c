#pragma once

class QPushButton;

// Gives a dialog button the application style sheet's look by object name: "ConfirmButton"
// (highlighted) or "CancelButton" (plain), and has the style apply it at once.
void setDialogButtonLook(QPushButton* button, bool confirm);
