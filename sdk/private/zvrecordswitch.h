#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "Sdk/v3/manager/ownedthreads.h"
#include "private/zvmediaaddresses.h"

namespace zuva {

// Asks the school's recording service to start or stop recording one media stream on the server:
// one JSON request per call on a thread of the switch and, when it fails, up to ten retries two
// seconds apart (its Timings) on another. Nothing is reported to the caller; the first failure is recorded
// as an event and every request writes one media log line.
class ZvRecordSwitch {
public:
    // The recording service's deployment defaults: its https address, then its plain-http fallback.
    static constexpr const char* kDefaultAddress = "https://record.orvane.example/v1/switchrecord";
    static constexpr const char* kFallbackAddress = "http://192.0.2.30/v1/switchrecord";
    static constexpr int kTimeoutSeconds = 10;
    static constexpr int kRetries = 10;
    static constexpr std::chrono::milliseconds kRetryDelay{2000};
    // The waits and the retry count; tests run them shorter.
    struct Timings {
        int timeoutSeconds = kTimeoutSeconds;
        int retries = kRetries;
        std::chrono::milliseconds retryDelay = kRetryDelay;
    };
    static_assert(kTimeoutSeconds == 10, "the recording request's time-out is 10 s");
    static_assert(kRetries == 10, "a failed recording request is retried ten times");
    static_assert(kRetryDelay.count() == 2000, "the recording retries are 2 s apart");
    static constexpr int kStartRecording = 1;
    static constexpr int kStopRecording = 2;
    // Recorded for the first failure of a request.
    static constexpr uint32_t kFailedEvent = 47;

    // The media side's plain-http setting decides: without it the retries go to the default https
    // address, with it and https switched off the default address goes as http. Each downgrade to
    // plain http writes one warning line.
    explicit ZvRecordSwitch(const ZvMediaAddresses& settings);
    ZvRecordSwitch(const ZvMediaAddresses& settings, const Timings& timings);
    ~ZvRecordSwitch();
    ZvRecordSwitch(const ZvRecordSwitch&) = delete;
    ZvRecordSwitch& operator=(const ZvRecordSwitch&) = delete;

    // "" returns to the default and fallback addresses.
    void setCustomAddress(const std::string& address);
    std::string customAddress() const;
    // types: kStartRecording or kStopRecording; an id without exactly one "_" sends nothing. Once
    // the switch has stopped the request is dropped with a media log line.
    void request(const std::string& mediaId, int types);

    // The compact body {"aid","types","vid"}; false for an id without exactly one "_".
    static bool bodyFor(const std::string& mediaId, int types, std::string& body);

    // Tests: other addresses.
    void setAddressesForTest(const std::string& defaultAddress, const std::string& fallbackAddress);
    // Refuses new requests, cuts the retries' waits short and joins every request's thread (a
    // request being sent ends within its time-out).
    void stop();

private:
    void send(const std::string& body, const char* what);
    void retry(const std::string& body);
    std::string firstAddress() const;
    std::string retryAddress() const;

    const ZvMediaAddresses& settings;
    const Timings timings;
    mutable std::mutex mutex;  // the three addresses
    std::string custom;
    std::string defaultAddress = kDefaultAddress;
    std::string fallbackAddress = kFallbackAddress;
    OwnedThreads threads;  // the requests and their retries
};

}  // namespace zuva
