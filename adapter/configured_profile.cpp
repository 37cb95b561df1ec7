// The editable values of the configured profile tree. They live in the profile file until SaveProfile
// sends them: a get reads the node's line, a set rewrites it; nothing reaches the adapter here.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/common.h"
#include "adapter/handlers.h"
#include "adapter/profile_file.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"

using toka::backend::fail;

namespace {

using namespace toka;
namespace file = toka::profile_file;

enum class Edit { ProfileId, McType, Protocol, Sriov };

struct Nodes {
    toka_node *function = nullptr;  // Protocol and SRIOVState
    toka_node *port = nullptr;      // MCType, Protocol and SRIOVState
    toka_node *adapter = nullptr;
};

// Walks up from the property: Function, Port, ConfiguredProfile, ProfileManagement, adapter.
bool nodes_of(toka_node *property, Edit edit, Nodes *out) {
    toka_node *n = property != nullptr ? property->parent : nullptr;
    if (edit == Edit::Protocol || edit == Edit::Sriov) {
        out->function = n;
        n = n != nullptr ? n->parent : nullptr;
    }
    if (edit != Edit::ProfileId) {
        out->port = n;
        n = n != nullptr ? n->parent : nullptr;
    }
    toka_node *management = n != nullptr ? n->parent : nullptr;
    out->adapter = management != nullptr ? management->parent : nullptr;
    return out->adapter != nullptr;
}

// The FunctionNumber texts of the port's functions, first first.
std::vector<std::string> port_functions(toka_node *port) {
    std::vector<std::string> numbers;
    backend::for_each_instance(port, "Function", [&](toka_node *f) {
        std::string number;
        if (backend::stored_value(f, "FunctionNumber", number)) numbers.push_back(number);
        return true;
    });
    return numbers;
}

size_t field_of(Edit edit) {
    switch (edit) {
        case Edit::ProfileId:
            return file::kProfileId;
        case Edit::McType:
            return file::kMcType;
        case Edit::Protocol:
            return file::kProtocol;
        default:
            return file::kSriov;
    }
}

// The lines the edit reads and rewrites: the adapter's (none named), the function's, or the port's
// functions'.
std::vector<std::string> targets(const Nodes &n, Edit edit) {
    if (edit == Edit::ProfileId) return {};
    if (edit == Edit::McType) return port_functions(n.port);
    std::string number;
    if (!backend::stored_value(n.function, "FunctionNumber", number)) return {"?"};
    return {number};
}

bool item_listed(const char *list, const char *value) {
    for (const char *item = list; *item != '\0';) {
        const char *comma = strchr(item, ',');
        const size_t n = comma != nullptr ? static_cast<size_t>(comma - item) : strlen(item);
        if (backend::same_text(std::string_view(item, n), value)) return true;
        if (comma == nullptr) break;
        item = comma + 1;
    }
    return false;
}

// A multi-channel type the port may be given: "None", or a whole item of the adapter's SupportedMCTypes.
uint32_t check_mc_type(toka_node *adapter, const char *value) {
    if (backend::same_text(value, "ZqWeave") || backend::same_text(value, "ZqWeaveQBG"))
        return fail(status::ChannelTypeUnsupported);
    if (backend::same_text(value, "None")) return 0;
    char supported[TOKA_VALUE_LEN];
    if (!backend::read_property(backend::child_group(adapter, "ChannelManagement"), "SupportedMCTypes",
                                supported))
        return 1;
    return item_listed(supported, value) ? 0 : fail(status::ChannelTypeUnsupported);
}

uint32_t get(toka_node *property, char buffer[TOKA_VALUE_LEN], Edit edit, const Nodes &n) {
    cprofile_props props;
    const std::vector<std::string> lines = targets(n, edit);
    // The port's type is that of its first function's line; a port without functions keeps its value.
    const char *function = lines.empty() ? nullptr : lines[0].c_str();
    if ((edit == Edit::ProfileId || function != nullptr) &&
        TOKA_get_config_prof_prop(n.adapter, function, &props, edit == Edit::ProfileId ? 0 : 1) == 0)
        set_prop_val(property->parent, property->name, "%s", props.field[field_of(edit)]);
    return backend::copy_stored(property, buffer);
}

uint32_t set(toka_node *property, char buffer[TOKA_VALUE_LEN], Edit edit, const Nodes &n) {
    std::string value(buffer, strnlen(buffer, TOKA_VALUE_LEN - 1));
    if (edit == Edit::ProfileId) {
        uint32_t id = 0;
        if (!backend::read_number(value.c_str(), &id)) return fail(status::ValueNotValid);
        value = std::to_string(id);
    }
    if (edit == Edit::McType && check_mc_type(n.adapter, value.c_str()) != 0) return 1;
    const std::vector<std::string> lines = targets(n, edit);
    // Function 0 always carries a protocol: it cannot be left without one.
    if (edit == Edit::Protocol && backend::same_text(value, "None") && backend::same_text(lines[0], "0x0"))
        value = "NIC";
    if (!file::field_safe(value)) return fail(status::ValueNotValid);
    if (edit != Edit::ProfileId && lines.empty()) return fail(status::ProfileLineMissing);
    uint32_t failed = 0;
    if (edit == Edit::McType) {
        // The lines of all the port's functions change in one rewrite of the file.
        file::Identity who;
        failed =
            !file::identity_of(n.adapter, &who) || file::set_field(who, lines, field_of(edit), value) != 0;
    } else {
        const bool of_function = edit != Edit::ProfileId;
        failed = TOKA_set_config_prof_prop(n.adapter, of_function ? lines[0].c_str() : nullptr, value.c_str(),
                                           of_function ? 1 : 0, static_cast<uint32_t>(field_of(edit)));
    }
    if (failed != 0) return fail(status::ProfileLineMissing);
    set_prop_val(property->parent, property->name, "%s", value.c_str());
    return 0;
}

uint32_t file_property(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op, Edit edit) {
    Nodes n;
    if (!nodes_of(property, edit, &n)) return 1;
    const uint32_t type = get_qm_type(n.adapter);
    if (type == pci::kQmTypeUnknown) return 1;
    if (!adapter::has_profiles(type))
        return backend::store_and_answer(property, buffer, edit == Edit::McType ? "None" : "N/A");
    if (vm_flag != 0 && op == TOKA_OP_GET) {
        backend::copy_value(buffer, "N/A");
        return edit == Edit::ProfileId ? backend::refuse_on_virtual_function() : 0;
    }
    return op == TOKA_OP_SET ? set(property, buffer, edit, n) : get(property, buffer, edit, n);
}

}  // namespace

uint32_t handle_ConfiguredProfile_ProfileId(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return file_property(property, buffer, op, Edit::ProfileId);
}

uint32_t handle_ConfiguredProfile_Port_MCType(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return file_property(property, buffer, op, Edit::McType);
}

uint32_t handle_ConfiguredProfile_Port_Function_Protocol(toka_node *property, char buffer[TOKA_VALUE_LEN],
                                                         uint32_t op) {
    return file_property(property, buffer, op, Edit::Protocol);
}

uint32_t handle_CProf_SRIOVState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    return file_property(property, buffer, op, Edit::Sriov);
}
