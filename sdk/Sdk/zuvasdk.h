#pragma once

#include <string>

#include "Sdk/v3/manager/zuvasdkversion.h"

namespace zuva {

// The signalling side's diagnostic log line and its start-up.
class ZuvaSDK {
public:
    // Stores the organisation key and the version. With version type 2 the signalling SDK's owner
    // also makes the room managers, in the order connect, user, chat, remote call, package, stream,
    // room state (each may reach the ones before it through ZuvaSDKManager), and the log listener
    // list. They live until shutdown(); a later call only updates the key and the version.
    static void init(const std::string& organizationKey, const ZuvaSDKVersion& version);
    // Stops the connect manager, then destroys the managers in reverse order of creation (each
    // joins its threads); no managers are made after it. Log listeners hear nothing more. False
    // when there were no managers.
    static bool shutdown();
    // From now on log lines go to standard error only (the shut-down: the application's objects
    // behind the log listeners may be gone).
    static void muteLogListeners();
    // A complete server-select URL that replaces the built-in one; empty: the built-in one.
    static void setCustomServer(const std::string& url);

    // Writes "file:<file> line:<line> function:<function> msg:<msg>\n" to standard error and
    // hands the same text to every registered log listener.
    static void info(const char* file, int line, const char* function, const std::string& msg);
    // Writes msg to standard error and hands it to every registered log listener.
    static void errorLog(const std::string& msg);
};

}  // namespace zuva

// Log line with the caller's own source position.
#define ZV_INFO(msg) ::zuva::ZuvaSDK::info(__FILE__, __LINE__, __FUNCTION__, (msg))
