/*
 * Relays one log-in outcome to an optional caller, then deletes itself, so no second call may
 * follow.
 */
#include "Sdk/loginroom.h"

namespace zuva {

void LoginRoom::onSuccess() {
    if (caller) caller->onSuccess();
    delete this;
}

void LoginRoom::onError() {
    if (caller) caller->onError();
    delete this;
}

void LoginRoom::onError(const std::string& error) {
    if (caller) caller->onError(error);
    delete this;
}

}  // namespace zuva
