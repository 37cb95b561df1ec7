/*
 * services.h: the back end's services that the library exports by name: text and address conversions,
 * host services (configuration directory, identity, release, time, a per-adapter stopwatch, one-shot
 * compression), the driver flags, host-tool operations, tree helpers and two adapter queries.
 *
 * Conventions as in engine.h: paths are host paths, and a call leaves the last status as it was unless
 * its contract says otherwise. Texts written into caller buffers are NUL-terminated within the size
 * given. A block a call hands out comes from toka_dmalloc and goes back with toka_dfree.
 */
#ifndef TOKA_SERVICES_H
#define TOKA_SERVICES_H

#include <stdint.h>

#include "toka/node.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- fields of a text ---------------------------------------------------------------------------- */

/* Overwrites with NUL every character of `text` that `delimiters` holds. Returns the number overwritten
 * (0 for a NULL argument). */
TOKA_EXPORT uint32_t backend_split(char *text, const char *delimiters);

/* Field `n` (from 1) of `text`, fields ending at any character of `delimiters`, empty fields after the
 * first skipped, as a new block (a final newline removed) that the caller releases with toka_dfree.
 * Returns NULL for a NULL argument, n below 1, a text without any delimiter, a field that is absent, or
 * no memory. */
TOKA_EXPORT char *toka_parse(const char *text, int32_t n, const char *delimiters);
/* As toka_parse, but every field counts, empty ones too. */
TOKA_EXPORT char *parse_file(const char *text, int32_t n, const char *delimiters);

/* Copies `source` up to its first `delimiter` (or its end) into `destination` of `length` bytes, which
 * is first zero-filled and always ends up terminated: at most length - 1 characters are copied.
 * Returns 1 when the source begins with the delimiter (nothing copied), else 0 (also for NULL or a
 * length of 0 or below, when nothing is written). */
TOKA_EXPORT int32_t get_field(const char *source, char delimiter, char *destination, int32_t length);

/* The number of non-overlapping occurrences of `word` in `text`; 0 for NULL or an empty word. */
TOKA_EXPORT uint32_t word_count(const char *text, const char *word);

/* ---- hexadecimal text and addresses ---------------------------------------------------------------- */

/* Returns 1 when the first `n` characters are all hexadecimal digits (also for n below 1), else 0 (a
 * terminator within the n characters gives 0, as does NULL). */
TOKA_EXPORT int32_t is_hex(const char *characters, int32_t n);

/* Stores length / 2 bytes into `out`, each from two hexadecimal characters of `hex` (a pair past the
 * end of the text, or one that is no number, gives 0). `out` must hold length / 2 bytes.
 * Returns 0, or -1 for a NULL text or output. */
TOKA_EXPORT int32_t convert_hex_to_bin(const char *hex, int32_t length, uint8_t *out);

/* Packs the hexadecimal digits of an IPv6 text in its full form two to a byte into `out`, at most 16
 * bytes; other characters are skipped, and bytes the text does not reach are left as they were. An
 * empty text is first rewritten to "0::", so its buffer must hold 4 bytes. NULL does nothing. */
TOKA_EXPORT void StrToU8IPv6(char *text, uint8_t out[16]);

/* The shortened IPv6 text of the 16 bytes (lower-case groups without leading zeros, the first run of
 * zero groups as "::") into `text` of 40 bytes; the all-zero address gives "". NULL does nothing. */
TOKA_EXPORT void U8IPv6ToStr(const uint8_t address[16], char text[40]);

/* The text of a firmware address record into `text` of 40 bytes: "0.0.0.0" for type 0, dotted IPv4 of
 * the first four bytes for a type with any of bits 0 to 2, else the full upper-case IPv6 form of the 16
 * bytes ("" for the all-zero address). NULL does nothing. */
TOKA_EXPORT void ipaddr_to_string(const uint8_t address[16], char text[40], uint32_t type);

/* Copies the 16 bytes of an address record. NULL does nothing. */
TOKA_EXPORT void copy_U8IP(uint8_t destination[16], const uint8_t source[16]);
/* Widens each of the 16 bytes into one word of `destination`. NULL does nothing. */
TOKA_EXPORT void copy_U32IP(uint32_t destination[16], const uint8_t source[16]);

/* Copies `source` into `destination` of `destination_size` bytes with every `separator` replaced by
 * `replacement` ("00-11-22..." to "00:11:22..."). Returns 0, or 1 for a NULL argument, a size of 0, or
 * a text that does not fit (the destination then holds ""). */
TOKA_EXPORT uint32_t TOKA_convert_mac_addr(const char *source, char separator, char *destination,
                                           char replacement, uint32_t destination_size);

/* Logical shifts that give 0 for counts of 32 or more and the value itself for counts of 0 or below. */
TOKA_EXPORT uint32_t ULShr(uint32_t value, int32_t count);
TOKA_EXPORT uint32_t ULShl(uint32_t value, int32_t count);

/* Gives a persisted file of the library its mode on the open file: 0600 for the files that hold iSCSI
 * records and secrets, 0644 for the others. A NULL path, or a file that does not open or is a symbolic
 * link, is left alone; a refused change is logged. */
TOKA_EXPORT void TOKA_change_permissions_file(const char *path);

/* ---- driver flags ------------------------------------------------------------------------------------
 * Set by clients (and TOKA_get_nic_driver_type); the library only reads them. All three are 0 at load. */

/* Non-zero: a software iSCSI stack of the host, not the adapter firmware, runs the iSCSI functions, and
 * the iSCSI handlers call the open-iSCSI hooks (openiscsi.h) instead of firmware commands. */
TOKA_EXPORT extern uint8_t OPEN_ISCSI_DRIVER_LOADED;
/* Non-zero: the iSCSI driver is the platform's own; a client re-sync then leaves the targets alone. */
TOKA_EXPORT extern uint8_t TOKA_ISCSI_INBOX_DRIVER_LOADED;
/* Non-zero: the NIC driver is the platform's own (set by TOKA_get_nic_driver_type). */
TOKA_EXPORT extern uint8_t TOKA_NIC_INBOX_DRIVER_LOADED;

/* ---- host services ---------------------------------------------------------------------------------- */

/* Prepares the configuration directory "/scratch/Tarvek/" (created when missing, mode 0755; "/scratch/"
 * itself is created only on classic ESX), gives the saved-target and saved-portal files their mode and
 * clears every adapter's stopwatch. Returns the ESX generation as TOKA_get_esx_version does. */
TOKA_EXPORT uint32_t TOKA_config_dir_permssions(void);
/* Creates the tools' log directory "/var/opt/tarvek/toka/logs/" when missing, gives it mode 0755 and
 * the debug log its mode. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_config_log_dir_permissions(void);

/* The host name into `name`, which must hold TOKA_VALUE_LEN (256) bytes (cut to fit); left untouched
 * when the host has none. Returns 0 always (also for NULL). */
TOKA_EXPORT uint32_t TOKA_get_system_name(char *name);

/* The ESX generation: 2 for ESXi ("/etc/issue.net" names it, or "/etc/banner" exists), else 3 for
 * classic ESX. */
TOKA_EXPORT uint32_t TOKA_get_esx_version(void);

/* The host's release from the first release file that opens ("/etc/banner", else
 * "/etc/vmware-release"): `name` (256 bytes) receives "VMWare ESX Server", and *major and *minor the
 * release the first matching line names (6.0, 5.5, 5.1, 5.0, 4.0, 4.1, looked for in that order);
 * they stay untouched when no line names one. NULL outputs are skipped. Returns 0, or 1 with every
 * output untouched when no release file opens. */
TOKA_EXPORT uint32_t TOKA_get_os_info(uint32_t *major, uint32_t *minor, char *name);

/* The local time into the outputs (month 1 to 12, four-digit year, hour, day of the month, second,
 * minute) and the UTC bias in minutes (local time minus UTC, as a 16-bit word) into *utc_bias; `spare`
 * is never written and NULL outputs are skipped. When the local time cannot be had only *utc_bias (0)
 * is written. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_get_system_time(uint16_t *month, uint16_t *year, uint16_t *hour, uint16_t *day,
                                          uint16_t *second, uint16_t *minute, uint16_t *spare,
                                          uint16_t *utc_bias);

/* Starts the stopwatch of an adapter group (an instance of Quilmar, numbers 0 to 15): the time of day
 * is kept for TOKA_stop_clock. Returns 0, or 1 for NULL or a node that is no such adapter instance. */
TOKA_EXPORT uint32_t TOKA_start_clock(toka_node *adapter);
/* The milliseconds since the adapter's TOKA_start_clock into *milliseconds; a clock set back reads as 0,
 * and a count beyond 32 bits (a stopwatch never started) as 0xFFFFFFFF. Returns 0, or 1 for a node
 * refused as by TOKA_start_clock or a NULL output. */
TOKA_EXPORT uint32_t TOKA_stop_clock(toka_node *adapter, uint32_t *milliseconds);

/* The worst-case length CompressData may produce from n bytes; saturates at 0xFFFFFFFF. */
TOKA_EXPORT uint32_t GetMaxCompressedLen(uint32_t n);
/* One-shot zlib-format compression of `source_length` bytes into `destination` of `capacity` bytes
 * (GetMaxCompressedLen(source_length) is always enough). Returns the compressed length, or 0xFFFFFFFF on
 * any failure: a NULL buffer, no memory, or a destination too small for the whole result. */
TOKA_EXPORT uint32_t CompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                  uint32_t capacity);
/* One-shot decompression of a whole zlib-format stream into `destination` of `capacity` bytes. Returns
 * the length written, or 0xFFFFFFFF on any failure: a NULL buffer, damaged or incomplete data, or a
 * destination too small for the whole result. */
TOKA_EXPORT uint32_t UncompressData(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                    uint32_t capacity);

/* ---- host tools ---------------------------------------------------------------------------------------
 * Operations for clients on a host that offers the network-driver tools (ethtool, lspci, modinfo,
 * uname) and the network drivers' files below "/sys/class/net/". Nothing inside the library calls them.
 * Every tool runs without a shell. A name from outside (an interface name of the NIC table, a firmware
 * file name) is refused unless it is a plain name: letters, digits and ". _ + : -", not beginning with
 * '-', not "." or "..". NIC function numbers count from 1 in the library's NIC function table. */

/* The last component of `path` into `name` (256 bytes). Returns 0, or 1 for NULL, a path without '/',
 * one that ends in '/' or holds "//", or one of more than 255 characters. */
TOKA_EXPORT uint32_t get_flash_name(const char *path, char *name);

/* Sets TOKA_NIC_INBOX_DRIVER_LOADED to 1 unless the NIC driver module's information marks it as
 * externally supported; leaves it alone then, and when modinfo cannot be run. */
TOKA_EXPORT void TOKA_get_nic_driver_type(void);

/* Lists the PCI addresses of the maker's iSCSI functions ("lspci -D", one search per vendor and device
 * id) into the library's PCI address list, from its first entry, at most 128. Returns the number stored. */
TOKA_EXPORT uint32_t TOKA_get_all_iscsi_devices(void);

/* Flashes the firmware file at `path` through the host's network driver on the interface of NIC
 * function `nic_index`; `phba` is that function's group and `qm_type` its adapter's ASIC generation (4
 * Vondrel). The file is placed in "/lib/firmware/" under a name of the library's own and removed
 * afterwards; an interface that was down is brought up for the flash and taken down again.
 * Returns 0 flashed, with last status 55 (reboot needed; for Vondrel only when the active and flashed
 * versions differ, and 264 when they cannot be read); 1 refused without a status (a NULL argument, a
 * function without interface name, a name that is no plain name, a path without a file name, an
 * interface that cannot be brought up) or failed with status 166; 318 the release must be downloaded
 * twice, 336 invalid digital signature, 337 digital signature missing, each with that status. */
TOKA_EXPORT uint32_t TOKA_firmware_download(toka_node *phba, uint32_t nic_index, uint32_t qm_type,
                                            const char *path);

/* The PCI location of NIC function `nic_index` from "ethtool -i" of its interface: bus and function as
 * "0x%lx" texts into `bus` and `function` (256 bytes each) and, when the bus information names one, the
 * PCI domain into *domain. NULL outputs are skipped; the outputs stay untouched when nothing could be
 * read. Returns 0 always. */
TOKA_EXPORT uint32_t TOKA_backend_client_nic_bdf(uint32_t nic_index, char *bus, char *function,
                                                 uint32_t *domain);

/* The distribution code of the host's kernel release ("uname -r") from the library's release table,
 * the first matching row winning. Returns the code (1 to 22), or -1 when the release is unknown or
 * uname cannot be run. */
TOKA_EXPORT int32_t find_os_distribution(void);

/* Whether `interface_name` is the interface of a physical function of the maker's adapters: its PCI
 * address from "ethtool -i", whose configuration space ("lspci -x") must begin with one of the maker's
 * vendor ids. Returns 0 yes, or 1 (also for NULL, an empty name, one that begins with '-' or holds '/'
 * or a control character). */
TOKA_EXPORT uint32_t TOKA_check_valid_interface(const char *interface_name);

/* ---- tree helpers ------------------------------------------------------------------------------------ */

/* The lowest instance of the instance group `class_name` under `group` whose `property`, read through
 * its handler (secrets in the clear), equals `value` without regard to case. Returns it, or NULL when
 * none matches, an argument is NULL, or a read fails (the read's handler may then have left a last
 * status). */
TOKA_EXPORT toka_node *get_matchnode_by_propvalue(toka_node *group, const char *class_name,
                                                  const char *property, const char *value);

/* Records `group` as made by `action` run on `creator`, with a copy of the six parameter values when
 * `params` is not NULL, so that it is saved and listed as persistent; it gets the next creation number
 * unless it has one. Returns 0, or 1 for a node that is not a group or when the copy of the parameters
 * could not be had (the group is then recorded without them). */
TOKA_EXPORT uint32_t backend_make_persistent(toka_node *group, toka_node *creator, toka_node *action,
                                             action_param_block *params);

/* ---- adapter queries --------------------------------------------------------------------------------- */

/* The logical-HBA count of an iSCSI function from its controller attributes (one firmware command),
 * with the function's PCI bus, device and function numbers and its port as decimal texts into the four
 * 256-byte buffers (NULL buffers are skipped). Returns the count; 1 also when the function has no
 * device or the attributes cannot be read, the command's status then in the last status. */
TOKA_EXPORT uint32_t get_lhba_count(toka_node *function, char bus[TOKA_VALUE_LEN],
                                    char device[TOKA_VALUE_LEN], char pci_function[TOKA_VALUE_LEN],
                                    char port[TOKA_VALUE_LEN]);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_SERVICES_H */
