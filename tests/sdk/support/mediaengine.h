#pragma once

// The media helper's engine for tests whose calls wait until it is up (device lists and defaults,
// new profiles). Its server-list requests go to a local port where nothing listens.

#include "private/zvmediahelper.h"
#include "waitfor.h"

namespace zvtest {

constexpr const char* kNoMediaService = "http://127.0.0.1:9";
constexpr milliseconds kEngineStartLimit{30000};

// Starts the engine once per process; true once it is ready and its start-up has taken the
// default devices (the null speaker is always there, so a speaker record shows that step done).
inline bool startMediaEngine() {
    zuva::ZvMediaHelper* helper = zuva::ZvMediaHelper::getInstance();
    if (!helper->isInitSdk()) {
        helper->setServerAddr(kNoMediaService);
        helper->initSdk(zuva::ZvMediaHelper::kDefaultNameSpace);
    }
    return waitFor([&] { return helper->isInitSdk() && helper->devices().getUserSoundDevice().deviceIndex() >= 0; },
                   kEngineStartLimit);
}

}  // namespace zvtest
