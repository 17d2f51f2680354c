#pragma once

#include <string>

#include "Sdk/v3/manager/receiptlistener.h"

namespace zuva {

// The receipt a log-in hands the connect manager: passes the outcome on to the caller's receipt
// (which may be null) and then frees itself, since the connect manager reports through it once.
class LoginRoom : public ReceiptListener {
public:
    // Only on the heap: it deletes itself after reporting.
    static LoginRoom* create(ReceiptListener* caller) { return new LoginRoom(caller); }

    void onSuccess() override;
    void onError() override;
    void onError(const std::string& error) override;

private:
    explicit LoginRoom(ReceiptListener* caller) : caller(caller) {}
    ~LoginRoom() override = default;

    ReceiptListener* const caller;  // not owned
};

}  // namespace zuva
