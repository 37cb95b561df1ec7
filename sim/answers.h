// The firmware's standard answers, grouped by what they serve. Each group registers its answers with
// Simulator::answer; whoever adds a firmware command to the library adds its answer to a group here.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "firmware/codec.h"
#include "sim/sim.h"

namespace toka::sim {

// Firmware statuses every group of answers gives.
constexpr uint8_t kStatusBadRequest = 3;
constexpr uint8_t kStatusPayloadTooShort = 4;
// A privileged command on a virtual function: refused with the firmware's privilege status.
constexpr uint8_t kStatusRefused = 5;
constexpr uint16_t kAdditionalPrivilege = 96;

// Whether the command's payload holds `length` bytes.
inline bool fits(const Command &c, size_t length) {
    return c.payload.size() >= length;
}

// The answer to a payload shorter than the record: the firmware names the length it needs.
inline Answer too_short(uint32_t needed) {
    Answer a;
    a.status = kStatusPayloadTooShort;
    a.response_length = needed;
    return a;
}

// The answer to a privileged command that came through a virtual function.
inline Answer privilege_refused() {
    return {kStatusRefused, kAdditionalPrivilege, std::nullopt};
}

// The answer to a request whose fields the firmware cannot take (a wrong handle, action or selector).
inline Answer bad_request() {
    return {kStatusBadRequest, 0, std::nullopt};
}

// The whole payload of the command, as the answer reads and writes it.
inline codec::View payload(Command &c) {
    return codec::View(c.payload.data(), c.payload.size());
}

// The text of a field of `field` bytes at `offset`: up to its first NUL, at most 256 characters.
inline std::string text_at(codec::View &v, size_t offset, size_t field) {
    char text[257] = {};
    v.get_text(offset, field, text, sizeof text);
    return text;
}

// The iSCSI initiator of the function the command came through.
inline IscsiInitiator &initiator(Command &c) {
    return c.function->initiator;
}

// Copies a model record into the reply, or out of the request into the model, after the size check.
template <size_t N>
Answer reply_record(Command &c, const std::array<uint8_t, N> &record) {
    if (!fits(c, N)) return too_short(N);
    std::memcpy(c.payload.data(), record.data(), N);
    return {};
}
template <size_t N>
Answer take_record(Command &c, std::array<uint8_t, N> &record) {
    if (!fits(c, N)) return too_short(N);
    std::memcpy(record.data(), c.payload.data(), N);
    return {};
}

// The maintenance part of the core-dump properties: versions, interface register, ASIC id and the
// number of components.
void put_coredump_identity(const Adapter &adapter, codec::View &reply);

// Every group below, in order; the constructor of Simulator runs it.
void install_standard_answers(Simulator &sim);

// Identity and start-up: controller attributes, management service, OEM parameters, MAC addresses,
// configuration signature, PCI configuration reads and the core-dump properties the VF probe reads.
void install_identity_answers(Simulator &sim);
// Flash writes and component reports, and the FAT.
void install_maintenance_answers(Simulator &sim);
// The additional controller attributes.
void install_controller_answers(Simulator &sim);
// The rest of start-up: the PCI function mapping and the switch type.
void install_startup_answers(Simulator &sim);
// The iSCSI function's network: interface, addresses, gateways, routes, ARP, link and boot records.
void install_iscsi_net_answers(Simulator &sim);
// The iSCSI initiator: name record, QoS, discovery record, target database and persistent entries.
void install_iscsi_target_answers(Simulator &sim);
// The iSCSI initiator's logins and sessions: persistent entries, login, the session table, logout, boot
// flag and session configuration.
void install_iscsi_session_answers(Simulator &sim);
// The SCSI pass-through to the storage behind the sessions.
void install_iscsi_scsi_answers(Simulator &sim);
// SendTargets discovery: the request and its continuation. A discovery login opens its session through
// open_discovery_session, and a logout of one ends it through end_discovery_session (false: no such
// discovery session).
void install_iscsi_discovery_answers(Simulator &sim);
Answer open_discovery_session(Command &c, const Address &address, uint16_t port);
bool end_discovery_session(Command &c, uint32_t handle);
// What the firmware does at power-on: it logs each persistent entry in again, as its add did, when the
// portal lets the login in.
void log_in_persistent_entries(Function &f);
// What the firmware's target list holds after a power cycle: the targets of the persistent entries and
// the boot targets of the function's port in flash, each with its portals.
void rebuild_targets(const Adapter &adapter, Function &f);
// The ports: PHY, state, speed, 10GBASE-T counters, LLDP, DCBX and the firmware configuration.
void install_port_answers(Simulator &sim);

}  // namespace toka::sim
