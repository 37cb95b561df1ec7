// Opening and closing the library: the client count, the build and teardown of the tree, and ROOT with
// its three properties.
#include <cstring>
#include <string>

#include "engine/backend_hooks.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "host/host.h"

hm_hierarchy hierarchy_name_ = {};

namespace {

int32_t client_count = 0;

// ROOT and its properties live for the whole process; each build only gives them fresh payloads.
char root_name[] = "ROOT";
char root_description[] = " ";
toka_node root_node = {};

struct RootProperty {
    char *name;
    char *description;
    uint32_t access;
    uint8_t type;
    const char *value;
    const char *valid;
    int32_t min;
    int32_t max;
    prop_handler handler;
};

char service_version_name[] = "TOKAServiceVersion";
char service_version_description[] = "This property specifies the version number of the TokaService.";
char hierarchy_version_name[] = "TOKAHierarchyVersion";
char hierarchy_version_description[] = "This property specifies the version number of the TOKA hierarchy.";
char debug_level_name[] = "TOKADebugLevel";
char debug_level_description[] =
    "This property specifies the TOKADebugLevel. Possible values are 0 - Disabled, 1 - FATAL, 2 - CRITICAL, 3 - ERROR, 4 - WARNING, 5 - INFORMATION, 6 - DEBUG. By default TOKADebugLevel is 3 - Error. If TOKA or system is restarted TOKADebugLevel will be the default value.";

const RootProperty root_properties[] = {
    {service_version_name, service_version_description, ACCESS_RO, VT_STRING, "0", "", 5, 32,
     handle_internal_property},
    {hierarchy_version_name, hierarchy_version_description, ACCESS_RO, VT_STRING, "0", "", 3, 32,
     handle_internal_property},
    {debug_level_name, debug_level_description, ACCESS_RW, VT_LIST, "3", "0,1,2,3,4,5,6", 5, 11,
     handle_TOKADebugLevel},
};
constexpr size_t kRootProperties = sizeof root_properties / sizeof root_properties[0];
toka_node root_property_nodes[kRootProperties] = {};

void reset_static_node(toka_node &n, char *name, char *description, uint32_t kind, void *payload) {
    n = toka_node{};
    n.kind = kind;
    n.name = name;
    n.description = description;
    n.parent = &root_node;
    n.payload = payload;
}

// Everything this build made goes again (the back end's records and devices first, when it ran, then
// the tree and its tables), so that a failed build leaves nothing, and the client learns why.
uint32_t fail_build(uint32_t failures_before, bool backend_ran) {
    if (backend_ran) toka_backend().exit();
    hm_release_hierarchy(&hierarchy_name_);
    if (toka_failed_allocations() != failures_before)
        toka_set_status(toka::status::NoMemory);
    else if (toka_last_status_code == 0)
        toka_set_status(toka::status::BuildFailed);
    pdebug(LOG_ENGINE, 2, "%s:%s\n", "init_hm_data", toka_last_status_string);
    return 1;
}

}  // namespace

int32_t toka_client_count() {
    return client_count;
}

uint32_t init_hm_data() {
    // A step of the build that could not get memory may have gone on without what it wanted (a group,
    // a record, a value): a tree built that way is partial, so any failed allocation fails the build.
    const uint32_t failures_before = toka_failed_allocations();
    hierarchy_name_.root = &root_node;
    hierarchy_name_.name = "";
    hierarchy_name_.highest_valid_tag = TOKA_HIGHEST_VALID_TAG;
    if (hm_setup_hierarchy(&hierarchy_name_) != 0) return fail_build(failures_before, false);

    auto *root_payload = static_cast<group_payload *>(toka_tree_alloc(sizeof(group_payload)));
    if (root_payload == nullptr) return fail_build(failures_before, false);
    std::memset(root_payload, 0, sizeof *root_payload);
    root_payload->first_child = root_payload->last_child = &root_node;
    reset_static_node(root_node, root_name, root_description, NODE_GROUP, root_payload);
    if (add_node(&root_node, &hierarchy_name_) < 0) {
        toka_dfree(root_payload);
        root_node.payload = nullptr;
        return fail_build(failures_before, false);
    }

    for (size_t i = 0; i < kRootProperties; ++i) {
        const RootProperty &p = root_properties[i];
        auto *payload = static_cast<prop_payload *>(toka_tree_alloc(sizeof(prop_payload)));
        if (payload == nullptr) return fail_build(failures_before, false);
        std::memset(payload, 0, sizeof *payload);
        refer_value(payload, p.value);
        payload->valid_values = p.valid != nullptr ? p.valid : "";
        payload->handler = p.handler;
        payload->access = p.access;
        payload->type = p.type;
        payload->min = p.min;
        payload->max = p.max;
        toka_node &node = root_property_nodes[i];
        reset_static_node(node, p.name, p.description, NODE_PROPERTY, payload);
        if (add_node(&node, &hierarchy_name_) < 0) {
            toka_dfree(payload);
            node.payload = nullptr;
        }
    }

    const uint32_t backend_result = toka_backend().init();
    if (backend_result != 0 || toka_failed_allocations() != failures_before)
        return fail_build(failures_before, true);
    return 0;
}

void exit_hm_data() {
    toka_backend().exit();
}

uint32_t init_hm() {
    return init_hm_data();
}

void exit_hm() {
    // The back end frees the records it hung on groups while the groups still exist.
    exit_hm_data();
    while (hierarchy_count > 0) hm_release_hierarchy(hierarchy_table[0]);
}

extern "C" {

TOKA_EXPORT uint32_t TOKA_init(void) {
    // Refused before the log or any file is opened: a host that cannot start leaves no trace.
    if (std::string why; client_count == 0 && !toka::host::run_opening_step(&why)) {
        toka_set_status_fmt(toka::status::HostNotOpened, why.c_str());
        return toka::status::HostNotOpened.code;
    }
    pdebug(LOG_ENGINE, 6, "--- entering %s ---\n", __func__);
    toka_reset_last_status();
    toka_open_log();
    TOKA_update_loglevel();
    ++client_count;
    pdebug(LOG_ENGINE, 5, "New client #%d!\n", client_count);
    uint32_t result = 0;
    if (client_count == 1) {
        std::memset(toka_current_hierarchy, 0, sizeof toka_current_hierarchy);
        result = init_hm();
        if (result != 0) --client_count;
    }
    pdebug(LOG_ENGINE, 6, "--- leaving %s ---\n", __func__);
    return result;
}

TOKA_EXPORT uint32_t TOKA_exit(void) {
    pdebug(LOG_ENGINE, 6, "--- entering %s ---\n", __func__);
    toka_reset_last_status();
    if (client_count <= 0) return 0;
    pdebug(LOG_ENGINE, 5, "Client disconnecting #%d\n", client_count);
    if (--client_count > 0) return 0;
    exit_hm();
    pdebug(LOG_ENGINE, 6, "--- leaving %s ---\n", __func__);
    toka_close_log();
    return 0;
}

}  // extern "C"
