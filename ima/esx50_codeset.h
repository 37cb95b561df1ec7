// UTF-8 and UTF-32 conversions of the plug-in, without the system library's locale, and the
// fixed-buffer wrappers the entry points call. A text that does not fit is refused, never cut.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "toka/ima.h"
#include "toka/ima_frame.h"
