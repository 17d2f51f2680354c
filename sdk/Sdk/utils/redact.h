#pragma once

// The redaction lies below the library, where the recorder program and the local server reach it too.
#include "redact/redact.h"
