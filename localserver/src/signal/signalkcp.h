#pragma once

#include <cstdint>

#include "kcp/ikcp.h"

namespace orvane {
namespace localserver {

// Gives a fresh KCP control block the client's signalling settings (so both ends pace alike) and
// message mode: one frame is one message; starts its clock.
void configureSignalKcp(ikcpcb* kcp, int (*output)(const char* buf, int len, ikcpcb* kcp, void* user));
// Drives the clock to `now`; with flushNow also sends at once what waits (acknowledgements of what
// just came in, messages just queued, a window tell) instead of at the next interval.
void driveSignalKcp(ikcpcb* kcp, uint32_t now, bool flushNow);
// Milliseconds until the conversation needs driving when nothing arrives; -1 while nothing waits
// to be acknowledged or resent.
int msUntilKcpDue(const ikcpcb* kcp, uint32_t now);
// The millisecond clock KCP is driven with; it wraps, so compare times with reached().
uint32_t kcpClockMs();
bool reached(uint32_t now, uint32_t when);

}  // namespace localserver
}  // namespace orvane
