/*
 * Checks ZvDeviceInfo as a plain value: its defaults, copying and assignment, the limit on the
 * name's length and the numbers of the device types. The static list functions are called with no
 * media engine set up and must then return empty lists.
 */
#include "zvdeviceinfo.h"

#include <gtest/gtest.h>

using zuva::ZvDeviceInfo;

TEST(ZvDeviceInfoTest, EmptyRecordStandsForNoDevice) {
    const ZvDeviceInfo info;
    EXPECT_EQ(info.deviceName(), "");
    EXPECT_EQ(info.deviceType(), ZvDeviceInfo::Device_Mic);
    // The default index is -1, which cannot be confused with a device at position 0.
    EXPECT_EQ(info.deviceIndex(), -1);
    EXPECT_EQ(info.deviceUuid(), "");
    EXPECT_EQ(info.deviceId(), 0u);
}

TEST(ZvDeviceInfoTest, CopiesAreIndependent) {
    ZvDeviceInfo camera;
    camera.setDeviceName("FaceTime HD");
    camera.setDeviceType(ZvDeviceInfo::Device_Camera);
    camera.setDeviceIndex(2);
    camera.setDeviceUuid("cam-uuid");
    camera.setDeviceId(77);

    ZvDeviceInfo copy(camera);
    ZvDeviceInfo assigned;
    assigned = camera;
    // The source is changed after both copies were made, so any state they still shared with it
    // would show up below.
    camera.setDeviceName("changed");
    camera.setDeviceIndex(5);

    for (const ZvDeviceInfo* info : {&copy, &assigned}) {
        EXPECT_EQ(info->deviceName(), "FaceTime HD");
        EXPECT_EQ(info->deviceType(), ZvDeviceInfo::Device_Camera);
        EXPECT_EQ(info->deviceIndex(), 2);
        EXPECT_EQ(info->deviceUuid(), "cam-uuid");
        EXPECT_EQ(info->deviceId(), 77u);
    }
    assigned = assigned;  // self-assignment keeps the record
    EXPECT_EQ(assigned.deviceName(), "FaceTime HD");
}

TEST(ZvDeviceInfoTest, LongNameKeepsItsLast256Bytes) {
    struct Case {
        size_t length;
        size_t kept;
    };
    for (const Case& c : {Case{0, 0}, Case{255, 255}, Case{256, 256}, Case{257, 256}, Case{300, 256}}) {
        std::string name;
        // The repeating alphabet shows which end was cut: with 300 bytes the first 44 go, and the
        // kept name starts with 's' (44 % 26 is 18).
        for (size_t i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
        ZvDeviceInfo info;
        info.setDeviceName(name);
        EXPECT_EQ(info.deviceName().size(), c.kept) << c.length;
        EXPECT_EQ(info.deviceName(), name.substr(c.length - c.kept)) << c.length;
    }
}

TEST(ZvDeviceInfoTest, DeviceTypesHaveTheirInterfaceNumbers) {
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Mic), 0);
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Sound), 1);
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Camera), 2);
}

TEST(ZvDeviceInfoTest, WithoutAMediaEngineTheListsAreEmpty) {
    EXPECT_TRUE(ZvDeviceInfo::getMicList().empty());
    EXPECT_TRUE(ZvDeviceInfo::getSoundList().empty());
    EXPECT_TRUE(ZvDeviceInfo::getCameraList().empty());
}
