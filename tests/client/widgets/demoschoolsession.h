#pragma once

// Starts the local web services and signs a demo account on for the process-wide web API client, for
// the dialogs that talk to the school through it.

#include <QString>

#include "common/moption.h"
#include "common/serverconfig.h"
#include "localwebserver.h"
#include "wapper/apiwrapper.h"
#include "webtestlogin.h"

// An empty text on success, else what went wrong.
inline QString startAndSignOn(LocalWebServer& server, const QString& account, const QString& password) {
    if (!startWebServicesForProgram(server)) return QStringLiteral("the local web services did not start");
    MOption::instance()->setOption(server.selectUrl(), ServerConfig::kSignalSelectUrl, ServerConfig::kGroup);
    if (!signOnAndLogIn(*ApiWrapper::instance(), account, password))
        return QString("%1 could not sign on").arg(account);
    return QString();
}
