/*
 * Implements a log entry as a value type whose fields live in a LogPrivate block owned through d.
 * Copies duplicate the block and moves hand it over, leaving the source with a null d. The
 * accessors therefore go through data() instead of using d directly.
 */
#include "Sdk/v3/entity/log.h"

namespace zuva {

class LogPrivate {
public:
    std::string log;
    int code = 0;
    int level = 0;
    int length = 0;
};

Log::Log() : d(new LogPrivate) {}
Log::Log(const std::string& log) : d(new LogPrivate) { d->log = log; }
// The braces fill LogPrivate in declaration order. The last three fields are ints, so reordering
// them in the class would mix up the values without an error.
Log::Log(const std::string& log, int code, int level, int length) : d(new LogPrivate{log, code, level, length}) {}
Log::Log(const Log& other) : d(new LogPrivate(other.data())) {}
Log::Log(Log&& other) noexcept : d(std::move(other.d)) {}
Log::~Log() = default;

Log& Log::operator=(const Log& other) {
    if (this != &other) d.reset(new LogPrivate(other.data()));
    return *this;
}

Log& Log::operator=(Log&& other) noexcept {
    if (this != &other) d = std::move(other.d);
    return *this;
}

const LogPrivate& Log::data() const {
    // Stands in for a moved-from entry, which reads as empty text and zeros.
    static const LogPrivate defaults;
    return d ? *d : defaults;
}

LogPrivate& Log::data() {
    if (!d) d.reset(new LogPrivate);
    return *d;
}

std::string Log::getLog() const { return data().log; }
void Log::setLog(const std::string& value) { data().log = value; }
int Log::getCode() const { return data().code; }
void Log::setCode(int value) { data().code = value; }
int Log::getLevel() const { return data().level; }
void Log::setLevel(int value) { data().level = value; }
int Log::getLength() const { return data().length; }
void Log::setLength(int value) { data().length = value; }

}  // namespace zuva
