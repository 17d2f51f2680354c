#pragma once

#include <string>

namespace zuva {

// Reads the server's verdict out of a reply body.
class ResponseUtils {
public:
    // The reply is not JSON, not a JSON object, or its "errorcode" is not a whole number.
    static constexpr int kNotJson = -100;

    // 0 when the reply object has no (or a null) "errorcode", that code otherwise, kNotJson when
    // the reply cannot be read as a JSON object. `strict` parses with the reader's strict mode.
    static int getCode(const std::string& reply, bool strict = false);
};

}  // namespace zuva
