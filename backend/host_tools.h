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
#include "toka/services.h"
#include "toka/toka.h"

namespace toka::host_tools {

constexpr int kPciAddressSlots = 128;
constexpr int kPciAddressSize = 16;

// The PCI address list TOKA_get_all_iscsi_devices fills. Entries beyond those the last call wrote keep
// their older contents.
const char (&pci_address_list())[kPciAddressSlots][kPciAddressSize];

}  // namespace toka::host_tools
