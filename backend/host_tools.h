// Operations for clients that run on a host offering the network-driver tools (ethtool, ifconfig, lspci,
// modinfo, uname) and the network drivers' sysfs files: the NIC driver's build, the adapters' PCI
// functions, firmware flashing through the host's driver, an interface's PCI bus information and the
// host's kernel release. Nothing inside the library calls them.
//
// Every tool runs through the host layer's command runner, without a shell, its output read from pipes.
// Names from outside (an interface name of the NIC table, a firmware file name) are refused unless they
// are plain names: letters, digits and ". _ + : -", not beginning with '-', not "." or "..". The tools
// are given them as single arguments; a refused name runs nothing.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// The last component of a path into a 256-byte output: 0, or 1 for a null path, a path without '/', one
// that ends in '/' or holds "//", or one of more than 255 characters.
TOKA_EXPORT uint32_t get_flash_name(const char *path, char *name);

// Sets TOKA_NIC_INBOX_DRIVER_LOADED to 1 when the NIC driver module's information does not mark it as
// externally supported; leaves it alone otherwise, and when modinfo cannot be started.
TOKA_EXPORT void TOKA_get_nic_driver_type(void);

// Lists the PCI addresses of the maker's iSCSI functions (lspci -D, one search per vendor and device id)
// into the PCI address list, from its first entry, at most 128; the number stored.
TOKA_EXPORT uint32_t TOKA_get_all_iscsi_devices(void);

// Flashes the firmware file at `path` through the host's network driver on the interface of NIC
// function `nic_index` (1-based). The file is copied into "/lib/firmware/" under a name of the
// library's own, removed again afterwards; the interface is brought up for the flash when it was down
// and taken down again, and the firmware loader's timeout is restored, on every path.
//   0      flashed; status 55 (reboot needed), or for Vondrel (qm_type 4) 55 only when the active and
//          flashed versions differ, 264 when they cannot be read
//   1      refused or failed: status 166 (FirmwareUpdateFailed) when the flash failed
//   318    the release must be downloaded twice (status 318)
//   336    invalid digital signature (status 336)
//   337    digital signature missing (status 337)
TOKA_EXPORT uint32_t TOKA_firmware_download(toka_node *phba, uint32_t nic_index, uint32_t qm_type,
                                            const char *path);

// The PCI bus information of the interface of NIC function `nic_index` from "ethtool -i": bus and
// function as "0x%lx" texts into the 256-byte buffers and, when the bus information names one, the PCI
// domain. Outputs untouched when nothing was parsed; always 0.
TOKA_EXPORT uint32_t TOKA_backend_client_nic_bdf(uint32_t nic_index, char *bus, char *function,
                                                 uint32_t *domain);

// The distribution code of the host's kernel release ("uname -r") from the library's release table
// (first matching row wins), or -1.
TOKA_EXPORT int32_t find_os_distribution(void);

}  // extern "C"

namespace toka::host_tools {

constexpr int kPciAddressSlots = 128;
constexpr int kPciAddressSize = 16;

// The PCI address list TOKA_get_all_iscsi_devices fills. Entries beyond those the last call wrote keep
// their older contents.
const char (&pci_address_list())[kPciAddressSlots][kPciAddressSize];

}  // namespace toka::host_tools
