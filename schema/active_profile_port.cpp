// One port of the profile the adapter runs now, with its per-protocol function limits.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// The per-protocol physical-function limits, stored from the profile's descriptors.
constexpr Child pf_limit(const char *name, const char *def, int32_t min, int32_t max,
                         const char *description) {
    // A built node points at the name and description given here instead of copying them, so both
    // must be texts that live as long as the process, such as literals.
    return prop(name, ACCESS_RO, VT_INTEGER, def, "", min, max, handle_internal_property, description);
}

// The builder links the rows in this order. In each limit row the default equals the lower bound,
// so a new port is in range before real values are stored: NIC starts at 1, the others at 0.
constexpr Child kActiveProfilePort[] = {
    prop("MCType", ACCESS_RO, VT_LIST, "None", "KVX,Zfab1,Zfab2,Zfp,NPAR,ZqWeave,ZqKVX,ZqWeaveQBG,None", 3, 7,
         handle_internal_property, "Multi-channel type of the port in the active profile."),
    pf_limit("MaxStoragePFCount", "0", 0, 8, "Most storage physical functions the port may carry."),
    pf_limit("MaxNICPFCount", "1", 1, 64, "Most NIC physical functions the port may carry."),
    pf_limit("MaxRoCEPFCount", "0", 0, 64, "Most RoCE physical functions the port may carry."),
    pf_limit("MaxiSCSIPFCount", "0", 0, 64, "Most iSCSI physical functions the port may carry."),
    pf_limit("MaxFCoEPFCount", "0", 0, 64, "Most FCoE physical functions the port may carry."),
};

// Slots run from 0 to 3 under one parent combination; while all four are taken, the builder
// refuses a fifth port with a null result and allocates nothing.
constexpr InstanceTemplate kActiveProfilePortTemplate{
    "Port", "A port of the active profile, with its functions.", nullptr,
    4,      "Quilmar/ProfileManagement/ActiveProfile",           kActiveProfilePort,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_ActiveProfile_Port(toka_node *parent, toka_node *creator, toka_node *action,
                                         action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kActiveProfilePortTemplate, parent, creator, action,
                                        params);
}
