/*
 * Switches the object name and re-polishes the button, because Qt does not re-evaluate style sheet
 * rules when only the name changes.
 */
#include "room/sendfile/dialogbuttonlook.h"

#include <QPushButton>
#include <QStyle>

void setDialogButtonLook(QPushButton* button, bool confirm) {
    button->setObjectName(confirm ? "ConfirmButton" : "CancelButton");
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}
