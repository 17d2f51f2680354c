#include "zvobs/zvobsquery.h"

#include "zvobs/captureenginestandin.h"

bool isVlc() { return obs_source_is_exist("vlc_source"); }
