#pragma once

#include <functional>

#include "login/passwordstore.h"

namespace QKeychain {
class Job;
}

// The desktop's secret store (the Secret Service over D-Bus, through qtkeychain). Never falls back
// to a readable file: without a secret service nothing is remembered. Each call starts a job and
// returns; the job answers later on the calling thread.
class KeychainPasswordStore : public PasswordStore {
public:
    // The service name the entries are filed under.
    static constexpr const char* kServiceName = "OrvaneClient";
    // A secret service that does not answer within this time counts as absent.
    static constexpr int kAnswerLimitMs = 10000;

    void read(const QString& account, ReadDone done) override;
    void write(const QString& account, const QString& password, WriteDone done = WriteDone()) override;
    void remove(const QString& account) override;

private:
    // Starts `job` (which deletes itself once finished) and calls `finished` once: with the job when
    // it finished, with nullptr when it did not answer within kAnswerLimitMs.
    static void start(QKeychain::Job* job, std::function<void(QKeychain::Job*)> finished);
};
