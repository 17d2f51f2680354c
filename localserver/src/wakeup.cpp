#include "wakeup.h"

namespace orvane {
namespace localserver {

uint64_t nextLinkId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

}  // namespace localserver
}  // namespace orvane
