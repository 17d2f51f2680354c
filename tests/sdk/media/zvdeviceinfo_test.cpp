/*
 * Checks the device record, the volume conversion and the device look-ups as plain value code,
 * without starting an engine or a helper. The record cases fix what an empty record holds, how
 * copies behave and how long names are cut. The scale cases fix the rounding in both directions,
 * including products past the int range. The look-up case hands lists and defaults to
 * ZvDeviceLookup and compares type and index of each answer, so the fallback rules can be read
 * from one table.
 */
#include "zvdeviceinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvdevicelookup.h"
#include "zvvolumescale.h"

using zuva::ZvDeviceInfo;
using zuva::ZvDeviceLookup;
using zuva::ZvVolumeScale;

// The index -1 is what marks the record as empty. The type cannot tell, since Device_Mic is also
// the type of a real microphone.
TEST(ZvDeviceInfoTest, EmptyRecordStandsForNoDevice) {
    const ZvDeviceInfo info;
    EXPECT_EQ(info.deviceName(), "");
    EXPECT_EQ(info.deviceType(), ZvDeviceInfo::Device_Mic);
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
    // The source changes after both copies were made, so a copy that shared its data would show
    // "changed" or index 5 below.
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

// The front of a long name is dropped and its end kept: of 300 bytes, those from offset 44 on
// remain.
TEST(ZvDeviceInfoTest, LongNameKeepsItsLast256Bytes) {
    struct Case {
        size_t length;
        size_t kept;
    };
    for (const Case& c : {Case{0, 0}, Case{255, 255}, Case{256, 256}, Case{257, 256}, Case{300, 256}}) {
        std::string name;
        // The repeating alphabet shows which end was kept: at 300 bytes the kept part must start
        // with 's' (44 % 26 = 18), while the first 256 bytes would start with 'a'.
        for (size_t i = 0; i < c.length; ++i) name += static_cast<char>('a' + i % 26);
        ZvDeviceInfo info;
        info.setDeviceName(name);
        EXPECT_EQ(info.deviceName().size(), c.kept) << c.length;
        EXPECT_EQ(info.deviceName(), name.substr(c.length - c.kept)) << c.length;
    }
}

TEST(ZvDeviceInfoTest, ALongNameOfThreeByteCharactersKeepsWholeCharactersOnly) {
    // One character of three bytes in UTF-8.
    const std::string euro = "\xE2\x82\xAC";
    std::string name;
    for (int i = 0; i < 100; ++i) name += euro;  // 300 bytes
    ZvDeviceInfo info;
    info.setDeviceName(name);
    // 256 bytes would start inside a character: 85 whole characters remain.
    EXPECT_EQ(info.deviceName().size(), 255u);
    // A plain cut would start at offset 300 - 256 = 44, the last byte of the 15th character. The
    // next character starts at 45, which leaves 255 bytes.
    EXPECT_EQ(info.deviceName(), name.substr(300 - 255));
}

// The numbers are part of the interface, so reordering the enum must fail here. The look-up table
// below also spells its types with them.
TEST(ZvDeviceInfoTest, DeviceTypesHaveTheirInterfaceNumbers) {
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Mic), 0);
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Sound), 1);
    EXPECT_EQ(static_cast<int>(ZvDeviceInfo::Device_Camera), 2);
}

TEST(ZvVolumeScaleTest, PercentConvertsToRawWithoutClamping) {
    struct Case {
        int percent;
        int raw;
    };
    // The result is percent x 255 / 100 cut towards zero: 99 gives 252.45, so 252, and -1 gives
    // -2.55, so -2. 100 is the exception, 254 where the formula has 255. Values outside 0 to 100
    // pass through, so range checks belong to whoever receives the raw value.
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{50, 127}, Case{99, 252}, Case{100, 254}, Case{101, 257},
                          Case{-1, -2}, Case{200, 510}}) {
        EXPECT_EQ(ZvVolumeScale::toRaw(c.percent), c.raw) << c.percent;
    }
}

TEST(ZvVolumeScaleTest, RawReadsBackRoundedDown) {
    struct Case {
        unsigned raw;
        int percent;
    };
    // The result is raw x 100 / 255 rounded down: 2 gives 0.78, so 0, and 3 gives 1.17, so 1. A
    // round trip can therefore lose a step: 50 % becomes raw 127, which reads back as 49.
    for (const Case& c :
         {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{127, 49}, Case{252, 98}, Case{254, 99}, Case{255, 100}}) {
        EXPECT_EQ(ZvVolumeScale::toPercent(c.raw), c.percent) << c.raw;
    }
}

TEST(ZvVolumeScaleTest, AbsurdPercentagesDoNotOverflow) {
    // percent x 255 is taken modulo 2^32, never as a signed product past the int range (undefined, so
    // anything could come out): each percent gives the wrapped product over 100, the same on every
    // build. 8421504 is the last percent whose product fits.
    struct Case {
        int percent;
        int raw;
    };
    // 8421505 x 255 = 2147483775 wraps to -2147483521, and over 100 that is -21474835. The
    // smallest int is written as a difference because 2147483648 does not fit an int literal.
    for (const Case& c : {Case{8421504, 21474835}, Case{8421505, -21474835}, Case{-8421505, 21474835},
                          Case{2147483647, 21474833}, Case{-2147483647 - 1, -21474836}}) {
        EXPECT_EQ(ZvVolumeScale::toRaw(c.percent), c.raw) << c.percent;
    }
}

namespace {

// Leaves the device id at 0; the look-ups below are by name and by uuid.
ZvDeviceInfo device(ZvDeviceInfo::Device_Type type, int index, const std::string& name, const std::string& uuid) {
    ZvDeviceInfo info;
    info.setDeviceType(type);
    info.setDeviceIndex(index);
    info.setDeviceName(name);
    info.setDeviceUuid(uuid);
    return info;
}

// What a look-up gave, as "<type>:<index>".
std::string what(const ZvDeviceInfo& info) {
    // An index of -1 here means an empty record, so "2:-1" reads as "no camera".
    return std::to_string(info.deviceType()) + ":" + std::to_string(info.deviceIndex());
}

}  // namespace

TEST(ZvDeviceLookupTest, EachLookUpFollowsItsRule) {
    using T = ZvDeviceInfo;
    // The last two share a name but not a uuid: a look-up by name must stop at index 1, and only
    // the uuid can reach index 2.
    const ZvDeviceLookup::List mics = {device(T::Device_Mic, 0, "Mic A", "mic-a"),
                                       device(T::Device_Mic, 1, "Mic B", "mic-b"),
                                       device(T::Device_Mic, 2, "Mic B", "mic-b2")};
    // Index 7 is in no list, so an answer of "0:7" can only be this default. The speaker default
    // uses 8 in the same way.
    const ZvDeviceInfo defaultMic = device(T::Device_Mic, 7, "Default mic", "mic-default");
    const ZvDeviceLookup::List speakers = {device(T::Device_Sound, 0, "Speaker A", "spk-a"),
                                           device(T::Device_Sound, 1, "Speaker B", "spk-b")};
    const ZvDeviceInfo defaultSound = device(T::Device_Sound, 8, "Default speaker", "spk-default");
    const ZvDeviceLookup::List cameras = {device(T::Device_Camera, 0, "Cam A", "cam-a"),
                                          device(T::Device_Camera, 1, "Cam B", "cam-b")};
    const ZvDeviceLookup::List none;

    struct Case {
        const char* what;
        ZvDeviceInfo found;
        std::string expected;
    };
    // The kinds differ when nothing matches. Speakers always fall back to the default. Microphones
    // do too, except that the name "-1" and a uuid sought in an empty list give an empty record;
    // an empty uuid gives the default even then. Cameras take no default: the first camera
    // answers, or an empty record of camera type when there is none.
    const std::vector<Case> cases = {
        {"mic by name: -1 with microphones", ZvDeviceLookup::micByName(mics, defaultMic, "-1"), "0:-1"},
        {"mic by name: empty list", ZvDeviceLookup::micByName(none, defaultMic, "Mic A"), "0:7"},
        {"mic by name: no match", ZvDeviceLookup::micByName(mics, defaultMic, "Mic C"), "0:7"},
        {"mic by name: first match", ZvDeviceLookup::micByName(mics, defaultMic, "Mic B"), "0:1"},
        {"mic by uuid: empty id", ZvDeviceLookup::micByUuid(mics, defaultMic, ""), "0:7"},
        {"mic by uuid: empty id, empty list", ZvDeviceLookup::micByUuid(none, defaultMic, ""), "0:7"},
        {"mic by uuid: empty list", ZvDeviceLookup::micByUuid(none, defaultMic, "mic-a"), "0:-1"},
        {"mic by uuid: no match", ZvDeviceLookup::micByUuid(mics, defaultMic, "mic-x"), "0:7"},
        {"mic by uuid: match", ZvDeviceLookup::micByUuid(mics, defaultMic, "mic-b2"), "0:2"},
        {"speaker by name: empty list", ZvDeviceLookup::soundByName(none, defaultSound, "Speaker A"), "1:8"},
        {"speaker by name: no match", ZvDeviceLookup::soundByName(speakers, defaultSound, "x"), "1:8"},
        {"speaker by name: match", ZvDeviceLookup::soundByName(speakers, defaultSound, "Speaker B"), "1:1"},
        {"speaker by uuid: empty id", ZvDeviceLookup::soundByUuid(speakers, defaultSound, ""), "1:8"},
        {"speaker by uuid: empty list", ZvDeviceLookup::soundByUuid(none, defaultSound, "spk-a"), "1:8"},
        {"speaker by uuid: no match", ZvDeviceLookup::soundByUuid(speakers, defaultSound, "spk-x"), "1:8"},
        {"speaker by uuid: match", ZvDeviceLookup::soundByUuid(speakers, defaultSound, "spk-a"), "1:0"},
        {"camera by name: empty list", ZvDeviceLookup::cameraByName(none, "Cam A"), "2:-1"},
        {"camera by name: no match", ZvDeviceLookup::cameraByName(cameras, "Cam X"), "2:0"},
        {"camera by name: match", ZvDeviceLookup::cameraByName(cameras, "Cam B"), "2:1"},
        {"camera by uuid: empty list", ZvDeviceLookup::cameraByUuid(none, "cam-a"), "2:-1"},
        {"camera by uuid: no match", ZvDeviceLookup::cameraByUuid(cameras, "cam-x"), "2:0"},
        {"camera by uuid: match", ZvDeviceLookup::cameraByUuid(cameras, "cam-b"), "2:1"},
        // Byte for byte: case and trailing spaces count.
        {"mic by name: other case", ZvDeviceLookup::micByName(mics, defaultMic, "mic a"), "0:7"},
        {"camera by name: trailing space", ZvDeviceLookup::cameraByName(cameras, "Cam B "), "2:0"},
    };
    for (const Case& c : cases) EXPECT_EQ(what(c.found), c.expected) << c.what;
    // A found device comes back whole.
    const ZvDeviceInfo found = ZvDeviceLookup::micByUuid(mics, defaultMic, "mic-b2");
    // The table compares only type and index, so name and uuid are checked here.
    EXPECT_EQ(found.deviceName(), "Mic B");
    EXPECT_EQ(found.deviceUuid(), "mic-b2");
}
