// What start-up runs of this subsystem outside the tree: its steps and fills, in the order the table in
// startup/ runs them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/node.h"

// ---- start-up fills, run once for every port group start-up creates -------------------------------------
// The port's name, interface type and speeds, and on the generations that have them its channels.
extern "C" {
uint32_t TOKA_update_portname(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_update_interfacetype(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_update_speed_props(uint32_t qm_port_number, toka_node *port_group);
uint32_t TOKA_get_multi_channels_info(uint32_t port, toka_node *port_group);
}

namespace toka::port {
// Start-up step: forgets the 10GBASE-T refresh stamps of the adapter's ports, so that the first read
// of each port's counters after start-up or a rebuild asks the firmware. Always 0.
uint32_t reset_baset_stamps(toka_node *adapter);

// The firmware entry an ApplicationTLV instance stands for, noted by whoever makes the instance from a
// DCBX record (the port builder too). Entries of a sparse table keep their index, so the instance that
// shows entry 2 reads, changes and deletes entry 2 whatever its instance number.
void remember_tlv_entry(toka_node *instance, size_t entry);
}  // namespace toka::port
