/*
 * Reads the name from the controller's current order; a null controller gives an empty string.
 */
#include "room/toolbar/currentcoursename.h"

#include "ovgui.h"
#include "roomlist/orderinfo.h"

QString currentCourseName(OvGui* gui) { return gui ? OrderInfo(gui->currentOrder).courseName() : QString(); }
