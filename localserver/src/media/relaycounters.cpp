/*
 * Turns a relay counter into its listing name with one switch over the enum. The results are
 * string literals, so they stay valid for the whole run and nobody frees them.
 */
#include "relaycounters.h"

namespace orvane {
namespace localserver {

const char* RelayCounters::name(RelayCounter counter) {
    switch (counter) {
        case RelayCounter::Received:
            return "received";
        case RelayCounter::RtpForwarded:
            return "rtp_forwarded";
        case RelayCounter::RtcpForwarded:
            return "rtcp_forwarded";
        case RelayCounter::Controls:
            return "controls";
        case RelayCounter::Refused:
            return "refused";
        case RelayCounter::Echoed:
            return "echoed";
        case RelayCounter::Forgotten:
            return "forgotten";
        case RelayCounter::DroppedShort:
            return "dropped_short";
        case RelayCounter::DroppedOversized:
            return "dropped_oversized";
        case RelayCounter::DroppedVersion:
            return "dropped_version";
        case RelayCounter::DroppedMalformed:
            return "dropped_malformed";
        case RelayCounter::DroppedUnknownSsrc:
            return "dropped_unknown_ssrc";
        case RelayCounter::DroppedNotSender:
            return "dropped_not_sender";
        case RelayCounter::DroppedByFault:
            return "dropped_by_fault";
        case RelayCounter::EchoDropped:
            return "echo_dropped";
        case RelayCounter::SendFailed:
            return "send_failed";
        case RelayCounter::DroppedByLoss:
            return "dropped_by_loss";
        // The text cannot be derived from the enumerator: this one gains an rtp_ prefix, and
        // DroppedUnasked below gains a suffix.
        case RelayCounter::Retransmitted:
            return "rtp_retransmitted";
        case RelayCounter::DroppedUnasked:
            return "dropped_unasked_retransmission";
        case RelayCounter::DroppedFeedback:
            return "dropped_feedback";
        // kCount is the number of counters, which sizes the array in RelayCounters, not a counter
        // itself. Listing it instead of a default lets a compiler's switch warning point at a new
        // enumerator that has no name yet.
        case RelayCounter::kCount:
            break;
    }
    // Reached for kCount or for a number cast to the enum, so the caller gets printable text and
    // not null.
    return "unknown";
}

}  // namespace localserver
}  // namespace orvane
