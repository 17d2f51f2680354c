#pragma once

// The document services' conversion codes, one definition for the services (the local server), the
// client and their tests.
namespace zuva {
namespace conversion {

// "code" of a conversion answer ("transfer.do"). The services send it as text ("0"), the client
// reads text or number.
constexpr int kWorking = 0;
constexpr int kDone = 1;
constexpr int kFailed = 2;
constexpr int kBadRequest = 3;

// "change_status" of a courseware record in the library.
constexpr int kNotConverted = 1;
constexpr int kDynamicConversion = 2;
constexpr int kStaticConversion = 3;
constexpr int kQueued = 4;
constexpr int kConverting = 5;
constexpr int kConverted = 6;
constexpr int kConversionFailed = 7;

// "thumb_status" of a courseware record once its page pictures are listed.
constexpr int kThumbsReady = 2;

}  // namespace conversion
}  // namespace zuva
