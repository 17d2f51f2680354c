#include "wapper/signalsettings.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex settingsMutex;
bool overridden = false;
SignalSettings testSettings;

SignalSettings configured() {
    return {QStringLiteral("https://signal.orvane.com/server/select.do"),
            QStringLiteral("6f7276616e65636c69656e746b657931"),
            {QStringLiteral("upload.orvane.com")}};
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
