#pragma once

#include <QString>

// Folders only the current user may enter, for downloads other local users must neither read nor
// plant files in.

// True when `path` is a real folder (not a link) of the current user with no rights for others.
bool isPrivateDir(const QString& path);
// Creates the missing folders of `path` with mode 0700 and tightens the last one, which must be a
// real folder of the current user.
bool makePrivateDir(const QString& path);
