/*
 * Hands out one shared object, built on the first call.
 */
#include "common/jtccontext.h"

JtcContext* JtcContext::instance() {
    static JtcContext context;
    return &context;
}
