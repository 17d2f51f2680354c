#pragma once

#include <QString>
#include <QStringList>

// What the signalling bridge and its operations take from the configuration: the server-select
// address, the organisation key (a secret: never logged) and the hosts a peer's file address may
// point at.
struct SignalSettings {
    QString selectUrl;
    QString organizationKey;
    QStringList uploadHosts;

    static SignalSettings current();
    // Test-only: replaces the configured values for the rest of the process.
    static void setForTests(const SignalSettings& settings);
};
