#pragma once

// Marks what libZvMediaSdk exports; everything else is hidden. Exported are exactly the facades
// (ZvSignalSdk, ZvMediaSdk), the listener interfaces, the public records, the event log ZuvaLog and
// the secret redaction the client's log shares: the rest of the library is reached only from inside it.
#define ZV_EXPORT __attribute__((visibility("default")))
