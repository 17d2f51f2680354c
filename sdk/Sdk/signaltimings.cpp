/*
 * Turns a text of comma-separated name=number pairs into changes to a SignalSdkTimings. A table
 * maps each accepted name to a small setter that knows the target field and its type.
 * parseSignalTimings looks each name up there, checks the number and applies the setter to a
 * working copy, which replaces the caller's struct only once the whole text has been accepted. A
 * new timing needs only a new row in the table.
 */
#include "Sdk/signaltimings.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace zuva {

namespace {

using TimingSetter = std::function<void(SignalSdkTimings&, int)>;

// For the fields held as std::chrono milliseconds; the int fields take the number directly.
std::chrono::milliseconds millisOf(int value) { return std::chrono::milliseconds(value); }

const std::map<std::string, TimingSetter>& timingSetters() {
    // Built on first use and only read afterwards, so look-ups need no lock.
    static const std::map<std::string, TimingSetter> table = {
        {"keepAliveMs", [](SignalSdkTimings& t, int v) { t.signal.transport.keepAliveIntervalMs = v; }},
        {"connectGiveUpMs", [](SignalSdkTimings& t, int v) { t.signal.transport.connectGiveUpMs = v; }},
        {"queueReportMs", [](SignalSdkTimings& t, int v) { t.signal.reportIntervalMs = v; }},
        {"keepCheckMs", [](SignalSdkTimings& t, int v) { t.signal.keepCheckIntervalMs = v; }},
        {"pingCheckDelayMs", [](SignalSdkTimings& t, int v) { t.signal.pingCheckDelayMs = v; }},
        {"pingSilenceMs", [](SignalSdkTimings& t, int v) { t.signal.pingSilenceLimitMs = v; }},
        {"keepSilenceMs", [](SignalSdkTimings& t, int v) { t.signal.keepSilenceLimitMs = v; }},
        {"selectRetryMs", [](SignalSdkTimings& t, int v) { t.net.retryDelayMs = v; }},
        {"selectTimeoutMs", [](SignalSdkTimings& t, int v) { t.net.selectTimeoutMs = v; }},
        {"privateProbeTimeoutMs", [](SignalSdkTimings& t, int v) { t.net.privateProbeTimeoutMs = v; }},
        {"publicProbeTimeoutMs", [](SignalSdkTimings& t, int v) { t.net.publicProbeTimeoutMs = v; }},
        {"subscribeTimeoutMs", [](SignalSdkTimings& t, int v) { t.connect.subscribeTimeoutMs = v; }},
        {"reconnectDelayMs", [](SignalSdkTimings& t, int v) { t.connect.reconnectDelayMs = v; }},
        {"udpSessionWaitMs", [](SignalSdkTimings& t, int v) { t.connect.udpSessionWaitMs = v; }},
        {"firstConnectDeadlineMs", [](SignalSdkTimings& t, int v) { t.connect.firstConnectDeadlineMs = v; }},
        {"reloadPauseMs", [](SignalSdkTimings& t, int v) { t.connect.repeatedReloadPauseMs = v; }},
        {"joinRetryMs", [](SignalSdkTimings& t, int v) { t.user.joinRetryDelay = millisOf(v); }},
        {"connectPollMs", [](SignalSdkTimings& t, int v) { t.user.connectPollInterval = millisOf(v); }},
        {"rejoinWatchdogMs", [](SignalSdkTimings& t, int v) { t.user.rejoinWatchdogMs = v; }},
        {"streamSpacingMs", [](SignalSdkTimings& t, int v) { t.user.streamCreateSpacing = millisOf(v); }},
        {"publishRetryMs", [](SignalSdkTimings& t, int v) { t.stream.retryDelay = millisOf(v); }},
        {"mediaIdIntervalMs", [](SignalSdkTimings& t, int v) { t.stream.mediaIdInterval = millisOf(v); }},
        {"statusRetryMs", [](SignalSdkTimings& t, int v) { t.status.retryDelay = millisOf(v); }},
        {"rpcResendMs", [](SignalSdkTimings& t, int v) { t.rpc.resendDelay = millisOf(v); }},
        {"rpcRoomPollMs", [](SignalSdkTimings& t, int v) { t.rpc.roomPollInterval = millisOf(v); }},
        {"rpcAfterJoinMs", [](SignalSdkTimings& t, int v) { t.rpc.afterJoinDelay = millisOf(v); }},
        {"roomCallTimeoutMs",
         [](SignalSdkTimings& t, int v) {
             // Each manager has its own Timings, so one number goes to six copies; another manager
             // with a roomCallTimeout would have to join this chain to follow the name.
             t.user.roomCallTimeout = t.stream.roomCallTimeout = t.status.roomCallTimeout = t.chat.roomCallTimeout =
                 t.rpc.roomCallTimeout = t.pkg.roomCallTimeout = millisOf(v);
         }},
        {"republishDelayMs", [](SignalSdkTimings& t, int v) { t.facade.republishDelay = millisOf(v); }},
        {"deviceReportDelayMs", [](SignalSdkTimings& t, int v) { t.reports.deviceReportDelayMs = v; }},
        {"sampleIntervalMs", [](SignalSdkTimings& t, int v) { t.reports.sampleIntervalMs = v; }},
        {"resourceReportMs", [](SignalSdkTimings& t, int v) { t.reports.resourceReportIntervalMs = v; }},
    };
    return table;
}

}  // namespace

bool parseSignalTimings(const std::string& text, SignalSdkTimings& timings, std::string& why) {
    // Setters write to this copy, so an error in the third item does not leave the first two
    // applied. Starting from the caller's values keeps the timings that the text does not mention.
    SignalSdkTimings parsed = timings;
    std::istringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        // A leading or doubled comma gives an empty item, which is skipped; a text with no items
        // succeeds and changes nothing.
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        // Without '=' eq is npos and substr takes the whole item, so the message below can quote
        // it. Spaces are not trimmed and count as part of the name.
        const std::string name = item.substr(0, eq);
        const auto setter = timingSetters().find(name);
        if (eq == std::string::npos || setter == timingSetters().end()) {
            why = "unknown timing \"" + name + "\"";
            return false;
        }
        const std::string value = item.substr(eq + 1);
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "300ms" leaves end at "m" and is
        // refused. A number too large for long comes back as LONG_MAX and fails the range test.
        // The accepted range, 1 to 3600000 ms (one hour), also fits the cast to int below.
        if (value.empty() || *end != '\0' || number <= 0 || number > 3600000) {
            why = "bad value \"" + value + "\" for " + name;
            return false;
        }
        // Items apply in order: with "pingSilenceMs=100,pingSilenceMs=200" the later 200 stays.
        setter->second(parsed, static_cast<int>(number));
    }
    timings = parsed;
    return true;
}

}  // namespace zuva
