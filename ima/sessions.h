// What the rediscovery and the session entry points share: whether a live session goes to a portal,
// and the logins a target needs.
#pragma once

#include <cstdint>

#include "toka/ima.h"

extern "C" {
// 1 when one of the sessions is live and goes to the address and port (texts compared exactly), else 0.
// A session whose login failed counts as live, so it gets no new login attempt.
IMA_API uint32_t check_session(const uint32_t sessions[], uint32_t count, const char *address,
                               const char *port);
}
