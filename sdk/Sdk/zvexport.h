#pragma once

// Marks what libZvMediaSdk exports; everything else is hidden.
#define ZV_EXPORT __attribute__((visibility("default")))
