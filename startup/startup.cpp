// The back end's start-up and shutdown, and the deferred rebuild of the tree.
#include "startup/startup.h"

#include <cstring>

#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/host_services.h"
#include "backend/tree_helpers.h"
#include "engine/backend_hooks.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/devices.h"
#include "firmware/state.h"
#include "host/host.h"
#include "iscsi/startup.h"
#include "startup/enumeration.h"
#include "startup/steps.h"

namespace {

constexpr int kServiceVersion[4] = {1, 0, 99, 0};
constexpr int kHierarchyVersion[2] = {10, 6};
// A start-up whose NIC functions keep changing under it gives up restarting after this many builds;
// the change stays pending for the next outermost library call.
constexpr int kMaxBuilds = 3;

bool starting_up = false;
// Tag-API calls under way, outermost first.
int call_depth = 0;

void close_devices() {
    os_put_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES);
    os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
}

void set_versions(bool found) {
    toka_node *root = get_node(0);
    if (!found) {
        set_prop_val(root, "TOKAServiceVersion", "0");
        set_prop_val(root, "TOKAHierarchyVersion", "0");
        return;
    }
    set_prop_val(root, "TOKAServiceVersion", "%d.%d.%d.%d", kServiceVersion[0], kServiceVersion[1],
                 kServiceVersion[2], kServiceVersion[3]);
    set_prop_val(root, "TOKAHierarchyVersion", "%d.%d", kHierarchyVersion[0], kHierarchyVersion[1]);
}

// One build of the back end's part of the tree. False when no device answered.
bool build() {
    std::memset(toka_glob.port_bitmap, 0, sizeof toka_glob.port_bitmap);
    std::memset(toka_glob.protocol_mask, 0, sizeof toka_glob.protocol_mask);
    toka_glob.cmd_version = 0;
    TOKA_config_dir_permssions();
    // The persisted iSCSI files are checked for damage before anything reads them.
    TOKA_check_for_corrupted_database();
    TOKA_save_file_configuration();

    toka_glob.iscsi_valid_hba =
        static_cast<int32_t>(os_get_port_instances(toka_glob.iscsi_oshandle, TOKA_MAX_DEVICES));
    pdebug(LOG_BACKEND, 6, "%s:iscsi_valid_hba = %d\n", "backend_init", toka_glob.iscsi_valid_hba);
    toka_glob.nic_valid_hba =
        static_cast<int32_t>(os_get_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES));
    // The tree is built from this listing: a change noticed before it no longer matters, and the NIC
    // requests of the start-up go out without listing the functions again.
    toka_glob.nic_change_pending = 0;
    toka_nic_listing_scope(true);
    toka_glob.nic_listing_current = 1;
    pdebug(LOG_BACKEND, 6, "%s:nic_valid_hba = %d\n", "backend_init", toka_glob.nic_valid_hba);
    if (toka_glob.iscsi_valid_hba == 0 && toka_glob.nic_valid_hba == 0) {
        pdebug(LOG_BACKEND, 2, "%s:Trivanta Adapter Not Found.\n", "backend_init");
        toka_set_status(toka::status::NoAdapter);
        return false;
    }

    toka::backend::reset_adapter_identities();
    TOKA_enumerate_iscsi_functions();
    TOKA_enumerate_nic_functions();
    set_port_bitmap();
    prepare_profile_file();
    {
        // The adapters' steps make the profile file anew; it is written only when that changed it.
        const toka::adapter::ProfileRegeneration profiles;
        toka::backend::for_each_instance(get_node(0), "Quilmar", [](toka_node *adapter) {
            toka::backend::run_startup_steps(adapter);
            return true;
        });
    }
    set_versions(true);
    TOKA_set_lhba_prop();
    // One more listing at the end: NIC functions that changed while the tree was being built make the
    // start-up build again.
    toka_glob.nic_listing_current = 0;
    if (refresh_toka_hierarchy() == 0) os_put_nic_port_instances(toka_glob.nic_oshandle, TOKA_MAX_DEVICES);
    toka_nic_listing_scope(false);
    return true;
}

// Takes back what a build made, for the next build on the same ROOT.
void unbuild() {
    TOKA_free_all_node_handles();
    purge_nodes_within(get_node(0), "Quilmar");
    close_devices();
    set_versions(false);
}

}  // namespace

uint32_t backend_init() {
    pdebug(LOG_BACKEND, 6, "%s:Called.\n", __func__);
    pdebug(LOG_BACKEND, 6, "TOKAServiceVersion   = %d.%d.%d.%d\n", kServiceVersion[0], kServiceVersion[1],
           kServiceVersion[2], kServiceVersion[3]);
    pdebug(LOG_BACKEND, 6, "TOKAHierarchyVersion = %d.%d\n", kHierarchyVersion[0], kHierarchyVersion[1]);
    starting_up = true;
    const toka::host::KeepWalks walks;
    for (int attempt = 1; build() && toka_glob.nic_change_pending != 0 && attempt < kMaxBuilds; ++attempt) {
        // The NIC functions changed while the tree was being built from them: build it again from the
        // new listing rather than leave a tree of functions that no longer stand where it says.
        pdebug(LOG_BACKEND, 5, "%s:the NIC functions changed during start-up; building again\n", __func__);
        unbuild();
    }
    starting_up = false;
    return 0;
}

void backend_exit() {
    TOKA_free_all_node_handles();
    close_devices();
    toka_glob.iscsi_valid_hba = 0;
    toka_glob.nic_valid_hba = 0;
}

extern "C" {

uint32_t TOKA_free_all_node_handles(void) {
    toka_node *root = get_node(0);
    if (root != nullptr) toka_release_nhandles(root);
    return 0;
}

uint32_t TOKA_save_file_configuration(void) {
    return 0;
}

uint32_t backend_rebuild_if_pending(void) {
    if (toka_glob.nic_change_pending == 0 || starting_up || toka_client_count() <= 0) return 0;
    pdebug(LOG_BACKEND, 2, "%s:There is a change in TOKA NIC hierarchy.\n", __func__);
    // The client must not be told tags of the new tree as groups its call made.
    toka_discard_new_tags();
    exit_hm();
    init_hm();
    return 1;
}

// The NIC listing read by a call's first NIC request stands for the rest of the outermost call, and for
// that call only: the next call lists the functions again, so a change of the host between two calls
// is noticed by the next one. Outside every call each NIC request lists them. The persisted iSCSI files
// are read once a call in the same way.
void backend_call_begin(void) {
    if (call_depth++ != 0) return;
    toka::host::keep_walks(true);
    toka_nic_listing_scope(true);
    toka::iscsi::begin_operation();
}

uint32_t backend_call_end(void) {
    if (call_depth > 0) --call_depth;
    if (call_depth != 0) return 0;
    toka::iscsi::end_operation();
    toka_nic_listing_scope(false);
    const uint32_t rebuilt = backend_rebuild_if_pending();
    toka::host::keep_walks(false);
    return rebuilt;
}

}  // extern "C"

namespace {

// The engine reaches start-up, shutdown and the call bracket only through its hooks; they are installed
// when the library is loaded, before any client can call TOKA_init.
constexpr toka_backend_hooks kHooks = {backend_init, backend_exit, backend_call_begin, backend_call_end};
const bool hooks_installed = (toka_set_backend_hooks(&kHooks), true);

}  // namespace
