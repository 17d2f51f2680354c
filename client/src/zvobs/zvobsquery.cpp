/*
 * Answers by looking up one source id in the engine.
 */
#include "zvobs/zvobsquery.h"

#include "capture/zuvashowmodule.h"

bool isVlc() { return obs_source_is_exist("vlc_source"); }
