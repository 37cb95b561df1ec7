#include "firmware/status_map.h"

#include <cstddef>

#include "engine/status.h"

namespace {

constexpr int kAny = -1;

// One mapping row. A row matches when the key (the firmware status, or for statuses 1 and 2 the
// additional status) equals `key`, and each condition that is not kAny holds. The first matching row of
// a table wins, so conditional rows stand before the row for "any other".
struct Row {
    int key;
    int opcodes[5];  // kAny in the first slot: any opcode; otherwise the listed opcodes (kAny ends)
    int additional;  // first table only: a required additional status
    int subsystem;   // a required firmware subsystem
    uint32_t result;
    uint32_t text_code;  // 0: no message
    const char *text;
};

#define ANY_OP \
    { kAny, kAny, kAny, kAny, kAny }
#define OPS1(a) \
    { a, kAny, kAny, kAny, kAny }
#define OPS2(a, b) \
    { a, b, kAny, kAny, kAny }
#define OPS5(a, b, c, d, e) \
    { a, b, c, d, e }

// Firmware status. Statuses 1 and 2 go on to the additional-status table.
constexpr Row kStatusRows[] = {
    {3, OPS1(0x39), kAny, kAny, 229, 0, nullptr},
    {3, ANY_OP, kAny, kAny, 1, 0, nullptr},
    {4, ANY_OP, kAny, kAny, 31, 0, nullptr},
    {5, ANY_OP, 0, kAny, 196, 196, "IOCTL is not supported for the VF at all."},
    {5, ANY_OP, 96, kAny, 195, 195, "IOCTL is not supported with the current privilege level."},
    {5, ANY_OP, kAny, kAny, 5, 0, nullptr},
    {20, OPS1(0x17), kAny, kAny, 1, 175, "The Target count exceeded the configured maximum limit."},
    {20, ANY_OP, kAny, kAny, 1, 0, nullptr},
    {30, OPS1(0xA9), kAny, kAny, 55, 0, nullptr},
    {30, ANY_OP, kAny, kAny, 5, 0, nullptr},
    // A delete or logout of something already gone counts as done. Keyed on the initiator subsystem: the
    // same opcodes in the network subsystem (discovery-parameter read, interface-id list) read records
    // the firmware did not fill.
    {31, OPS2(0x1C, 0x18), kAny, FW_SUB_ISCSI_INI, 0, 0, nullptr},
    {31, ANY_OP, kAny, kAny, 28, 0, nullptr},
    {44, ANY_OP, kAny, kAny, 55, 0, nullptr},
    {46, ANY_OP, 0, kAny, 1, 45,
     "The Quilmar iSCSI initiator TCP/IP settings are not configured. Please configure the TCP/IP settings before issuing this command."},
    {46, ANY_OP, kAny, kAny, 5, 0, nullptr},
    {49, ANY_OP, kAny, kAny, 1, 117,
     "The target logout request did not complete because IOs were pending. Please quiesce IO to the device and re-attempt the logout."},
    {66, OPS1(0x45), 103, kAny, 236, 0, nullptr},
    {66, OPS5(0x45, 0x46, 0x49, 0x0C, 0x08), kAny, kAny, 149, 0, nullptr},
    {66, ANY_OP, kAny, kAny, 149, 149, "This Operation is not supported."},
};

// Additional status of firmware statuses 1 and 2.
constexpr Row kAdditionalRows[] = {
    {0, ANY_OP, kAny, kAny, 116, 0, nullptr},
    {16, ANY_OP, kAny, kAny, 1, 41,
     "Active session(s) present. Please log out of all sessions before clearing configuration. For systems booting from an iSCSI target, configuration can only be cleared using the Bootvane Utility."},
    {17, ANY_OP, kAny, kAny, 1, 27, "Session already opened."},
    {18, ANY_OP, kAny, kAny, 35, 35,
     "Failed to get session related info, because session is in closed state."},
    {19, OPS1(0x1D), kAny, kAny, 32, 0, nullptr},
    {19, ANY_OP, kAny, kAny, 32, 32,
     "Destination host not reachable. Please check cable and network connections and make sure IP address is valid. For more information, see Troubleshooting section in Quilmar documentation."},
    {21, ANY_OP, kAny, kAny, 1, 23,
     "TCP Connect Failure. Please make sure that the target is enabled and operational."},
    {22, ANY_OP, kAny, kAny, 245, 0, nullptr},
    {23, ANY_OP, kAny, kAny, 1, 52, "The Link Status is Down. Please check the cable."},
    // A DHCP change the firmware applied with a warning. Keyed on the network subsystem, where the DHCP
    // commands live; elsewhere the status is a failure like any unnamed one.
    {24, ANY_OP, kAny, FW_SUB_ISCSI_NET, 0, 33,
     "An error occurred changing the DHCP setting. Please check the configuration on the network and the DHCP server."},
    {30, ANY_OP, kAny, kAny, 213, 0, nullptr},
    {43, ANY_OP, kAny, kAny, 1, 24,
     "Initiator error. Please make sure your initiator is configured and enabled at the target."},
    {44, OPS2(0x17, 0x1B), kAny, kAny, 25, 0, nullptr},
    {44, ANY_OP, kAny, kAny, 1, 25,
     "Authentication failure. Please make sure your initiator is properly enabled for authentication at the target."},
    {45, ANY_OP, kAny, kAny, 1, 26,
     "Authorization failure. Please make sure you are using the correct CHAP username and secret."},
    {46, ANY_OP, kAny, kAny, 144, 144, "The requested target does not exist at this address."},
    {56, ANY_OP, kAny, kAny, 1, 164,
     "Login Service not available. Please make sure that the target is operational."},
    {58, ANY_OP, kAny, kAny, 1, 38,
     "Initiator CHAP secret is same as target CHAP secret. Please set a different initiator CHAP secret from the target CHAP secret."},
    {59, ANY_OP, kAny, kAny, 1, 37,
     "Invalid Secret Length. Please make sure that the secret is over 12 characters and less than 16 characters in length."},
    {75, OPS1(0x39), kAny, kAny, 229, 0, nullptr},
    {75, OPS1(0x01), kAny, kAny, 213, 0, nullptr},
    {75, ANY_OP, kAny, kAny, 327, 0, nullptr},
    {77, ANY_OP, kAny, kAny, 1, 136, "Unable to flash the firmware image as there is a CRC mismatch."},
    {79, ANY_OP, kAny, kAny, 151, 0, nullptr},
    {81, ANY_OP, kAny, kAny, 151, 0, nullptr},
    {83, ANY_OP, kAny, kAny, 153, 153, "This LoopBack type is not supported on this Quilmar controller."},
    {84, ANY_OP, kAny, kAny, 154, 154,
     "The given port is already in loopback state, only after exiting this loopback mode, a new loopback type can be applied."},
    {85, ANY_OP, kAny, kAny, 155, 0, nullptr},
    {99, ANY_OP, kAny, kAny, 198, 0, nullptr},
    {100, ANY_OP, kAny, kAny, 243, 0, nullptr},
    {104, ANY_OP, kAny, kAny, 253, 0, nullptr},
    {105, OPS1(0x01), kAny, kAny, 213, 0, nullptr},
    {105, ANY_OP, kAny, kAny, 5, 0, nullptr},
    {162, ANY_OP, kAny, kAny, 262, 0, nullptr},
};

#undef ANY_OP
#undef OPS1
#undef OPS2
#undef OPS5

constexpr bool opcode_matches(const Row &row, int opcode) {
    if (row.opcodes[0] == kAny) return true;
    for (int op : row.opcodes)
        if (op == opcode) return true;
    return false;
}

constexpr bool row_matches(const Row &row, int key, int opcode, int additional, int subsystem) {
    return row.key == key && opcode_matches(row, opcode) &&
           (row.additional == kAny || row.additional == additional) &&
           (row.subsystem == kAny || row.subsystem == subsystem);
}

template <size_t N>
constexpr const Row *find_row(const Row (&rows)[N], int key, int opcode, int additional, int subsystem) {
    for (const Row &row : rows)
        if (row_matches(row, key, opcode, additional, subsystem)) return &row;
    return nullptr;
}

struct Outcome {
    uint32_t result;
    uint32_t text_code;
    const char *text;
};

constexpr Outcome lookup(uint32_t status, uint32_t additional, int opcode, int subsystem) {
    if (status == 0) return {0, 0, nullptr};
    if (status > 66) return {1, 0, nullptr};
    const Row *row;
    if (status == 1 || status == 2) {
        if (additional > 162) return {5, 0, nullptr};
        row = find_row(kAdditionalRows, static_cast<int>(additional), opcode, kAny, subsystem);
        if (row == nullptr) return {5, 0, nullptr};
    } else {
        row =
            find_row(kStatusRows, static_cast<int>(status), opcode, static_cast<int>(additional), subsystem);
        if (row == nullptr) return {1, 0, nullptr};
    }
    return {row->result, row->text_code, row->text};
}

// Rows whose order matters.
static_assert(lookup(66, 103, 0x45, 1).result == 236 && lookup(66, 0, 0x45, 1).result == 149);
static_assert(lookup(66, 0, 0x45, 1).text_code == 0 && lookup(66, 0, 0x47, 1).text_code == 149);
static_assert(lookup(31, 0, 0x1C, 6).result == 0 && lookup(31, 0, 0x1C, 2).result == 28);
static_assert(lookup(1, 24, 0x11, 2).result == 0 && lookup(1, 24, 0x11, 1).result == 5);
static_assert(lookup(2, 163, 0, 1).result == 5 && lookup(67, 0, 0, 1).result == 1);

}  // namespace

extern "C" uint32_t TokaStatusFromIOCTLResponse(uint32_t status, uint32_t additional_status, uint8_t opcode,
                                                uint8_t subsystem) {
    Outcome outcome = lookup(status, additional_status, opcode, subsystem);
    if (outcome.text_code != 0) toka_set_last_status(outcome.text_code, outcome.text);
    return outcome.result;
}
