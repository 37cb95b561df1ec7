#include "firmware/status_map.h"

#include <cstddef>

#include "engine/status.h"
#include "firmware/results.h"

namespace {

using namespace toka::fw::result;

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
    {3, OPS1(0x39), kAny, kAny, kPortSpeedRefused, nullptr},
    {3, ANY_OP, kAny, kAny, kFailed, nullptr},
    {4, ANY_OP, kAny, kAny, kReplyTooLong, nullptr},
    {5, ANY_OP, 0, kAny, kVirtualFunctionUnsupported, &toka::status::FwVfIoctlUnsupported},
    {5, ANY_OP, 96, kAny, kPrivilege, &toka::status::FwPrivilege},
    {5, ANY_OP, kAny, kAny, kUnnamed, nullptr},
    {20, OPS1(0x17), kAny, kAny, kFailed, &toka::status::FwTargetLimit},
    {20, ANY_OP, kAny, kAny, kFailed, nullptr},
    {30, OPS1(0xA9), kAny, kAny, kRebootNeeded, nullptr},
    {30, ANY_OP, kAny, kAny, kUnnamed, nullptr},
    // A delete or logout of something already gone counts as done. Keyed on the initiator subsystem: the
    // same opcodes in the network subsystem (discovery-parameter read, interface-id list) read records
    // the firmware did not fill.
    {31, OPS2(0x1C, 0x18), kAny, FW_SUB_ISCSI_INI, kDone, nullptr},
    {31, ANY_OP, kAny, kAny, kNoSuchObject, nullptr},
    {44, ANY_OP, kAny, kAny, kRebootNeeded, nullptr},
    {46, ANY_OP, 0, kAny, kFailed, &toka::status::FwTcpipNotConfigured},
    {46, ANY_OP, kAny, kAny, kUnnamed, nullptr},
    {49, ANY_OP, kAny, kAny, kFailed, &toka::status::FwLogoutIoPending},
    {66, OPS1(0x45), 103, kAny, kBeaconActive, nullptr},
    {66, OPS5(0x45, 0x46, 0x49, 0x0C, 0x08), kAny, kAny, kNotSupported, nullptr},
    {66, ANY_OP, kAny, kAny, kNotSupported, &toka::status::FwNotSupported},
};

// Additional status of firmware statuses 1 and 2.
constexpr Row kAdditionalRows[] = {
    {0, ANY_OP, kAny, kAny, kNoReason, nullptr},
    {16, ANY_OP, kAny, kAny, kFailed, &toka::status::FwActiveSessions},
    {17, ANY_OP, kAny, kAny, kFailed, &toka::status::FwSessionOpened},
    {18, ANY_OP, kAny, kAny, kSessionClosed, &toka::status::FwSessionClosed},
    {19, OPS1(0x1D), kAny, kAny, kHostUnreachable, nullptr},
    {19, ANY_OP, kAny, kAny, kHostUnreachable, &toka::status::FwHostUnreachable},
    {21, ANY_OP, kAny, kAny, kFailed, &toka::status::FwTcpConnect},
    {22, ANY_OP, kAny, kAny, kRouteTableFull, nullptr},
    {23, ANY_OP, kAny, kAny, kFailed, &toka::status::FwLinkDown},
    // A DHCP change the firmware applied with a warning. Keyed on the network subsystem, where the DHCP
    // commands live; elsewhere the status is a failure like any unnamed one.
    {24, ANY_OP, kAny, FW_SUB_ISCSI_NET, kDone, &toka::status::FwDhcpWarning},
    {30, ANY_OP, kAny, kAny, kCommandUnsupported, nullptr},
    {43, ANY_OP, kAny, kAny, kFailed, &toka::status::FwInitiatorError},
    {44, OPS2(0x17, 0x1B), kAny, kAny, kAuthenticationFailed, nullptr},
    {44, ANY_OP, kAny, kAny, kFailed, &toka::status::FwAuthentication},
    {45, ANY_OP, kAny, kAny, kFailed, &toka::status::FwAuthorization},
    {46, ANY_OP, kAny, kAny, kNoSuchTarget, &toka::status::FwNoSuchTarget},
    {56, ANY_OP, kAny, kAny, kFailed, &toka::status::FwLoginService},
    {58, ANY_OP, kAny, kAny, kFailed, &toka::status::FwSameChapSecret},
    {59, ANY_OP, kAny, kAny, kFailed, &toka::status::FwSecretLength},
    {75, OPS1(0x39), kAny, kAny, kPortSpeedRefused, nullptr},
    {75, OPS1(0x01), kAny, kAny, kCommandUnsupported, nullptr},
    {75, ANY_OP, kAny, kAny, kQueryUnsupported, nullptr},
    {77, ANY_OP, kAny, kAny, kFailed, &toka::status::FwFlashCrc},
    {79, ANY_OP, kAny, kAny, kPersonalityUnsupported, nullptr},
    {81, ANY_OP, kAny, kAny, kPersonalityUnsupported, nullptr},
    {83, ANY_OP, kAny, kAny, kLoopbackTypeUnsupported, &toka::status::FwLoopbackType},
    {84, ANY_OP, kAny, kAny, kLoopbackActive, &toka::status::FwLoopbackActive},
    {85, ANY_OP, kAny, kAny, kLoopbackModeNotSet, nullptr},
    {99, ANY_OP, kAny, kAny, kLoopbackNoModule, nullptr},
    {100, ANY_OP, kAny, kAny, kLoginCrcMismatch, nullptr},
    {104, ANY_OP, kAny, kAny, kSriovWithKvx, nullptr},
    {105, OPS1(0x01), kAny, kAny, kCommandUnsupported, nullptr},
    {105, ANY_OP, kAny, kAny, kUnnamed, nullptr},
    {162, ANY_OP, kAny, kAny, kAdditionalStatus162, nullptr},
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
    if (status == 0) return {kDone, nullptr};
    if (status > 66) return {kFailed, nullptr};
    const Row *row;
    if (status == 1 || status == 2) {
        if (additional > 162) return {kUnnamed, nullptr};
        row = find_row(kAdditionalRows, static_cast<int>(additional), opcode, kAny, subsystem);
        if (row == nullptr) return {kUnnamed, nullptr};
    } else {
        row =
            find_row(kStatusRows, static_cast<int>(status), opcode, static_cast<int>(additional), subsystem);
        if (row == nullptr) return {kFailed, nullptr};
    }
    return {row->result, row->message};
}

// Rows whose order matters.
static_assert(lookup(66, 103, 0x45, 1).result == kBeaconActive &&
              lookup(66, 0, 0x45, 1).result == kNotSupported);
static_assert(lookup(66, 0, 0x45, 1).message == nullptr &&
              lookup(66, 0, 0x47, 1).message->code == kNotSupported);
static_assert(lookup(31, 0, 0x1C, 6).result == kDone && lookup(31, 0, 0x1C, 2).result == kNoSuchObject);
static_assert(lookup(1, 24, 0x11, 2).result == kDone && lookup(1, 24, 0x11, 1).result == kUnnamed);
static_assert(lookup(2, 163, 0, 1).result == kUnnamed && lookup(67, 0, 0, 1).result == kFailed);

}  // namespace

extern "C" uint32_t TokaStatusFromIOCTLResponse(uint32_t status, uint32_t additional_status, uint8_t opcode,
                                                uint8_t subsystem) {
    Outcome outcome = lookup(status, additional_status, opcode, subsystem);
    if (outcome.message != nullptr) toka_set_status(*outcome.message);
    return outcome.result;
}
