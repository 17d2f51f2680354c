#pragma once

#include <cstdint>

#include "kcp/ikcp.h"

namespace orvane {
namespace localserver {

// Gives a fresh KCP control block the client's signalling settings (so both ends pace alike) and
// message mode: one frame is one message.
void configureSignalKcp(ikcpcb* kcp, ikcp_output_fn output);
// The millisecond clock KCP is driven with; it wraps, so compare times with reached().
uint32_t kcpClockMs();
bool reached(uint32_t now, uint32_t when);

}  // namespace localserver
}  // namespace orvane
