/*
 * Declares a log entry that keeps its fields behind a pointer, so they can change without altering
 * the layout callers compile against.
 */
#pragma once

#include <memory>
#include <string>

#include "Sdk/zvexport.h"

namespace zuva {

class LogPrivate;

// One log line of the SDK as handed to log listeners.
class ZV_EXPORT Log {
public:
    Log();
    // Not explicit, so a std::string converts to a Log with zero code, level and length.
    Log(const std::string& log);
    Log(const std::string& log, int code, int level, int length);
    Log(const Log& other);
    Log(Log&& other) noexcept;
    Log& operator=(const Log& other);
    Log& operator=(Log&& other) noexcept;
    ~Log();

    std::string getLog() const;
    void setLog(const std::string& value);
    int getCode() const;
    void setCode(int value);
    int getLevel() const;
    void setLevel(int value);
    // Kept as given: setLog does not update it from the text.
    int getLength() const;
    void setLength(int value);

private:
    const LogPrivate& data() const;
    LogPrivate& data();

    std::unique_ptr<LogPrivate> d;
};

}  // namespace zuva
