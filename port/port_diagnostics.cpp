// A port's identification and maintenance: its beacon, the transceiver pages, the erase of its port
// and discovery configuration.
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/erase_request.h"
#include "firmware/wrappers.h"
#include "port/handlers.h"
#include "port/port_support.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::copy_stored;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::refuse_on_virtual_function;
using toka::backend::same_text;
using toka::codec::View;
using namespace toka::port;

namespace {

// beacon_state: the physical port in the request, 1 in the reply while the port beacons. beacon_settings:
// the port, 1 to enable, and the beacon and status durations in seconds.
constexpr size_t kBeaconPort = 0, kBeaconState = 0, kBeaconEnable = 1, kBeaconDuration = 2,
                 kStatusDuration = 3;
// trans_recv_params: the u32 page, the physical port, and the reply's 64 u32 words.
constexpr size_t kTransceiverPage = 0, kTransceiverPort = 4, kTransceiverData = 8, kTransceiverWords = 64;

}  // namespace

// A port that cannot beacon is a valid answer and is stored as text; any other command failure
// sets a status and leaves both the property and the buffer alone.
uint32_t handle_BeaconState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t) {
    if (vm_flag) return refuse_on_virtual_function(buffer);
    toka_node *port = port_group_of(property);
    const Address a = address_of(property);
    toka::fw::beacon_state record{};
    View r = record.view();
    // Byte 0 carries the port number out and the beacon state back, so it is read only after the
    // command has succeeded. Before that it still holds the port, and port 1 would look like an
    // active beacon.
    r.put_u8(kBeaconPort, a.phba_port);
    const uint32_t status =
        ioctl_get_beacon_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    uint32_t result;
    if (status == toka::fw::result::kNotSupported) {
        result = set_prop_val(port, "BeaconState", "Not Supported");
    } else if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s: ioctl_get_beacon_state failed with status = %u.\n", __func__, status);
        return fail(toka::status::BeaconReadFailed);
    } else {
        // Only 1 counts as beaconing; 0 and any other value show "Disabled".
        const uint8_t state = r.u8(kBeaconState);
        pdebug(LOG_BACKEND, 6, "%s: beacon_state = %d\n", __func__, state);
        result = set_prop_val(port, "BeaconState", "%s", state == 1 ? "Enabled" : "Disabled");
    }
    // The buffer gets the property's stored text whether or not the write above succeeded, and the
    // write's result is what the caller receives.
    copy_stored(property, buffer);
    return result;
}

// Reads the BeaconState property first, so that an unsupported port or a needless disable is
// settled without a set command. The remaining cases go to the firmware, whose answer is turned
// into a status.
uint32_t do_Beacon(toka_node *group, toka_node *action, char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    char current[TOKA_VALUE_LEN] = {};
    if (!read_property(group, "BeaconState", current)) return 1;
    if (same_text(current, "Not Supported")) return fail(toka::status::BeaconUnsupported);
    const bool enable = same_text(params[2], "Enabled");
    // Disabling a disabled beacon is a success with a status that says so. Enabling an active one
    // is not caught here; the firmware reports it as kBeaconActive below.
    if (!enable && same_text(current, "Disabled")) {
        toka_set_status(toka::status::BeaconAlreadyDisabled);
        return 0;
    }
    // Only enabling needs the durations. A disable may leave them empty, and they are then sent as
    // 0.
    if (enable && (params[0][0] == '\0' || params[1][0] == '\0'))
        return fail(toka::status::BeaconDurationMissing);
    uint32_t beacon = 0, status_duration = 0;
    // The limit of 255 comes from the record, which has one byte for each duration: 256 would be
    // cut to 0 by the casts below. A duration given with a disable is checked as well.
    if ((params[0][0] != '\0' && !toka::backend::read_number_in_place(params[0], 0, 255, &beacon)) ||
        (params[1][0] != '\0' && !toka::backend::read_number_in_place(params[1], 0, 255, &status_duration)))
        return fail(toka::status::InvalidValue);
    const Address a = address_of(action ? action : group);
    toka::fw::beacon_settings record{};
    View r = record.view();
    r.put_u8(kBeaconPort, a.phba_port);
    r.put_u8(kBeaconEnable, enable ? 1 : 0);
    r.put_u8(kBeaconDuration, static_cast<uint8_t>(beacon));
    r.put_u8(kStatusDuration, static_cast<uint8_t>(status_duration));
    const uint32_t status =
        ioctl_set_beacon_state(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == 0) return 0;
    // Each cause gets its own status, but the return value is 1 for all of them, so a caller tells
    // them apart by the status.
    toka_set_status(status == toka::fw::result::kBeaconActive   ? toka::status::BeaconAlreadyActive
                    : status == toka::fw::result::kNotSupported ? toka::status::FwNotSupported
                                                                : toka::status::BeaconSetFailed);
    return 1;
}

uint32_t do_DumpTransceiverData(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    const Address a = address_of(action ? action : group);
    toka::fw::trans_recv_params record{};
    View r = record.view();
    // Any text but "A2", an empty one included, selects page A0, so a wrong page name is not
    // reported.
    r.put_u32(kTransceiverPage, same_text(params[0], "A2") ? 0xA2 : 0xA0);
    // Only the low six bits of the port number go into the request; 0x41 would be sent as 1.
    r.put_u8(kTransceiverPort, a.phba_port & 0x3F);
    const uint32_t status =
        ioctl_vondrel_read_trans_recv(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status == toka::fw::result::kNotSupported) return fail(toka::status::TransceiverDumpUnsupported);
    if (status != 0) return fail(toka::status::TransceiverDumpFailed);
    std::string dump;
    // The words lie back to back from byte 8, so the last one, w = 63, is read at 8 + 252 = 260.
    for (size_t w = 0; w < kTransceiverWords; ++w) {
        char word[16];
        snprintf(word, sizeof word, "%08x ", r.u32(kTransceiverData + 4 * w));
        dump += word;
        // A line feed follows words 15, 31 and 47. Word 63 also ends a row but is left out by the
        // second test.
        if (w % 16 == 15 && w != kTransceiverWords - 1) dump += "\n";
    }
    // Four lines of sixteen words, the last without a line feed: 579 characters.
    toka_set_status_fmt(toka::status::TransceiverDump, dump.c_str());
    return 0;
}

uint32_t do_ErasePortandDiscoveryConfiguration(toka_node *group, toka_node *,
                                               char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    // The refusal comes before any request is built, so a virtual function never reaches the erase
    // command.
    if (vm_flag) return refuse_on_virtual_function();
    const Address a = address_of(group);
    pdebug(LOG_BACKEND, 6, "%s:qm_port_number = %u domainid = %u phba_port = %u\n", __func__,
           a.qm_port_number, a.domain, a.phba_port);
    toka::fw::erase_request record{};
    View r = record.view();
    // The record names the operation and the area separately; kAreaPort is what confines the erase
    // to the port area.
    r.put_u32(toka::erase_request::kOperation, toka::erase_request::kErase);
    r.put_u32(toka::erase_request::kArea, toka::erase_request::kAreaPort);
    const uint32_t status = ioctl_erase_ROM(a.qm_port_number, record, a.domain, a.phba_port, a.transport);
    if (status != 0) {
        // The firmware's own status is handed on with the error, unlike in the beacon and
        // transceiver actions.
        return fail(toka::status::PortEraseFailed, status);
    }
    toka_set_status(toka::status::ConfigurationErased);
    return 0;
}
