// The subsystem's part of start-up: every adapter's configuration signature, and every iSCSI function's
// logical HBA filled from the adapter and the persisted files.
#include <cstring>
#include <string>

#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/openiscsi_hooks.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "firmware/config_signature.h"
#include "firmware/devices.h"
#include "firmware/wrappers.h"
#include "iscsi/file_store.h"
#include "iscsi/file_view.h"
#include "iscsi/interfaces.h"
#include "iscsi/ipv6_addresses.h"
#include "iscsi/isns_servers.h"
#include "iscsi/lhba_setup.h"
#include "iscsi/login_option_store.h"
#include "iscsi/luns.h"
#include "iscsi/route_tables.h"
#include "iscsi/sessions.h"
#include "iscsi/startup.h"
#include "iscsi/targets.h"
#include "schema/constructors_iscsi.h"

namespace {

using namespace toka::iscsi;
using namespace toka::backend;

// Stored for a routable address that is absent, so the property holds a full-length IPv6 text and
// not an empty one.
constexpr char kNoIpv6[] = "0000:0000:0000:0000:0000:0000:0000:0000";
constexpr uint32_t kRoutable = 0x30;

// The state handed from step to step. setup_iscsi fills the logical HBA, its address and the
// arguments; the three group pointers stay null until find_network and find_ipv6 set them, so
// steps that use them must come later.
struct Population {
    toka_node *lhba = nullptr;
    const char *enabled = nullptr;
    toka_node *creator = nullptr;
    toka_node *action = nullptr;
    toka::backend::Address a;
    toka_node *tcpip = nullptr, *nic = nullptr, *ipv6 = nullptr;
    // Becomes the return value of setup_iscsi when a step stops. A step may also leave a failure
    // here and go on; stop_on_failure then acts on it.
    uint32_t result = 0;
};

enum class Next { Go, Stop };

Next store_enabled(Population &p) {
    if (set_prop_val(p.lhba, "Enabled", "%s", p.enabled) == 0) return Next::Go;
    p.result = 1;
    return Next::Stop;
}

// The network groups hang below the function, beside the logical HBA, hence the start from its
// parent. Both groups are required, as later steps use them without a null check.
Next find_network(Population &p) {
    toka_node *network = child_group(p.lhba->parent, "Network");
    p.tcpip = child_group(network, "TCPIPConfiguration");
    p.nic = child_group(network, "NICConfiguration");
    if (p.tcpip != nullptr && p.nic != nullptr) return Next::Go;
    p.result = 1;
    return Next::Stop;
}

Next read_mac(Population &p) {
    char mac[TOKA_VALUE_LEN] = {};
    uint32_t result = 0;
    // The read serves as a check: the text is dropped, but a function whose MAC address cannot be
    // read is not populated further, and the reader's result is passed on.
    if (read_property(p.nic, "MACAddress", mac, &result)) return Next::Go;
    pdebug(LOG_BACKEND, 3, "%s:Failed to get iSCSI MACAddress.\n", __func__);
    p.result = result;
    return Next::Stop;
}

Next find_ipv6(Population &p) {
    p.ipv6 = child_group(p.tcpip, "IPv6Configuration");
    if (p.ipv6 != nullptr) return Next::Go;
    p.result = 1;
    return Next::Stop;
}

Next routable_addresses(Population &p) {
    for (uint32_t i = 0; i < 2; ++i) {
        // The buffer is emptied for each index because the getter leaves it as it was when there
        // is no address; otherwise the second property could repeat the first address. Index 0
        // fills InitiatorRoutableAddress1, index 1 fills InitiatorRoutableAddress2.
        char text[TOKA_VALUE_LEN] = {};
        TOKA_get_IPv6configuration_properties(p.a.qm_port_number, p.a.domain, p.a.phba_port, kRoutable, text,
                                              i);
        const std::string name = "InitiatorRoutableAddress" + std::to_string(i + 1);
        set_prop_val(p.ipv6, name.c_str(), "%s", text[0] != '\0' ? text : kNoIpv6);
    }
    return Next::Go;
}

Next interfaces_routes_arp(Population &p) {
    // The results are joined with OR, so one failed read does not keep the others from running.
    // Two different failures merge: 1 and 8 give 9, so the sum is good for a zero test and not as
    // a single code. This call takes phba_port before domain, unlike the two after it.
    p.result |= get_all_interfaces(p.a.qm_port_number, p.a.phba_port, p.a.domain, p.tcpip);
    p.result |= get_routeEntry_attribs(p.a.qm_port_number, p.a.domain, p.a.phba_port, p.tcpip);
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    p.result |= get_Arp_Entry_attribs(p.a.qm_port_number, p.a.domain, p.a.phba_port, p.tcpip, nullptr,
                                      nullptr, params);
    return Next::Go;
}

Next targets(Population &p) {
    // With the software stack loaded the targets come from the stack in the last step, not from
    // the firmware.
    if (OPEN_ISCSI_DRIVER_LOADED != 0) return Next::Go;
    action_param_block params = {};
    p.result |=
        get_all_targets(p.lhba, p.a.qm_port_number, p.a.domain, p.a.phba_port, 0, nullptr, nullptr, &params);
    return Next::Go;
}

// Sessions and LUNs are read only from an adapter whose interfaces, routes, ARP entries and targets were.
Next stop_on_failure(Population &p) {
    return p.result != 0 ? Next::Stop : Next::Go;
}

// The result is not looked at, so a failed session read neither stops the population nor shows in
// the value setup_iscsi returns.
Next sessions(Population &p) {
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    get_all_sessions(p.lhba, p.a.qm_port_number, p.a.domain, p.a.phba_port, nullptr, p.creator, params);
    return Next::Go;
}

// Works on the Target instances already in the tree, so it has to run after the targets step.
// Returning true for each one keeps the walk going whatever a target's scan gives.
Next luns(Population &p) {
    for_each_instance(p.lhba, "Target", [&](toka_node *target) {
        if (OPEN_ISCSI_DRIVER_LOADED != 0)
            TOKA_op_get_all_luns(nullptr, target, 0);
        else
            rescan_luns(target, p.a.domain, p.a.phba_port, nullptr);
        return true;
    });
    return Next::Go;
}

Next software_stack(Population &p) {
    if (OPEN_ISCSI_DRIVER_LOADED == 0) return Next::Go;
    TOKA_list_op_iscsi_targets(p.lhba->parent, 0);
    TOKA_list_op_sessions_luns(p.lhba->parent);
    return Next::Go;
}

struct PopulationStep {
    const char *name;
    Next (*run)(Population &);
};

// The order is part of the logic: find_network supplies the groups find_ipv6 and the readers need,
// stop_on_failure must follow the reads that gather results, and sessions and LUNs need the
// targets. The names appear in the log line that tells where population stopped.
constexpr PopulationStep kPopulation[] = {
    {"enabled", store_enabled},
    {"network groups", find_network},
    {"MAC address", read_mac},
    {"IPv6 configuration", find_ipv6},
    {"routable IPv6 addresses", routable_addresses},
    {"interfaces, routes and ARP entries", interfaces_routes_arp},
    {"targets", targets},
    {"stop on a failed read", stop_on_failure},
    {"sessions", sessions},
    {"LUNs", luns},
    {"software iSCSI stack", software_stack},
};

// The function's iSNS servers as instances that record the iSNS group's configure action.
uint32_t isns_servers(toka_node *function) {
    toka_node *isns = child_group(function, "iSNS");
    const nhandle *record = toka_nhandle_of(function);
    if (isns == nullptr || record == nullptr) return 1;
    // A block of its own, since get_all_isns overwrites it with the new server's address and port.
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    return get_all_isns(function, record->qm_port_number, 0,
                        static_cast<uint32_t>(get_phba_port_number(function)), isns,
                        internal_get_node(isns, "ConfigureiSNSServer", NODE_ACTION), params);
}

// An adapter whose configuration this library did not write gets default initiator login options. A
// signature that cannot be read is no proof of that, so nothing is removed or written then.
void check_signature(toka_node *adapter, uint32_t qm_port_number, const std::string &adapter_key) {
    toka::fw::config_signature signature{};
    const int32_t instance = toka::backend::instance_number(adapter);
    if (ioctl_get_config_sign(qm_port_number, signature, 0, 0, instance) != 0) {
        pdebug(LOG_BACKEND, 3, "%s:the configuration signature of %s cannot be read\n", __func__,
               adapter_key.c_str());
        return;
    }
    if (signature.view().u32(toka::config_signature::kSignature) != toka::config_signature::kOwnSignature) {
        const std::string key[] = {adapter_key};
        // Drops this adapter's lines from the login options file, so its logical HBAs count as
        // having no record when populate_function asks for defaults. This must therefore happen
        // before the functions are populated.
        files::rewrite_lines(files::File::LoginOptions, [&](std::string_view line, std::string &) {
            return files::line_matches(line, key, true) ? files::Verdict::Drop : files::Verdict::Keep;
        });
    }
    // Written after the old lines are gone: if the process ended in between, the next start-up
    // would still find the foreign signature and repeat the removal.
    TOKA_set_config_signature(qm_port_number, instance);
}

// One function's logical HBA: 0, or 1 when it cannot be made.
uint32_t populate_function(toka_node *function, const std::string &adapter_key) {
    nhandle *record = toka_nhandle_of(function);
    if (record == nullptr) return 1;
    toka_node *lhba = initialize_LogicalHBA(function, nullptr, nullptr, nullptr);
    if (lhba == nullptr) return 1;
    // The three levels that identify the logical HBA in the persisted options: adapter, function
    // and logical HBA. For function 1 the last two are iSCSIPhysicalHBA1 and LogicalHBA0.
    char key[3][TOKA_VALUE_LEN] = {};
    copy_value(key[0], adapter_key);
    copy_value(key[1], "iSCSIPhysicalHBA" + std::to_string(toka::backend::instance_number(function)));
    copy_value(key[2], "LogicalHBA0");
    TOKA_set_ini_loginopts_prop(lhba, key);
    char hba_name[32] = {};
    if (ioctl_get_vmhba_name(record->qm_port_number, hba_name) == 0) {
        // Ends the name by force, so at most 31 characters are used even if the buffer came back
        // full.
        hba_name[sizeof hba_name - 1] = '\0';
        set_prop_val(lhba, "IfName", "%s", hba_name);
    }
    char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN] = {};
    // A failure here is only logged. The logical HBA stays with what was filled so far, the steps
    // below still run and the function counts as done, so one unreadable function does not end
    // start-up for the rest.
    if (setup_iscsi(lhba, "True", nullptr, nullptr, params) != 0)
        pdebug(LOG_BACKEND, 5, "%s:updating lhba properties failed.\n", __func__);
    // The target options come after setup_iscsi because that call creates the target instances.
    TOKA_set_target_loginopts_prop(key, lhba);
    TOKA_set_stp_loginopts_prop(key, lhba);
    if (child_group(function, "iSNS") != nullptr) isns_servers(function);
    return 0;
}

}  // namespace

extern "C" {

// Runs the steps of kPopulation in order until one asks to stop. The parameter block has no name
// because it is not used; the steps that need one make their own.
uint32_t setup_iscsi(toka_node *lhba, const char *enabled, toka_node *creator, toka_node *action,
                     char[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    if (lhba == nullptr || enabled == nullptr) return 1;
    Population p;
    p.lhba = lhba;
    p.enabled = enabled;
    p.creator = creator;
    p.action = action;
    p.a = address_of(lhba);
    for (const PopulationStep &step : kPopulation) {
        if (step.run(p) == Next::Stop) {
            pdebug(LOG_BACKEND, 6, "%s:stopped at %s: %u\n", __func__, step.name, p.result);
            return p.result;
        }
    }
    return 0;
}

// Walks the adapters and their functions, stopping at the first that fails; adapters after it are
// not visited. Without an adapter the result is 1.
uint32_t TOKA_set_lhba_prop(void) {
    toka_node *root = get_node(0);
    if (get_first_instance(root, "Quilmar") == nullptr) return 1;
    // Start-up reads each persisted file once, and the default initiator records of the logical HBAs
    // that have none go to their file in one rewrite.
    const files::View view;
    // Both objects work through their lifetime, so they need names: an unnamed one would end at
    // once. This one is destroyed first, while the view still exists.
    const files::HeldAppends defaults(files::File::LoginOptions);
    uint32_t result = 0;
    for_each_instance(root, "Quilmar", [&](toka_node *adapter) {
        const std::string adapter_key = "Quilmar" + std::to_string(toka::backend::instance_number(adapter));
        // The adapter has no port number of its own here, so its signature is read and written
        // through its first function. An adapter without one ends the walk with 1.
        toka_node *first = get_first_instance(adapter, "iSCSIPhysicalHBA");
        nhandle *record = first != nullptr ? toka_nhandle_of(first) : nullptr;
        if (record == nullptr) {
            result = 1;
            return false;
        }
        check_signature(adapter, record->qm_port_number, adapter_key);
        for_each_instance(adapter, "iSCSIPhysicalHBA", [&](toka_node *function) {
            result = populate_function(function, adapter_key);
            return result == 0;
        });
        return result == 0;
    });
    return result;
}

}  // extern "C"
