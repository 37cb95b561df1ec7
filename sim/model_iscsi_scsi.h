// The simulated storage behind the initiator's sessions: what each target answers the SCSI commands the
// firmware passes through, and the writes it received.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace toka::sim {

// One logical unit: its 8-byte REPORT LUNS entry, capacity and identity.
struct LogicalUnit {
    std::array<uint8_t, 8> entry{};
    uint64_t last_block = 0x001FFFFF;  // READ CAPACITY(10) answers 0xFFFFFFFF above 0xFFFFFFFE
    uint32_t block_length = 512;
    uint8_t device_type = 0;  // peripheral device type, INQUIRY byte 0
    std::string vendor = "TRIVANTA";
    std::string model = "VIRTUAL-DISK";
    std::string serial = "SN0001";
    bool operator==(const LogicalUnit &) const = default;
};

// A write the target received: the LUN address it came to, its block address and transfer length, and
// the data that came with it.
struct ScsiWrite {
    std::array<uint8_t, 8> lun{};
    uint32_t block = 0;
    uint16_t blocks = 0;
    size_t bytes = 0;
    bool all_zero = true;
    bool operator==(const ScsiWrite &) const = default;
};

struct ScsiTarget {
    std::vector<LogicalUnit> units;
    // A LUN LIST LENGTH that claims more (or fewer) entries than the target holds.
    std::optional<uint32_t> claimed_list_length;
    std::vector<ScsiWrite> writes;
    // The next commands answered with CHECK CONDITION, and the next REPORT LUNS the firmware fails.
    int check_conditions = 0;
    int failing_reports = 0;
    bool operator==(const ScsiTarget &) const = default;
};

// The storage of one function's initiator: a target by session handle (the 16 low bits the pass-through
// request carries), else by the target name of the session; a session of neither reports no LUNs.
struct ScsiStorage {
    std::map<uint16_t, ScsiTarget> by_session;
    std::map<std::string, ScsiTarget> by_name;
    bool operator==(const ScsiStorage &) const = default;
};

// A LUN entry whose first two bytes address the unit in the flat space: 00 nn 00 00 00 00 00 00.
inline std::array<uint8_t, 8> lun_entry(uint16_t number) {
    return {static_cast<uint8_t>(number >> 8), static_cast<uint8_t>(number), 0, 0, 0, 0, 0, 0};
}

}  // namespace toka::sim
