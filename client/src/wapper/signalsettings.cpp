/*
 * Hands out a copy of the settings, read through a new ServerConfig on each call until setForTests
 * has stored replacements. One mutex covers the flag and the replacements, so a reader never sees
 * them half changed.
 */
#include "wapper/signalsettings.h"

#include <QMutex>
#include <QMutexLocker>

#include "common/serverconfig.h"

namespace {

QMutex settingsMutex;
bool overridden = false;
SignalSettings testSettings;

SignalSettings configured() {
    const ServerConfig config;
    return {config.signalSelectUrl(), config.organizationKey(), config.uploadHosts()};
}

}  // namespace

SignalSettings SignalSettings::current() {
    QMutexLocker lock(&settingsMutex);
    return overridden ? testSettings : configured();
}

void SignalSettings::setForTests(const SignalSettings& settings) {
    QMutexLocker lock(&settingsMutex);
    overridden = true;
    testSettings = settings;
}
