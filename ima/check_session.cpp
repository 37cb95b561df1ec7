/*
 * Tells whether one of the given sessions has a live connection to an address and port, both
 * compared as text. Sessions are tried in order, and the first live match returns 1.
 */
#include <cstring>

#include "ima/frame.h"
#include "ima/sessions.h"

extern "C" {

IMA_API uint32_t check_session(const uint32_t sessions[], uint32_t count, const char *address,
                               const char *port) {
    if (count < 1 || sessions == nullptr || address == nullptr || port == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        char state[TOKA_VALUE_LEN] = {}, destination[TOKA_VALUE_LEN] = {},
             destination_port[TOKA_VALUE_LEN] = {}, connection[TOKA_VALUE_LEN] = {};
        uint32_t group = 0;
        // A failed read ends the whole search with 0, even if a later session would match.
        if (GetTokaPropertyVal(sessions[i], "SessionStatus", state) != 0 ||
            ima::find_group(sessions[i], "Connection0", &group) != 0 ||
            GetTokaPropertyVal(group, "DestinationIPAddress", destination) != 0 ||
            GetTokaPropertyVal(group, "DestinationPortNumber", destination_port) != 0 ||
            GetTokaPropertyVal(group, "Status", connection) != 0)
            return 0;
        if (std::strcmp(destination, address) != 0 || std::strcmp(destination_port, port) != 0) continue;
        // With a closed connection only the state "Login failed" still counts as live; otherwise
        // any state but "Closed" does.
        const bool live = std::strcmp(connection, "Connection closed") == 0
                              ? std::strcmp(state, "Login failed") == 0
                              : std::strcmp(state, "Closed") != 0;
        if (live) return 1;
    }
    return 0;
}

}  // extern "C"
