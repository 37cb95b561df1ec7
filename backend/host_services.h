// Host services the back end and the handlers share: the configuration directory at start-up, the
// host's identity, release and local time, a per-adapter stopwatch, one-shot compression, and the flags that
// say which kind of driver runs the functions.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

// One time-of-day stamp as the 32-bit record keeps it.
struct toka_time_stamp {
    uint32_t seconds;
    uint32_t microseconds;
};

extern "C" {

// Non-zero: a software iSCSI stack runs the iSCSI functions, and the iSCSI handlers call the open-iSCSI
// hooks instead of firmware commands. Set only by clients.
TOKA_EXPORT extern uint8_t OPEN_ISCSI_DRIVER_LOADED;
// Non-zero: the iSCSI driver is the platform's own; the client re-sync then leaves the targets alone.
TOKA_EXPORT extern uint8_t TOKA_ISCSI_INBOX_DRIVER_LOADED;
// Set by the NIC driver check for clients.
TOKA_EXPORT extern uint8_t TOKA_NIC_INBOX_DRIVER_LOADED;

// 32 stamps (256 bytes), cleared at every back-end start. The stopwatch of adapter instance n uses stamp
// 2n; the port counter cache keeps the refresh time of port p of adapter n in stamp 2n + p.
extern toka_time_stamp toka_glob_timer[32];

// Prepares the configuration directory (and "/scratch/" on classic ESX), fixes the persisted files'
// modes and clears the stopwatch; the ESX generation code (2 ESXi, 3 classic ESX).
TOKA_EXPORT uint32_t TOKA_config_dir_permssions(void);
// Creates the tools' log directory when missing and fixes the modes; always 0.
TOKA_EXPORT uint32_t TOKA_config_log_dir_permissions(void);
// The host name into a 256-byte buffer; always 0.
TOKA_EXPORT uint32_t TOKA_get_system_name(char *name);
// 2 for ESXi, 3 for classic ESX.
TOKA_EXPORT uint32_t TOKA_get_esx_version(void);
// The release from the first release file that opens: 0, or 1 (outputs untouched) when none opens.
TOKA_EXPORT uint32_t TOKA_get_os_info(uint32_t *major, uint32_t *minor, char *name);
// Local time and the UTC bias in minutes (local time minus UTC). `spare` is never written.
TOKA_EXPORT uint32_t TOKA_get_system_time(uint16_t *month, uint16_t *year, uint16_t *hour, uint16_t *day,
                                          uint16_t *second, uint16_t *minute, uint16_t *spare,
                                          uint16_t *utc_bias);
// The stopwatch of an adapter group: 0, or 1 for a null node or one that is not an adapter instance.
TOKA_EXPORT uint32_t TOKA_start_clock(toka_node *adapter);
TOKA_EXPORT uint32_t TOKA_stop_clock(toka_node *adapter, uint32_t *milliseconds);
// The worst-case compressed length of n bytes; saturates instead of wrapping.
TOKA_EXPORT uint32_t GetMaxCompressedLen(uint32_t n);
// One-shot zlib-format compression and decompression: the output length, or 0xFFFFFFFF on any failure,
// a destination too small for the whole result included.
TOKA_EXPORT uint32_t CompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                  uint32_t capacity);
TOKA_EXPORT uint32_t UncompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                    uint32_t capacity);

}  // extern "C"
