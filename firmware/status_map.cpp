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
    const toka::status::Entry *message;  // NULL: none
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
    {3, OPS1(0x39), kAny, kAny, 229, nullptr},
    {3, ANY_OP, kAny, kAny, 1, nullptr},
    {4, ANY_OP, kAny, kAny, 31, nullptr},
    {5, ANY_OP, 0, kAny, 196, &toka::status::FwVfIoctlUnsupported},
    {5, ANY_OP, 96, kAny, 195, &toka::status::FwPrivilege},
    {5, ANY_OP, kAny, kAny, 5, nullptr},
    {20, OPS1(0x17), kAny, kAny, 1, &toka::status::FwTargetLimit},
    {20, ANY_OP, kAny, kAny, 1, nullptr},
    {30, OPS1(0xA9), kAny, kAny, 55, nullptr},
    {30, ANY_OP, kAny, kAny, 5, nullptr},
    // A delete or logout of something already gone counts as done. Keyed on the initiator subsystem: the
    // same opcodes in the network subsystem (discovery-parameter read, interface-id list) read records
    // the firmware did not fill.
    {31, OPS2(0x1C, 0x18), kAny, FW_SUB_ISCSI_INI, 0, nullptr},
    {31, ANY_OP, kAny, kAny, 28, nullptr},
    {44, ANY_OP, kAny, kAny, 55, nullptr},
    {46, ANY_OP, 0, kAny, 1, &toka::status::FwTcpipNotConfigured},
    {46, ANY_OP, kAny, kAny, 5, nullptr},
    {49, ANY_OP, kAny, kAny, 1, &toka::status::FwLogoutIoPending},
    {66, OPS1(0x45), 103, kAny, 236, nullptr},
    {66, OPS5(0x45, 0x46, 0x49, 0x0C, 0x08), kAny, kAny, 149, nullptr},
    {66, ANY_OP, kAny, kAny, 149, &toka::status::FwNotSupported},
};

// Additional status of firmware statuses 1 and 2.
constexpr Row kAdditionalRows[] = {
    {0, ANY_OP, kAny, kAny, 116, nullptr},
    {16, ANY_OP, kAny, kAny, 1, &toka::status::FwActiveSessions},
    {17, ANY_OP, kAny, kAny, 1, &toka::status::FwSessionOpened},
    {18, ANY_OP, kAny, kAny, 35, &toka::status::FwSessionClosed},
    {19, OPS1(0x1D), kAny, kAny, 32, nullptr},
    {19, ANY_OP, kAny, kAny, 32, &toka::status::FwHostUnreachable},
    {21, ANY_OP, kAny, kAny, 1, &toka::status::FwTcpConnect},
    {22, ANY_OP, kAny, kAny, 245, nullptr},
    {23, ANY_OP, kAny, kAny, 1, &toka::status::FwLinkDown},
    // A DHCP change the firmware applied with a warning. Keyed on the network subsystem, where the DHCP
    // commands live; elsewhere the status is a failure like any unnamed one.
    {24, ANY_OP, kAny, FW_SUB_ISCSI_NET, 0, &toka::status::FwDhcpWarning},
    {30, ANY_OP, kAny, kAny, 213, nullptr},
    {43, ANY_OP, kAny, kAny, 1, &toka::status::FwInitiatorError},
    {44, OPS2(0x17, 0x1B), kAny, kAny, 25, nullptr},
    {44, ANY_OP, kAny, kAny, 1, &toka::status::FwAuthentication},
    {45, ANY_OP, kAny, kAny, 1, &toka::status::FwAuthorization},
    {46, ANY_OP, kAny, kAny, 144, &toka::status::FwNoSuchTarget},
    {56, ANY_OP, kAny, kAny, 1, &toka::status::FwLoginService},
    {58, ANY_OP, kAny, kAny, 1, &toka::status::FwSameChapSecret},
    {59, ANY_OP, kAny, kAny, 1, &toka::status::FwSecretLength},
    {75, OPS1(0x39), kAny, kAny, 229, nullptr},
    {75, OPS1(0x01), kAny, kAny, 213, nullptr},
    {75, ANY_OP, kAny, kAny, 327, nullptr},
    {77, ANY_OP, kAny, kAny, 1, &toka::status::FwFlashCrc},
    {79, ANY_OP, kAny, kAny, 151, nullptr},
    {81, ANY_OP, kAny, kAny, 151, nullptr},
    {83, ANY_OP, kAny, kAny, 153, &toka::status::FwLoopbackType},
    {84, ANY_OP, kAny, kAny, 154, &toka::status::FwLoopbackActive},
    {85, ANY_OP, kAny, kAny, 155, nullptr},
    {99, ANY_OP, kAny, kAny, 198, nullptr},
    {100, ANY_OP, kAny, kAny, 243, nullptr},
    {104, ANY_OP, kAny, kAny, 253, nullptr},
    {105, OPS1(0x01), kAny, kAny, 213, nullptr},
    {105, ANY_OP, kAny, kAny, 5, nullptr},
    {162, ANY_OP, kAny, kAny, 262, nullptr},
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
    const toka::status::Entry *message;
};

constexpr Outcome lookup(uint32_t status, uint32_t additional, int opcode, int subsystem) {
    if (status == 0) return {0, nullptr};
    if (status > 66) return {1, nullptr};
    const Row *row;
    if (status == 1 || status == 2) {
        if (additional > 162) return {5, nullptr};
        row = find_row(kAdditionalRows, static_cast<int>(additional), opcode, kAny, subsystem);
        if (row == nullptr) return {5, nullptr};
    } else {
        row =
            find_row(kStatusRows, static_cast<int>(status), opcode, static_cast<int>(additional), subsystem);
        if (row == nullptr) return {1, nullptr};
    }
    return {row->result, row->message};
}

// Rows whose order matters.
static_assert(lookup(66, 103, 0x45, 1).result == 236 && lookup(66, 0, 0x45, 1).result == 149);
static_assert(lookup(66, 0, 0x45, 1).message == nullptr && lookup(66, 0, 0x47, 1).message->code == 149);
static_assert(lookup(31, 0, 0x1C, 6).result == 0 && lookup(31, 0, 0x1C, 2).result == 28);
static_assert(lookup(1, 24, 0x11, 2).result == 0 && lookup(1, 24, 0x11, 1).result == 5);
static_assert(lookup(2, 163, 0, 1).result == 5 && lookup(67, 0, 0, 1).result == 1);

}  // namespace

extern "C" uint32_t TokaStatusFromIOCTLResponse(uint32_t status, uint32_t additional_status, uint8_t opcode,
                                                uint8_t subsystem) {
    Outcome outcome = lookup(status, additional_status, opcode, subsystem);
    if (outcome.message != nullptr) toka_set_status(*outcome.message);
    return outcome.result;
}
