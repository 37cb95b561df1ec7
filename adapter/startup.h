// What start-up runs of this subsystem outside the tree: its steps and fills, in the order the table in
// startup/ runs them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "firmware/records.h"

// ---- start-up fills -----------------------------------------------------------------------------------
// What enumeration publishes on each physical function beyond the controller attributes, the
// per-adapter steps of start-up (profiles, link configurations, NC-SI, OEM data, personalities,
// diagnostics, additional attributes) and the port groups' counters.
extern "C" {

// Per physical function, during enumeration. TOKA_get_cntr_attribs zeroes the record and reads the
// controller attributes into it. 0, or 1 with status 109 when the command fails (at once, without a command,
// for a missing record). The decoders below read the record's bytes (toka::fw::cntr_attribs::data()).
uint32_t TOKA_get_cntr_attribs(uint32_t qm_port_number, uint32_t phba_port, uint32_t domain,
                               uint32_t transport, toka::fw::cntr_attribs *attributes);
// The adapter's identity, firmware versions and state, and capabilities. 1 when the group or record is
// missing, when the attributes failed (nothing is stored) or when a property is missing.
uint32_t TOKA_update_cntr_attribs(toka_node *adapter, const uint8_t *attributes, int32_t failed);
// The function's PCI identity, port number, driver and, for an iSCSI function, its protocol limits;
// protocol 1 iSCSI or 2 NIC. 1 when the group, record or PCI subgroup is missing or the driver version
// cannot be stored (always so when the attributes failed).
uint32_t TOKA_update_driver_attribs(uint32_t qm_port_number, toka_node *function, uint32_t protocol,
                                    const uint8_t *attributes, uint32_t failed);
// Beyond the controller attributes: the VPD data and the factory-default MAC address.
uint32_t TOKA_update_vpd_data(toka_node *function, uint32_t qm_port_number, uint32_t transport);
uint32_t TOKA_update_fd_mac(uint32_t qm_port_number, toka_node *function, uint32_t protocol);

// Per adapter, in the order start-up runs them.
uint32_t TOKA_list_available_profiles(toka_node *adapter);
uint32_t TOKA_get_active_profiles(toka_node *adapter);
uint32_t TOKA_get_configured_profiles(toka_node *adapter);
uint32_t TOKA_get_link_reconfig_details(toka_node *adapter, uint32_t ids_only);
uint32_t TOKA_get_ncsi_attributes(uint32_t qm_port_number, uint32_t phba_port, toka_node *ncsi,
                                  toka_node *asking, uint32_t domain, uint32_t create);
uint32_t TOKA_update_oem_props(toka_node *adapter);
uint32_t TOKA_update_available_personalities(toka_node *adapter);
uint32_t TOKA_update_current_personality(toka_node *adapter);
uint32_t TOKA_update_diagnostics_prop(toka_node *adapter);
uint32_t TOKA_update_cntr_additional_attribs(toka_node *adapter);

// Before the adapters' steps make the profile file anew: a link in the place of the file or of its lock
// file is removed itself, what it points to untouched, a directory there is set aside, and a temporary
// file a rewrite killed half-way left goes. A regular file stays for the regeneration to compare with.
// Always 0.
uint32_t prepare_profile_file(void);

// Per port group, while the port groups are built.
uint32_t TOKA_update_is_clear_counter(uint32_t qm_port_number, toka_node *port_group);

}  // extern "C"

namespace toka::adapter {

// Start-up regenerates the profile file from the adapters: an adapter it does not meet loses its lines,
// as if the file were deleted first. While one lives the file's new content is made in memory, starting
// empty, and every read and change of the file works on it; at its end the file gets that content in
// one rewrite, is deleted when nothing is left, and is not touched when it holds the content already.
class ProfileRegeneration {
  public:
    ProfileRegeneration();
    ~ProfileRegeneration();
    ProfileRegeneration(const ProfileRegeneration &) = delete;
    ProfileRegeneration &operator=(const ProfileRegeneration &) = delete;

  private:
    bool outermost_;
};

}  // namespace toka::adapter
