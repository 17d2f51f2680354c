#pragma once

namespace zuva {

// Told once when a requested server-list load has finished.
class LoadServerListener {
public:
    virtual ~LoadServerListener() = default;
    virtual void onLoadServerSuccess() = 0;
};

}  // namespace zuva
