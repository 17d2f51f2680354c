#pragma once

// An audio device listener that writes each notice into a journal: "audio in <unique id>",
// "audio out <unique id>" and "default <kind>" (the journal also keeps the thread of each).

#include <string>

#include "journal.h"
#include "private/zvhotplug.h"

namespace zvtest {

class RecordingHotListener : public zuva::ZvHotListener, public Journal {
public:
    void updateAudioStatus(bool available, const std::string& uniqueId) override {
        add(std::string("audio ") + (available ? "in " : "out ") + uniqueId);
    }
    void defaultDeviceChanged(int kind) override { add("default " + std::to_string(kind)); }
};

}  // namespace zvtest
