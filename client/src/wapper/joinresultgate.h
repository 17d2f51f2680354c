#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Sdk/v3/manager/receiptlistener.h"

// Gives each room join exactly one result. The library answers a join through the join's receipt
// and, for what the server answered, also through the member listener's onLoginResult: the receipt
// first when the transfers failed, last on a refusal or a success. What it refuses by itself (no
// session yet, already in the room, a join still running, a join abandoned by leaving) comes through
// the receipt alone, a re-join after a reconnect through the listener alone. The first of the two
// is the attempt's result; the other is dropped.
class JoinResultGate {
public:
    using Deliver = std::function<void(bool success, const std::string& text)>;

    // `deliver` is called under the gate's lock, so results leave in the order they were decided; it
    // must only hand them on (post them), never call back into the gate.
    explicit JoinResultGate(Deliver deliver);
    ~JoinResultGate();
    JoinResultGate(const JoinResultGate&) = delete;
    JoinResultGate& operator=(const JoinResultGate&) = delete;

    // Opens a new attempt; the receipt to hand the library's join (owned by the gate). An attempt
    // still open is superseded: the library answers its receipt as abandoned, which is dropped.
    zuva::ReceiptListener* beginAttempt();
    // The member listener's onLoginResult.
    void libraryResult(bool success, const std::string& text);

private:
    class AttemptReceipt;
    void receiptResult(AttemptReceipt* receipt, bool success, const std::string& text);

    const Deliver m_deliver;
    std::mutex m_mutex;
    uint64_t m_lastAttempt = 0;
    uint64_t m_openAttempt = 0;  // 0: no attempt waits for its result
    // A receipt's failure closed the attempt: the library's own report of that failure follows on
    // the same thread and is dropped.
    bool m_echoExpected = false;
    std::thread::id m_echoThread;
    // Receipts the library may still answer; answered ones are freed at the next attempt.
    std::vector<std::unique_ptr<AttemptReceipt>> m_receipts;
};
