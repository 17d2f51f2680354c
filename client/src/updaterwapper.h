#pragma once

// The start-up hook of a platform updater. This platform has none: it does nothing.
class UpdaterWapper {
public:
    UpdaterWapper() = default;
    static void runUpdater() {}
};
