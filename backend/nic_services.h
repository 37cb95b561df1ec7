// Host-side answers about NIC and PCI functions: PCI location and serial number, PCI Express link speed
// and width, SR-IOV virtual functions, interface name, MTU, current MAC address, PHY link-down reason,
// driver identity, and the IP settings this host does not expose. Each fills properties of the given
// group through set_prop_val or the caller's buffer.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/toka.h"

extern "C" {

// The function's PCI bus, device and function as "0x%x" texts and its serial number: from the
// controller attributes when they were read (failed 0); for a NIC function whose attributes failed from
// the host's PCI location table with serial "0". 1 (outputs untouched) without attributes, or when an
// iSCSI function's attributes failed.
uint32_t TOKA_get_pci_bdf(uint32_t index, char bus[TOKA_VALUE_LEN], char device[TOKA_VALUE_LEN],
                          char function[TOKA_VALUE_LEN], char serial[TOKA_VALUE_LEN], uint32_t transport,
                          const uint8_t *attributes, uint32_t failed);

// The PCI Express link speed ("%.1fGT/s") or, for any other property name, width ("x%d") of the
// function group's link into the 256-byte output; "N/A" where no link value applies (a group that is no
// physical function, a link that reports no speed or width). 1 with status 121 when the configuration
// space cannot be read.
uint32_t TOKA_get_pci_express_data(uint32_t qm_port_number, uint32_t domainid, uint32_t phba_port,
                                   uint32_t qm_type, toka_node *group, const char *property,
                                   char out[TOKA_VALUE_LEN]);

// IfName from the host's interface name of the NIC function. 1 when the group has no IfName.
uint32_t TOKA_update_nic_ifname(toka_node *group, uint32_t nic_index);
// MTUSize from the driver's device information; 1 when the driver refuses the request or the group has
// no MTUSize.
uint32_t TOKA_get_nic_mtusize(toka_node *group, uint32_t nic_index);
// PHYLinkDownReason from the driver's device information; 1 when the driver refuses the request.
uint32_t TOKA_get_over_temperature(toka_node *group, uint32_t nic_index);
// MACAddress from the firmware's MAC query; 1 with status 246 when it fails.
uint32_t TOKA_get_nic_macaddress(toka_node *group);
// Always refused: 1 with status 70.
uint32_t TOKA_set_nic_macaddress(void);
// DriverName of the group's Driver subgroup: "qm2net.o" for transport 2, "qm2iscsi.o" for transport 1.
uint32_t TOKA_get_driver_name(toka_node *group, uint32_t index, uint32_t transport);
// DriverVersion of the group's Driver subgroup from the controller attributes; 1 when they were not read.
uint32_t TOKA_get_driver_version(toka_node *group, uint32_t index, uint32_t transport,
                                 const uint8_t *attributes, uint32_t failed);

// The IP settings this host does not offer read "N/A".
uint32_t TOKA_get_address_origin(toka_node *group);
uint32_t TOKA_get_nic_ipaddress(void *unused, char buffer[TOKA_VALUE_LEN]);
uint32_t TOKA_get_nic_iftype(void *unused, toka_node *group);
uint32_t TOKA_get_nic_subnetmask(void *unused, toka_node *group);
uint32_t TOKA_get_nic_gateway(void *unused, toka_node *group);
uint32_t TOKA_get_nic_ipv6gateway(void *unused, toka_node *group);

// Hooks with nothing to do on this host; 0.
uint32_t TOKA_enumerate_nic_domain(void);
uint32_t TOKA_update_nic_port_number(void);

}  // extern "C"
