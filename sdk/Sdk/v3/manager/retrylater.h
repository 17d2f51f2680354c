#pragma once

#include <chrono>
#include <functional>

#include "Sdk/v3/manager/ownedthreads.h"
#include "Sdk/v3/manager/receiptlistener.h"

namespace zuva {

// Runs `again` on a thread of `retries` after `delay`. When the owner stops `retries` during the
// pause, or no thread can be started, the receipt (if any) hears onError() instead; `owner` names
// the manager in the log line of a thread that could not be started.
void retryLater(OwnedThreads& retries, std::chrono::milliseconds delay, std::function<void()> again,
                ReceiptListener* receipt, const char* owner);

}  // namespace zuva
