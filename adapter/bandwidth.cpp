// Bandwidth limits of a NIC or iSCSI function: the minimum and maximum share of the port's link (bw_min
// and bw_max of the function's descriptor in the current profile) shown as rates in units of
// 100 Mbit/s of the present link speed; on QM2 and Vondrel the NIC function's maximum from the older
// QoS command.
#include "adapter/bandwidth.h"

#include <cstdio>

#include "adapter/common.h"
#include "adapter/exports.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/link_status.h"
#include "firmware/pci_ids.h"
#include "firmware/qos_records.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

using toka::backend::fail;

namespace {

using toka::codec::View;
namespace link_status = toka::link_status;

// Gbit/s of a link speed code; 0 for a link that is down or slower than 1 Gbit/s.
uint64_t gigabits(uint8_t code) {
    // The integer division drops the remainder: 25000 Mbit/s gives 25, while 100 Mbit/s gives 0
    // and is treated like a link that is down.
    return link_status::megabits_of(code) / 1000;
}

// The rate in units of 100 Mbit/s, with one decimal when it is not whole. Computed in 64 bits, so no
// percent the firmware reports can wrap.
void rate_text(uint64_t speed, uint32_t percent, char out[TOKA_VALUE_LEN]) {
    // One Gbit/s is ten units of 100 Mbit/s and the percent divides by a hundred, so speed times
    // percent is ten times the rate. At 10 Gbit/s and 25 percent v is 250, shown as "25"; at 25
    // Gbit/s and 33 percent v is 825, shown as "82.5".
    const uint64_t v = speed * percent;
    if (v % 10 == 0) {
        snprintf(out, TOKA_VALUE_LEN, "%llu", static_cast<unsigned long long>(v / 10));
    } else {
        snprintf(out, TOKA_VALUE_LEN, "%.1f", static_cast<double>(v) / 10.0);
    }
}

}  // namespace

extern "C" {

// Takes the port's speed from the link and the percent from the function's descriptor in the
// current profile, and stores their product in `group`. The result comes back only through the
// tree, so the handlers copy the stored property afterwards.
uint32_t TOKA_get_bw_softcap(toka_node *group, toka_node *adapter, uint32_t qm_port_number, uint32_t domain,
                             uint32_t phba_port, uint32_t type, const char *number, toka_node *asking,
                             uint32_t transport) {
    using namespace toka;
    if (group == nullptr || adapter == nullptr || number == nullptr || asking == nullptr)
        return fail(status::NicParamsNotRead);
    fw::link_status link{};
    if (ioctl_get_NIC_link_params(qm_port_number, link, static_cast<uint8_t>(domain),
                                  static_cast<uint8_t>(phba_port), transport) != 0)
        return fail(status::NicParamsNotRead);
    View l = link.view();
    pdebug(LOG_BACKEND, 5, "%s:qos link speed %u\n", __func__, l.u16(link_status::kQosLinkSpeed));
    // The rate is based on the physical port speed; the QoS link speed is only logged.
    const uint64_t speed = gigabits(l.u8(link_status::kPhysicalPortSpeed));
    // Without a speed no percent can become a rate, so both limits are set to "0" whichever was
    // asked for, and the profile is not read.
    if (speed == 0) {
        set_prop_val(group, "MinBitsPerSecond", "0");
        set_prop_val(group, "MaxBitsPerSecond", "0");
        return 0;
    }
    backend::FwBuffer reply(TOKA_get_profile(adapter, profile::kCurrent, 0, 0));
    if (!reply) return backend::name_failure(1, status::ProfileReadFailed);
    profile::ChannelLayout layout;
    // A descriptor type without bandwidth fields leaves the group as it was and still counts as
    // success.
    if (!profile::channel_layout(static_cast<uint8_t>(type), &layout)) return 0;
    // The callback returns true to go on to the next descriptor and false once the function's own
    // one has been handled.
    profile::walk_profile(reply.data(), profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != type) return true;
        char text[16];
        // The descriptor's number is put in the same form as the tree's FunctionNumber text, so
        // function 10 is compared as "0xa".
        snprintf(text, sizeof text, "0x%x", d.pf_number());
        if (!backend::same_text(text, number)) return true;
        // Offset 0 means that the asking property is neither limit; nothing is stored then, though
        // the walk still ends at this descriptor.
        size_t field = 0;
        if (backend::same_text(asking->name, "MinBitsPerSecond")) field = layout.bw_min;
        if (backend::same_text(asking->name, "MaxBitsPerSecond")) field = layout.bw_max;
        if (field != 0) {
            char value[TOKA_VALUE_LEN];
            rate_text(speed, d.bytes.u32(field), value);
            set_prop_val(group, asking->name, "%s", value);
        }
        return false;
    });
    // A profile without a matching descriptor also ends here with 0, and the property keeps its
    // earlier value.
    return 0;
}

uint32_t TOKA_get_legacy_QOS(uint32_t qm_port_number, toka_node *group) {
    using namespace toka;
    toka_node *adapter = group != nullptr ? group->parent : nullptr;
    if (adapter == nullptr) return fail(status::QosReadFailed);
    // This comes before the command, so a refused generation never receives it.
    if (const uint32_t refused = backend::refuse_on_vondrel(get_qm_type(adapter)); refused != 0)
        return refused;
    fw::qos_query qos{};
    const uint32_t status = ioctl_qos_get(qm_port_number, qos, static_cast<uint8_t>(get_domain_id(group)),
                                          static_cast<uint8_t>(get_phba_port_number(group)), TRANSPORT_NIC);
    if (status != 0) {
        return fail(status::QosReadFailed, status);
    }
    // The rate is stored as the firmware reports it, with no link speed or percent applied, unlike
    // the rates from the profile.
    set_prop_val(group, "MaxBitsPerSecond", "%u", qos.view().u32(qos::kMaxRate));
    return 0;
}

// Counts the adapter's NICPhysicalHBA instances whose PortNumber equals that of `function`, which
// counts itself when it is one of them. Failures return 1, the same value as for a function alone
// on its port.
uint32_t get_nic_count(toka_node *function) {
    using namespace toka;
    toka_node *adapter = function != nullptr ? function->parent : nullptr;
    toka_node *first = get_first_instance(adapter, "NICPhysicalHBA");
    char own[TOKA_VALUE_LEN];
    if (adapter == nullptr || first == nullptr || !backend::read_property(function, "PortNumber", own))
        return 1;
    // A negative instance number on the first node ends the count at 0 before any port is
    // compared.
    if (backend::instance_number(first) < 0) return 0;
    uint32_t wanted = 0, count = 0;
    if (!backend::read_number(own, 10, &wanted)) return 1;
    bool failed = false;
    backend::for_each_instance(adapter, "NICPhysicalHBA", [&](toka_node *nic) {
        char text[TOKA_VALUE_LEN];
        uint32_t port = 0;
        if (!backend::read_property(nic, "PortNumber", text) || !backend::read_number(text, 10, &port)) {
            // One unreadable port number makes the whole count unreliable, so the loop stops and
            // the partial count is dropped.
            failed = true;
            return false;
        }
        if (port == wanted) ++count;
        return true;
    });
    return failed ? 1 : count;
}

}  // extern "C"

uint32_t handle_nic_bandwidth_softcap(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    adapter::FunctionProperty of;
    if (!adapter::function_property(property, &of)) return backend::name_failure(1, status::NicParamsNotRead);
    const auto [function, adapter, type] = of;
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return fail(status::NicParamsNotRead);
    // These generations have no profile to take a share from: the minimum is "N/A" and the maximum
    // goes through TOKA_get_legacy_QOS.
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeVondrel) {
        if (backend::same_text(property->name, "MinBitsPerSecond")) {
            return backend::store_and_answer(property, buffer, "N/A");
        }
        const uint32_t result = TOKA_get_legacy_QOS(a.qm_port_number, function);
        // The stored value is copied even after a failed read, so the buffer holds the last known
        // maximum while the result still reports the failure.
        backend::copy_stored(property, buffer);
        return result;
    }
    char number[TOKA_VALUE_LEN];
    if (backend::child_group(function, "PCI") == nullptr) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get pci node\n", __func__);
        return fail(status::NicParamsNotRead);
    }
    // This number is the key by which TOKA_get_bw_softcap finds the descriptor, so the profile is
    // not asked without it.
    if (!backend::function_number_text(function, number)) {
        pdebug(LOG_BACKEND, 3, "%s: Failed to get function number\n", __func__);
        return backend::name_failure(1, status::NicParamsNotRead);
    }
    // A NIC's limits sit directly on the function node, so the function serves as the group; the
    // iSCSI handler passes its QoS group instead.
    if (TOKA_get_bw_softcap(function, adapter, a.qm_port_number, a.domain, a.phba_port, profile::kNic, number,
                            property, TRANSPORT_NIC) != 0)
        return 1;
    return backend::copy_stored(property, buffer);
}

uint32_t handle_iscsi_bandwidth_softcap(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    using namespace toka;
    toka_node *qos = backend::ancestor(property, 1);
    toka_node *function = backend::ancestor(qos, 2);  // the logical HBA, then its function
    toka_node *adapter = backend::ancestor(function, 1);
    if (adapter == nullptr) return fail(status::QosReadFailed);
    const uint32_t type = get_qm_type(adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    // Neither limit exists for iSCSI on these generations, so both are stored as "N/A" and the
    // read succeeds.
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeVondrel) {
        set_prop_val(qos, "MinBitsPerSecond", "N/A");
        set_prop_val(qos, "MaxBitsPerSecond", "N/A");
        return backend::copy_stored(property, buffer);
    }
    char number[TOKA_VALUE_LEN];
    const backend::Address a = backend::address_of(function);
    if (!backend::function_number_text(function, number) || !a.has_device)
        return backend::name_failure(1, status::QosReadFailed);
    if (TOKA_get_bw_softcap(qos, adapter, a.qm_port_number, a.domain, a.phba_port, profile::kIscsi, number,
                            property, TRANSPORT_ISCSI) != 0) {
        // After a failed read both limits become "N/A", so no rate from an earlier read stays in
        // the tree. The buffer receives that text too, but the result is still 1.
        set_prop_val(qos, "MinBitsPerSecond", "N/A");
        set_prop_val(qos, "MaxBitsPerSecond", "N/A");
        backend::copy_stored(property, buffer);
        return 1;
    }
    return backend::copy_stored(property, buffer);
}
