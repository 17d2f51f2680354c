#pragma once

#include <atomic>
#include <cstdint>

#include "Sdk/signal/eventwakeup.h"

namespace orvane {
namespace localserver {

// Wakes a transport thread that sleeps in poll(): the same wake-up the library's transports use.
using Wakeup = zuva::EventWakeup;

// Link ids are unique across both transports for the life of the process.
uint64_t nextLinkId();

}  // namespace localserver
}  // namespace orvane
