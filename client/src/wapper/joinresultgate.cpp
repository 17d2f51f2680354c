#include "wapper/joinresultgate.h"

#include <algorithm>

class JoinResultGate::AttemptReceipt : public zuva::ReceiptListener {
public:
    AttemptReceipt(JoinResultGate* gate, uint64_t attempt) : gate(gate), attempt(attempt) {}

    void onSuccess() override { gate->receiptResult(this, true, std::string()); }
    void onError() override { gate->receiptResult(this, false, std::string()); }
    void onError(const std::string& error) override { gate->receiptResult(this, false, error); }

    JoinResultGate* const gate;
    const uint64_t attempt;
    bool answered = false;  // under the gate's lock
};

JoinResultGate::JoinResultGate(Deliver deliver) : m_deliver(std::move(deliver)) {}

JoinResultGate::~JoinResultGate() = default;

zuva::ReceiptListener* JoinResultGate::beginAttempt() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The library touches an answered receipt no more.
    m_receipts.erase(std::remove_if(m_receipts.begin(), m_receipts.end(),
                                    [](const std::unique_ptr<AttemptReceipt>& receipt) { return receipt->answered; }),
                     m_receipts.end());
    m_openAttempt = ++m_lastAttempt;
    m_echoExpected = false;
    m_receipts.push_back(std::make_unique<AttemptReceipt>(this, m_openAttempt));
    return m_receipts.back().get();
}

void JoinResultGate::receiptResult(AttemptReceipt* receipt, bool success, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    receipt->answered = true;
    // A superseded attempt, or one the library's own report has answered already.
    if (receipt->attempt != m_openAttempt) return;
    m_openAttempt = 0;
    m_echoExpected = !success;
    m_echoThread = std::this_thread::get_id();
    m_deliver(success, text);
}

void JoinResultGate::libraryResult(bool success, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool echo = m_echoExpected && !success && m_echoThread == std::this_thread::get_id();
    m_echoExpected = false;
    if (echo) return;
    // The open attempt's result (its receipt, answered later, is dropped), or one of a re-join.
    m_openAttempt = 0;
    m_deliver(success, text);
}
