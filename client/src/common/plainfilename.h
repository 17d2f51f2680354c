#pragma once

#include <QString>

// The file-name part of a name that came from a peer or a server (either slash, no folder, no "." or
// ".."); empty when nothing usable is left.
QString plainFileName(const QString& name);
