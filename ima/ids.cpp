// The id check every entry point makes before it touches the node an id names: the object type the
// caller allows, the node's serial, the kind of node its display name says it is, and the owner.
#include <cstring>

#include "ima/frame.h"
#include "ima/tree_api.h"

namespace {

// What the display name of the node an id names must contain, by object type; NULL refuses the type.
struct TypeRule {
    const char *text;
    bool parent;  // the name tested is the parent's (a TargetPortal or Session stands for its Target)
};

TypeRule rule_of(uint32_t type) {
    switch (type) {
        case IMA_OBJECT_TYPE_LHBA:
            return {"LogicalHBA", false};
        case IMA_OBJECT_TYPE_PHBA:
            return {"iSCSIPhysicalHBA", false};
        case IMA_OBJECT_TYPE_NETWORK_PORTAL:
            return {"TCPIPConfiguration", false};
        case IMA_OBJECT_TYPE_LNP:
            return {"iSCSIPhysicalHBA", false};
        case IMA_OBJECT_TYPE_PNP:
            return {"NICConfiguration", false};
        case IMA_OBJECT_TYPE_TARGET:
            return {"Target", true};
        case IMA_OBJECT_TYPE_LU:
            return {"LUN", false};
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS:
            return {"SendTargetPortal", false};
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET:
            return {"Target", true};
        case IMA_OBJECT_TYPE_CONNECTION:
            return {"Connection", false};
        case IMA_OBJECT_TYPE_SESSION:
            return {"Session", false};
        default:
            return {nullptr, false};
    }
}

}  // namespace

extern "C" {

IMA_API IMA_STATUS CheckParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high,
                                   IMA_UINT32 mask) {
    if (type < 1 || type > 16) return IMA_ERROR_INVALID_OBJECT_TYPE;
    if (type > 15 || (mask & (1u << type)) == 0) return IMA_ERROR_INCORRECT_OBJECT_TYPE;
    return ValidateOidTag(type, owner, low, high);
}

IMA_API IMA_STATUS ValidateOidTag(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high) {
    const TypeRule rule = rule_of(type);
    if (rule.text == nullptr) return IMA_ERROR_INCORRECT_OBJECT_TYPE;
    const int32_t tag = static_cast<int32_t>(low);
    // The serial tells the node the id was made for from a later one that received its tag (the node
    // was deleted, or the tree rebuilt).
    if (high == 0 || ima::tree().node_serial(tag) != high) return IMA_ERROR_OBJECT_NOT_FOUND;
    uint32_t tested = low;
    if (rule.parent && Get_Target_tag(low, &tested) != 0) return IMA_ERROR_OBJECT_NOT_FOUND;
    char name[TOKA_NAME_LEN] = {};
    if (ima::tree().get_node_name(static_cast<int32_t>(tested), name, 1) != 0)
        return IMA_ERROR_OBJECT_NOT_FOUND;
    name[sizeof name - 1] = '\0';
    if (std::strstr(name, rule.text) == nullptr) return IMA_ERROR_OBJECT_NOT_FOUND;
    if (owner != MyOwnerId) return IMA_ERROR_OBJECT_NOT_FOUND;
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
