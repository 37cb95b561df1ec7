// The link speed a port's FCoE function gets: the port's speed, scaled on the later generations by the
// FCoE function's share of the link in the adapter's profile.
#include <cinttypes>
#include <cstdio>

#include "adapter/exports.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/link_status.h"
#include "firmware/pci_ids.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/mc_type_state.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::FwBuffer;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using namespace toka::port;
namespace profile = toka::profile;

namespace {

namespace link = toka::link_status;

// Answers a read of a port's FCoELinkSpeed by turning the speed code of the link status into text,
// storing it on the port and copying the stored text to the caller. A zero WWPN or a link that is
// down is settled before any profile is read, and two adapter types take the plain speed of the
// code. For the rest, the FCoE function's percentage is looked up in the current or the configured
// profile and applied to the link speed.
constexpr const char *kLinkDown = "0 (Link Down)";

// A code without a speed entry reads as link down instead of giving a null text.
const char *unscaled(uint8_t code) {
    const link::Speed *speed = link::speed_of(code);
    return speed ? speed->text : kLinkDown;
}

// The FCoE function's bw_max on the port, 0 without one; the walk never leaves the reply.
uint64_t fcoe_bandwidth(const uint8_t *reply, uint32_t port) {
    uint64_t bw = 0;
    // Stops at the first FCoE function on this port. The place of bw_max depends on the descriptor
    // type, so its offset comes from the layout.
    profile::walk_profile(reply, profile::kReadSize, [&](profile::Descriptor &d) {
        if (d.type != profile::kFcoe || profile::link_number(d) != static_cast<int32_t>(port)) return true;
        profile::ChannelLayout layout{};
        profile::channel_layout(d.type, &layout);
        bw = d.bytes.u32(layout.bw_max);
        return false;
    });
    return bw;
}

// The share bw (percent) of a link of code 1 to 8 as text, with integer arithmetic as the firmware's
// tools show it.
void scaled(uint8_t code, uint64_t bw, char out[TOKA_VALUE_LEN]) {
    // The code selects the unit in which bw percent of the link comes out whole or with one
    // decimal. For code 1, 30 gives "3Mb" and 25 gives "2.5Mb"; for code 3, 100 gives "1Gb" and 25
    // gives "250Mb".
    switch (code) {
        case 1: {
            const uint64_t x = bw * 10;
            if (x % 100 == 0) {
                snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Mb", x / 100);
            } else {
                snprintf(out, TOKA_VALUE_LEN, "%.1fMb", static_cast<double>(x) / 100.0);
            }
            return;
        }
        case 2:
            snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Mb", bw);
            return;
        case 3:
            if (bw % 100 == 0) {
                snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Gb", bw / 100);
            } else {
                snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Mb", bw * 10);
            }
            return;
        case 8:
            snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Gb", bw);
            return;
        default: {
            // x is hundredths of a gigabit. On a 10000 megabit link, 50 percent gives 500 and
            // "5Gb", 15 gives 150 and "1.5Gb", and 5 gives 50 and "500Mb".
            const uint64_t x = bw * (link::megabits_of(code) / 1000);
            if (x % 100 == 0) {
                snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Gb", x / 100);
            } else if (x > 100) {
                snprintf(out, TOKA_VALUE_LEN, "%.1fGb", static_cast<double>(x) / 100.0);
            } else {
                snprintf(out, TOKA_VALUE_LEN, "%" PRIu64 "Mb", x * 10);
            }
        }
    }
}

}  // namespace

uint32_t handle_FCoELinkSpeed(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    toka_node *port = port_group_of(property);
    toka_node *adapter = port ? port->parent : nullptr;
    if (adapter == nullptr) return 1;
    char wwpn[TOKA_VALUE_LEN] = {};
    uint32_t wwpn_read = 0;
    if (!read_property(port, "FCoEWWPN", wwpn, &wwpn_read)) return wwpn_read;
    if (same_text(wwpn, "00:00:00:00:00:00:00:00")) {
        const uint32_t result = set_prop_val(port, "FCoELinkSpeed", "N/A");
        copy_stored(property, buffer);
        return result;
    }
    const Address a = address_of(property);
    toka::fw::link_status record{};
    const uint32_t status =
        ioctl_get_link_status_v1(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        return fail(toka::status::NicParamsNotRead, status);
    }
    const uint8_t code = record.view().u8(link::kPhysicalPortSpeed);
    const uint32_t qm_type = get_qm_type(adapter);
    // Stores first and copies back from the property, so the buffer shows what the tree holds; the
    // result is that of the store.
    auto store = [&](const char *text) {
        const uint32_t result = set_prop_val(port, "FCoELinkSpeed", "%s", text);
        copy_stored(property, buffer);
        return result;
    };
    if (code == link::kLinkDown) return store(kLinkDown);
    if (qm_type == toka::pci::kQmTypeQM2 || qm_type == toka::pci::kQmTypeVondrel)
        return store(unscaled(code));

    TypeState types;
    // Only these two adapter types have their type state read; for others it keeps its initial
    // content in the comparison below.
    if (qm_type == toka::pci::kQmTypeQM3 || qm_type == toka::pci::kQmTypeFerrox) {
        if (!read_type_state(adapter, port, &types)) return 1;
    }
    char number[TOKA_VALUE_LEN] = {};
    if (!read_property(port, "PortNumber", number)) return 1;
    uint32_t port_number = 0;
    if (!read_number(number, 10, &port_number)) return fail(toka::status::InvalidValue);
    // These two current types take the share from the current profile, all others from the
    // configured one.
    const bool current = same_text(types.current, "Zfab1") || same_text(types.current, "Zfp");
    const FwBuffer reply(TOKA_get_profile(adapter, current ? profile::kCurrent : profile::kConfigured, 0, 0),
                         profile::kReadSize);
    if (!reply) {
        // Without a profile the caller still gets the text stored earlier, together with the
        // error.
        copy_stored(property, buffer);
        return 1;
    }
    const uint64_t bw = fcoe_bandwidth(reply.data(), port_number);
    // Must come before scaled, whose default case would otherwise compute a speed for a code above
    // the top one.
    if (code > link::kTopSpeedCode) return store(kLinkDown);
    // No FCoE function on the port and a share of 0 look alike here; both show the full link
    // speed.
    if (bw == 0) return store(unscaled(code));
    char text[TOKA_VALUE_LEN];
    scaled(code, bw, text);
    return store(text);
}
