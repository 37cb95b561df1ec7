// Saving a port's channel settings before a profile save rebuilds its channels, and sending them back.
#include <cstdio>
#include <cstring>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "port/channel_profile.h"
#include "port/exports.h"
#include "port/handlers.h"
#include "port/mc_type_state.h"

using toka::backend::read_number;
using toka::backend::read_property;
using toka::backend::same_text;
using toka::backend::stored_value;
using namespace toka::port;

namespace {

// The code saved for an MCType text as the profile trees write it; 0 for a text that names none.
uint16_t saved_code(const char *text) {
    // The codes follow neither the table order nor a gapless range (9 is absent), so the lookup
    // goes by name. Code 1, "None", is the value TOKA_reset_mc_props tests before it leaves a port
    // alone.
    static constexpr struct {
        const char *name;
        uint16_t code;
    } kTypes[] = {{"None", 1}, {"KVX", 2},    {"Zfab1", 4},   {"Zfab2", 7},     {"NPAR", 5},
                  {"Zfp", 6},  {"ZqKVX", 10}, {"ZqWeave", 3}, {"ZqWeaveQBG", 8}};
    for (const auto &t : kTypes)
        if (same_text(text, t.name)) return t.code;
    // TOKA_save_mc_props takes 0 as "nothing to store" and leaves the record's mc_type as the
    // caller supplied it.
    return 0;
}

// Gives 0 for a text that does not parse, even if read_number touched n before it failed, so an
// unreadable number in a channel is saved as 0 and does not stop the save.
uint32_t decimal_or_zero(const char *text) {
    uint32_t n = 0;
    return read_number(text, 10, &n) ? n : 0;
}

// A port's ChannelManagement group: the tree keeps no trace of a class whose last instance went, so a
// port without channels is told from a group that never holds any by the group itself.
bool holds_channels(toka_node *group) {
    return toka::backend::is_group_named(group, "ChannelManagement");
}

// Goes through the ConfigureQoS action instead of a firmware command of its own, so the limits
// travel as decimal text in the first two parameters and the others stay empty. The channel node
// stands for both the group and the action. The status comes back unchanged because the caller has
// to tell 285 from other failures.
uint32_t configure_qos(toka_node *channel, uint32_t bw_min, uint32_t bw_max) {
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    snprintf(params[0], sizeof params[0], "%d", static_cast<int32_t>(bw_min));
    snprintf(params[1], sizeof params[1], "%d", static_cast<int32_t>(bw_max));
    return do_ConfigureQoS(channel, channel, params);
}

// Sends one saved channel's LPVID (when the channel is still that NIC function) and logical link state.
bool restore_channel(toka_node *adapter, toka_node *port, toka_node *channel, const mc_prop &saved) {
    TypeState types;
    // The type state is read before anything is sent, since both settings below pass the current
    // type and the reboot state along. A failed read therefore leaves this channel's LPVID and
    // link state untouched.
    if (!read_type_state(adapter, port, &types)) return false;
    toka_node *type = internal_get_node(channel, "Type", NODE_PROPERTY);
    toka_node *lpvid = internal_get_node(channel, "LPVID", NODE_PROPERTY);
    if (type == nullptr || lpvid == nullptr) return false;
    // The copy has one byte more than func_type, and the precision in the format stops the read at
    // the field's end, so a record whose 32 bytes hold no terminator can still be compared.
    char saved_type[sizeof saved.func_type + 1] = {};
    snprintf(saved_type, sizeof saved_type, "%.*s", static_cast<int>(sizeof saved.func_type),
             saved.func_type);
    std::string now;
    stored_value(channel, "Type", now);
    // Position alone does not prove that this is the same channel after a rebuild, so the LPVID
    // goes back only when the Type text is unchanged and contains "NIC". A channel that fails this
    // test still gets its link state below.
    if (same_text(now, saved_type) && now.find("NIC") != std::string::npos) {
        char text[16];
        snprintf(text, sizeof text, "%d", saved.vlan_id);
        // A saved 0 stands for "N/A" as well as for 0, so no command is sent for it and only the
        // property is set to "0". A saved 100 is both sent and stored as "100".
        if (saved.vlan_id != 0)
            TOKA_set_mchannel_params(adapter, channel, lpvid, text, types.current, types.reboot);
        set_prop_val(channel, "LPVID", "%s", text);
    }
    toka_node *link = internal_get_node(channel, "LogicalLinkState", NODE_PROPERTY);
    if (link == nullptr) return false;
    // The save records 1 for every text other than "Enabled", so such a state comes back as
    // "Disabled".
    const char *state = saved.lld != 0 ? "Disabled" : "Enabled";
    TOKA_set_mchannel_params(adapter, channel, link, state, types.current, types.reboot);
    set_prop_val(channel, "LogicalLinkState", "%s", state);
    return true;
}

}  // namespace

extern "C" uint32_t TOKA_save_mc_props(toka_node *cm, mc_prop (*table)[kSavedChannels], uint32_t port_index,
                                       uint32_t *count) {
    // The index is checked before it selects a row. The count is written only at the successful
    // end, so after a failure the caller's value is unchanged.
    if (cm == nullptr || table == nullptr || count == nullptr || port_index >= kSavedPorts) return 1;
    toka_node *port = cm->parent;
    toka_node *adapter = port != nullptr ? port->parent : nullptr;
    if (adapter == nullptr) return 1;
    toka_node *profiles = toka::backend::child_group(adapter, "ProfileManagement");
    toka_node *active = toka::backend::child_group(profiles, "ActiveProfile");
    char interface[TOKA_VALUE_LEN] = {};
    if (active == nullptr || !read_property(port, "InterfaceType", interface)) return 1;
    mc_prop *row = table[port_index];
    // A port with interface type "Unknown" is saved without a look at the active profile, and its
    // first record's mc_type keeps the caller's content.
    if (!same_text(interface, "Unknown")) {
        char name[TOKA_NAME_LEN];
        snprintf(name, sizeof name, "Port%u", port_index);
        toka_node *active_port = toka::backend::child_group(active, name);
        if (active_port == nullptr) return 1;
        char type[TOKA_VALUE_LEN] = {};
        if (!read_property(active_port, "MCType", type)) type[0] = '\0';
        if (const uint16_t code = saved_code(type)) row[0].mc_type = code;
    }
    toka_node *first = get_first_instance(cm, "Channel");
    // Without a channel, 317 is returned only when the group is not a ChannelManagement group. An
    // empty ChannelManagement group goes on and succeeds with a count of 0.
    if (first == nullptr && !holds_channels(cm)) return 317;
    uint32_t n = 0;
    // Records are filled by position in the walk, not by instance number, and TOKA_reset_mc_props
    // counts the same way. The walk ends at the first node without a valid instance number or when
    // the row is full.
    for (toka_node *ch = first;
         ch != nullptr && toka::backend::instance_number(ch) >= 0 && n < kSavedChannels;
         ch = toka::backend::next_instance(ch), ++n) {
        mc_prop &p = row[n];
        std::string bw_min, bw_max, lpvid, link_state, type;
        stored_value(ch, "MinBandWidth", bw_min);
        stored_value(ch, "MaxBandWidth", bw_max);
        stored_value(ch, "LPVID", lpvid);
        stored_value(ch, "LogicalLinkState", link_state);
        stored_value(ch, "Type", type);
        p.bw_min = decimal_or_zero(bw_min.c_str());
        p.bw_max = decimal_or_zero(bw_max.c_str());
        p.vlan_id = same_text(lpvid, "N/A") ? 0 : static_cast<uint16_t>(decimal_or_zero(lpvid.c_str()));
        p.lld = same_text(link_state, "Enabled") ? 0 : 1;
        snprintf(p.func_type, sizeof p.func_type, "%s", type.c_str());
    }
    *count = n;
    return 0;
}

extern "C" uint32_t TOKA_reset_mc_props(toka_node *cm, mc_prop (*table)[kSavedChannels], uint32_t port_index,
                                        const p_protocol *protocols, uint32_t count) {
    if (cm == nullptr || table == nullptr || protocols == nullptr || port_index >= kSavedPorts) return 1;
    const mc_prop *row = table[port_index];
    // Both ends of the change matter: the type saved before it and the type the new profile gives
    // the port. If either is 1, the call succeeds before it looks at the tree.
    if (row[0].mc_type == 1 || protocols[port_index].mc_type == 1) return 0;
    toka_node *port = cm->parent;
    toka_node *adapter = port != nullptr ? port->parent : nullptr;
    if (adapter == nullptr) return 1;
    toka_node *first = get_first_instance(cm, "Channel");
    if (first == nullptr) return holds_channels(cm) ? 0 : 1;
    uint32_t i = 0;
    for (toka_node *ch = first; ch != nullptr && toka::backend::instance_number(ch) >= 0;
         ch = toka::backend::next_instance(ch), ++i) {
        // With a count of 2 and four channels, positions 0 and 1 get their saved settings back,
        // while 2 and 3 have their QoS set to 0 and 0.
        if (i < count && i < kSavedChannels) {
            // QoS goes first because its status decides about the rest. A refusal ends the walk
            // before this channel's LPVID and link state are sent, and channels handled earlier
            // keep what they were given.
            const uint32_t qos = configure_qos(ch, row[i].bw_min, row[i].bw_max);
            // A type that forbids QoS changes forbids the rest too: the port keeps what it has.
            if (qos != 0) return qos == 285 ? 0 : 1;
            if (!restore_channel(adapter, port, ch, row[i])) return 1;
        } else {
            // The status is only logged here, so a refusal on a channel without a saved record
            // does not end the walk.
            const uint32_t qos = configure_qos(ch, 0, 0);
            pdebug(LOG_BACKEND, 6, "%s:QoS of an unsaved channel = %u\n", __func__, qos);
        }
    }
    return 0;
}
