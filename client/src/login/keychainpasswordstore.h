#pragma once

#include "login/passwordstore.h"

namespace QKeychain {
class Job;
}

// The desktop's secret store (the Secret Service over D-Bus, through qtkeychain). Never falls back
// to a readable file: without a secret service nothing is remembered.
class KeychainPasswordStore : public PasswordStore {
public:
    // The service name the entries are filed under.
    static constexpr const char* kServiceName = "OrvaneClient";
    // A secret service that does not answer within this time counts as absent.
    static constexpr int kAnswerLimitMs = 10000;

    bool isAvailable() override;
    QString read(const QString& account) override;
    bool write(const QString& account, const QString& password) override;
    void remove(const QString& account) override;

private:
    // Runs the job to its end with a local event loop; false when it did not finish in time.
    static bool run(QKeychain::Job& job);
};
