#pragma once

#include <QString>

class OvGui;

// The course name of the lesson being joined: "course_name" of the order record the GUI controller
// holds; empty when it holds none. Shown by the classroom title bar and the recording bar.
QString currentCourseName(OvGui* gui);
