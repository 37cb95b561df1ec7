// The one TCP connection of a session with its negotiated connection-level options. Every read of its
// own properties refreshes the parent session; connections are never persistent.
#include "iscsi/handlers.h"
#include "schema/constructors_iscsi.h"
#include "schema/iscsi_rows.h"

namespace toka::schema::iscsi {

namespace {

// Lays out a session's connection as constant rows and lets build_instance turn them into nodes.
// The negotiated options come first because a group row in kConnection refers to them. They are
// bound to handle_internal_property, while the connection's own rows go through
// handle_connection_properties, the handler whose reads refresh the session. The single TCPMSS
// range has to cover both cases, from the lowest value without jumbo frames (1436) to the highest
// with them (8248).
constexpr Child kConnectionNegotiatedLoginOptions[] = {
    chap_method(handle_internal_property, "CHAP method negotiated on the connection."),
    digest_key("HeaderDigest", ACCESS_RO, handle_internal_property, "Negotiated header digest."),
    digest_key("DataDigest", ACCESS_RO, handle_internal_property, "Negotiated data digest."),
    prop("MaxSendDataSegmentLength", ACCESS_RO, VT_INTEGER, "16384", "", 512, 16384, handle_internal_property,
         "Largest data segment the target can receive in one PDU, in bytes."),
    prop(
        "TCPMSS", ACCESS_RO, VT_INTEGER, "1460", "", 1436, 8248, handle_internal_property,
        "When jumbo frame is enabled, the minimum value is 8224 bytes, the maximum value is 8248 bytes, and the default value is 8248 bytes. If jumbo frame is not enabled, the minimum value is 1436 bytes and the maximum value is 1460 bytes."),
};

// Gives both ends of the connection the same shape and handler, so the handler has to tell the two
// rows apart itself. The upper bound is the largest 16-bit port number; the usual iSCSI target
// port, 3260, lies within the range.
constexpr Child port_number(const char *name, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "1024", "", 1024, 65535, handle_connection_properties,
                description);
}

// The two Redirected rows are strings, not a number and an address, because they must be able to
// read "N/A". The default of Status has 25 characters and so fits its limit of 32; a longer state
// text would need a higher limit.
constexpr Child kConnection[] = {
    group("ConnectionNegotiatedLoginOptions", "The login options negotiated on this connection.",
          kConnectionNegotiatedLoginOptions),
    prop("iSCSIConnectionID", ACCESS_RO, VT_INTEGER, "1", "", 1, 32, handle_connection_properties,
         "iSCSI connection ID."),
    prop("Status", ACCESS_RO, VT_STRING, "Connection Status Unknown", "", 0, 32, handle_connection_properties,
         "State of the connection: Logged-in or Connection closed."),
    port_number("SourcePortNumber", "Local TCP port of the connection."),
    port_number("DestinationPortNumber", "TCP port of the target."),
    prop("SourceIPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 0, handle_connection_properties,
         "Local address of the connection (IPv4 or IPv6)."),
    prop("DestinationIPAddress", ACCESS_RO, VT_IPV4, "0.0.0.0", "", 0, 0, handle_connection_properties,
         "Address of the target (IPv4 or IPv6)."),
    prop("RedirectedDestinationPort", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_connection_properties,
         "Port the target redirected the connection to; N/A when it was not redirected."),
    prop("RedirectedDestinationIPAddress", ACCESS_RO, VT_STRING, "0", "", 0, 0, handle_connection_properties,
         "Address the target redirected the connection to; N/A when it was not redirected."),
};
// Evaluated while compiling, so a row that fails the check stops the build instead of surfacing
// when a session is opened.
static_assert(rows_complete(kConnection));

// The description speaks of four connections; the negotiated MaxConnections of 1 is what holds.
constexpr InstanceTemplate kConnectionTemplate{
    "Connection",
    "This group instance corresponds to a connection for a session. A session can have a maximum of four connections.",
    nullptr,
    1,
    "Quilmar/iSCSIPhysicalHBA/LogicalHBA/Target/Session",
    kConnection,
};

}  // namespace

}  // namespace toka::schema::iscsi

toka_node *initialize_Connection(toka_node *parent, toka_node *creator, toka_node *action,
                                 action_param_block *params) {
    // With a limit of one instance, a second call for the same session returns NULL while the
    // first connection still stands.
    return toka::schema::build_instance(toka::schema::iscsi::kConnectionTemplate, parent, creator, action,
                                        params);
}
