// Every case of this program runs with the media helper's engine up: device lists, defaults and
// new profiles wait for it. Real devices are left out, so the lists are the engine's synthetic
// ones.

#include <gtest/gtest.h>

#include "avetestcontrol.h"
#include "mediaengine.h"

namespace {

class MediaEngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        avetest::setRealDevicesListed(false);
        ASSERT_TRUE(zvtest::startMediaEngine());
    }
};

const ::testing::Environment* const kEngine = ::testing::AddGlobalTestEnvironment(new MediaEngineEnvironment);

}  // namespace
