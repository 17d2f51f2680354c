/*
 * Runs a delayed second attempt as an OwnedThreads job and tells the receipt when that attempt
 * will not take place.
 */
#include "Sdk/v3/manager/retrylater.h"

#include <exception>
#include <string>
#include <utility>

#include "Sdk/zuvasdk.h"

namespace zuva {

void retryLater(OwnedThreads& retries, std::chrono::milliseconds delay, std::function<void()> again,
                ReceiptListener* receipt, const char* owner) {
    bool started = false;
    try {
        started = retries.start([&retries, again = std::move(again), receipt, delay] {
            // A false result means stop() ended the pause, so the attempt is dropped.
            if (retries.sleepFor(delay)) {
                again();
            } else if (receipt) {
                receipt->onError();
            }
        });
    } catch (const std::exception& error) {
        ZV_INFO(std::string(owner) + ":retry not started:" + error.what());
    }
    // Covers both a start() that returned false and one that threw; a job that did start reports
    // for itself.
    if (!started && receipt) receipt->onError();
}

}  // namespace zuva
