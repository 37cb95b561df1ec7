// What the rediscovery and the session entry points share: whether a live session goes to a portal,
// and the logins a target needs.
#pragma once

#include <cstdint>

#include "toka/ima.h"
#include "toka/ima_frame.h"
