/*
 * Turns the rows of the command table into callable wrappers and spells out by hand those that
 * need a check, a header value or a buffer of their own. Most wrappers hand their Id to run or
 * run_size_query, which take the opcode, subsystem and version from the row's descriptor, resolve
 * its route to a transport and call the channel. Version and PCI function number are held by scope
 * objects, which must outlive the channel call.
 */
#include "firmware/wrappers.h"

#include <cstring>

#include "engine/log.h"
#include "firmware/channel.h"
#include "firmware/codec.h"
#include "firmware/fat_request.h"
#include "firmware/ioctl_descriptors.h"
#include "firmware/ioctl_run.h"
#include "firmware/state.h"

namespace toka::ioctl {

// The argument's meaning depends on the route: a transport for CALLER, an adapter index for
// ADAPTER, ignored for the other two. A negative adapter survives the trip through uint32_t: -1
// arrives as 0xFFFFFFFF, is cast back to -1 and yields TRANSPORT_NO_PHBA.
uint32_t transport_of(Route route, uint32_t argument) {
    switch (route) {
        case Route::CALLER:
            return argument;
        case Route::ADAPTER:
            return get_the_protocol(static_cast<int32_t>(argument));
        case Route::ISCSI:
            return TRANSPORT_ISCSI;
        case Route::NIC:
            return TRANSPORT_NIC;
    }
    return TRANSPORT_NO_PHBA;
}

// The length comes from the caller and not from the descriptor, because caller-sized commands
// share this path with fixed ones.
uint32_t run(Id id, uint32_t qm_port_number, void *payload, uint32_t length, uint8_t domain, uint8_t port,
             uint32_t route_argument) {
    const Descriptor &d = descriptor(id);
    // Must stay a named local: an unnamed temporary would end at its semicolon, before the send.
    VersionScope version(d.version);
    return channel::send(qm_port_number, d.opcode, d.subsystem, payload, length, d.copy_back, domain, port,
                         transport_of(d.route, route_argument));
}

// Sends the descriptor's length, so the probe must hold at least that many bytes.
uint32_t run_size_query(Id id, uint32_t qm_port_number, void *probe, uint16_t *response_length,
                        uint8_t domain, uint8_t port, uint32_t route_argument) {
    const Descriptor &d = descriptor(id);
    VersionScope version(d.version);
    return channel::size_query(qm_port_number, d.opcode, d.subsystem, probe, d.length, response_length,
                               domain, port, transport_of(d.route, route_argument));
}

}  // namespace toka::ioctl

using toka::ioctl::descriptor;
using toka::ioctl::Id;
using toka::ioctl::run;
using toka::ioctl::run_size_query;

// clang-format off
#define TOKA_IOCTL_ROUTE_CALLER transport
#define TOKA_IOCTL_ROUTE_ADAPTER static_cast<uint32_t>(adapter)
// transport_of ignores the argument on the ISCSI and NIC routes; the 0 only fills the parameter.
#define TOKA_IOCTL_ROUTE_ISCSI 0u
#define TOKA_IOCTL_ROUTE_NIC 0u

// The assertion ties the record's size to the row's length, so a mismatch stops the build instead
// of sending a wrong payload length.
#define TOKA_IOCTL_DEFINE_FIXED(name, record, route)                                                         \
    uint32_t name(TOKA_IOCTL_ARGS_FIXED_##route(record)) {                                                   \
        static_assert(toka::fw::record::kSize == descriptor(Id::name).length);                              \
        return run(Id::name, qm_port_number, payload.data(), toka::fw::record::kSize, domain, port,         \
                   TOKA_IOCTL_ROUTE_##route);                                                                \
    }
// No record type backs the buffer here, so the caller vouches that it holds length bytes.
#define TOKA_IOCTL_DEFINE_SIZED(name, record, route)                                                         \
    uint32_t name(TOKA_IOCTL_ARGS_SIZED_##route(record)) {                                                   \
        return run(Id::name, qm_port_number, payload, length, domain, port, TOKA_IOCTL_ROUTE_##route);      \
    }
#define TOKA_IOCTL_DEFINE_SIZEQ(name, record, route)                                                         \
    uint32_t name(TOKA_IOCTL_ARGS_SIZEQ_##route(record)) {                                                   \
        static_assert(toka::fw::record::kSize == descriptor(Id::name).length);                              \
        return run_size_query(Id::name, qm_port_number, probe.data(), response_length, domain, port,        \
                              TOKA_IOCTL_ROUTE_##route);                                                     \
    }
// Rows of these two shapes expand to nothing, which leaves their names free for functions with
// other signatures.
#define TOKA_IOCTL_DEFINE_SPECIAL(name, record, route)
#define TOKA_IOCTL_DEFINE_DIRECT(name, record, route)
// The shape selects the macro, the route its parameter list and route argument. A FIXED row routed
// by ADAPTER thus takes an int32_t adapter and passes it to run as route_argument.
#define TOKA_IOCTL_DEFINE(name, opcode, subsystem, shape, length, record, copy_back, route, version) \
    TOKA_IOCTL_DEFINE_##shape(name, record, route)
// clang-format on

extern "C" {

TOKA_IOCTL_COMMANDS(TOKA_IOCTL_DEFINE)

uint32_t ioctl_get_config_sign(uint32_t qm_port_number, toka::fw::config_signature &payload, uint8_t domain,
                               uint8_t port, int32_t adapter) {
    // Only a NIC adapter is answered early; one with no known protocol still has the command
    // issued, unlike in the set below.
    if (get_the_protocol(adapter) == TRANSPORT_NIC) return 0;
    return run(Id::ioctl_get_config_sign, qm_port_number, payload.data(), payload.kSize, domain, port, 0);
}

uint32_t ioctl_set_config_sign(uint32_t qm_port_number, toka::fw::config_signature &payload, uint8_t domain,
                               uint8_t port, int32_t adapter) {
    const uint32_t protocol = get_the_protocol(adapter);
    if (protocol == TRANSPORT_NIC) return 0;
    if (protocol != TRANSPORT_ISCSI) return 1;
    return run(Id::ioctl_set_config_sign, qm_port_number, payload.data(), payload.kSize, domain, port, 0);
}

uint32_t ioctl_get_macaddress_list(uint32_t qm_port_number, toka::fw::mac_list &payload, uint8_t domain,
                                   uint8_t port, uint32_t transport, uint32_t pf_number) {
    // Compared unsigned, before the narrowing to int16_t. 1022 passes and is stored as 1023, the
    // field's maximum; 1023 would need 1024 and is refused.
    if (pf_number >= static_cast<uint32_t>(TOKA_MAX_PF_NUMBER)) {
        pdebug(LOG_BACKEND, 3, "%s:PCI function %u does not fit the request header\n", __func__, pf_number);
        return 1;
    }
    // Stored plus one because 0 means that no function is named, so function 0 travels as 1.
    toka::ioctl::FunctionScope function(static_cast<int16_t>(pf_number + 1));
    return run(Id::ioctl_get_macaddress_list, qm_port_number, payload.data(), payload.kSize, domain, port,
               transport);
}

uint32_t ioctl_retrieve_fat(uint32_t qm_port_number, void *record, uint32_t record_size, uint8_t domain,
                            uint8_t port, int32_t adapter) {
    toka::codec::View request(record, record_size);
    // Added in 64 bits so that a huge data length cannot wrap: 0xFFFFFFFF plus 20 would be 19 in
    // 32 bits and pass the check below.
    const uint64_t length =
        uint64_t{descriptor(Id::ioctl_retrieve_fat).length} + request.u32(toka::fat_request::kLength);
    if (!request.ok() || length > record_size) {
        pdebug(LOG_BACKEND, 3, "%s:FAT request of %llu bytes does not fit its record of %u bytes\n", __func__,
               static_cast<unsigned long long>(length), record_size);
        return 1;
    }
    // The cast loses nothing, since length is at most record_size here.
    return run(Id::ioctl_retrieve_fat, qm_port_number, record, static_cast<uint32_t>(length), domain, port,
               static_cast<uint32_t>(adapter));
}

uint32_t ioctl_clear_event_log(uint32_t qm_port_number, uint8_t domain, uint8_t port, int32_t adapter) {
    const toka::ioctl::Descriptor &d = descriptor(Id::ioctl_clear_event_log);
    uint8_t zeros[16] = {};
    static_assert(sizeof(zeros) == descriptor(Id::ioctl_clear_event_log).length);
    // Goes to the channel directly with copy-back fixed at 0; the zeros are a local buffer, gone
    // on return.
    return toka::channel::send(qm_port_number, d.opcode, d.subsystem, zeros, d.length, 0, domain, port,
                               get_the_protocol(adapter));
}

uint32_t ioctl_common_get_flow_control(uint32_t qm_port_number, toka::fw::common_flow_control &record,
                                       uint8_t domain, uint8_t port, uint32_t transport) {
    // The length is that of the payload alone. Passing the whole record's size from this offset
    // would run 16 bytes past its end.
    return run(Id::ioctl_common_get_flow_control, qm_port_number, record.data() + toka::fw::kPayloadOffset,
               descriptor(Id::ioctl_common_get_flow_control).length, domain, port, transport);
}

uint32_t ioctl_mgmt_flow_control(uint32_t qm_port_number, toka::fw::mgmt_flow_control &record, uint8_t domain,
                                 uint8_t port) {
    return run(Id::ioctl_mgmt_flow_control, qm_port_number, record.data() + toka::fw::kPayloadOffset,
               descriptor(Id::ioctl_mgmt_flow_control).length, domain, port, 0);
}

uint32_t ioctl_get_plogintgtidbuffersize(uint32_t qm_port_number, uint16_t *response_length, uint8_t domain,
                                         uint8_t port) {
    // The probe is scratch space: only the length stored through response_length reaches the
    // caller.
    uint8_t probe[40] = {};
    static_assert(sizeof(probe) == descriptor(Id::ioctl_get_plogintgtidbuffersize).length);
    return run_size_query(Id::ioctl_get_plogintgtidbuffersize, qm_port_number, probe, response_length, domain,
                          port, 0);
}

}  // extern "C"
