// The id check every entry point makes before it touches the node an id names: the object type the
// caller allows, the node's serial, the kind of node its display name says it is (the group's name
// exactly, with only an instance number after it), and the owner.
#include <cstring>

#include "ima/frame.h"
#include "ima/tree_api.h"

namespace {

// The node an id of a type names, by its display name: the group's name alone for a static group, the
// name followed by its decimal instance number for an instance group. A TargetPortal stands for its
// Target, so a TARGET id names a TargetPortal below a Target. NULL refuses the type.
struct TypeRule {
    const char *name;
    bool instance;
    const char *parent = nullptr;  // the instance group the node must stand in, when it matters
};

TypeRule rule_of(uint32_t type) {
    switch (type) {
        case IMA_OBJECT_TYPE_LHBA:
            return {"LogicalHBA", true};
        case IMA_OBJECT_TYPE_PHBA:
        case IMA_OBJECT_TYPE_LNP:
            return {"iSCSIPhysicalHBA", true};
        case IMA_OBJECT_TYPE_NETWORK_PORTAL:
            return {"TCPIPConfiguration", false};
        case IMA_OBJECT_TYPE_PNP:
            return {"NICConfiguration", false};
        case IMA_OBJECT_TYPE_TARGET:
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET:
            return {"TargetPortal", true, "Target"};
        case IMA_OBJECT_TYPE_LU:
            return {"LUN", true};
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS:
            return {"SendTargetPortal", true};
        case IMA_OBJECT_TYPE_CONNECTION:
            return {"Connection", true};
        case IMA_OBJECT_TYPE_SESSION:
            return {"Session", true};
        default:
            return {nullptr, false};
    }
}

// Whether the group the tag names has the display name `name`, followed for an instance group by its
// decimal instance number and nothing else (compared case-sensitively: "NICLogicalHBA0" is no
// LogicalHBA, "TargetLoginOptions" no Target).
bool named(uint32_t tag, const char *name, bool instance) {
    char display[TOKA_NAME_LEN] = {};
    if (ima::tree().get_node_name(static_cast<int32_t>(tag), display, 1) != 0) return false;
    display[sizeof display - 1] = '\0';
    const size_t length = std::strlen(name);
    if (std::strncmp(display, name, length) != 0) return false;
    const char *number = display + length;
    if (!instance) return *number == '\0';
    if (*number == '\0') return false;
    for (; *number != '\0'; ++number)
        if (*number < '0' || *number > '9') return false;
    return true;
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
    if (rule.name == nullptr) return IMA_ERROR_INCORRECT_OBJECT_TYPE;
    const int32_t tag = static_cast<int32_t>(low);
    // The serial tells the node the id was made for from a later one that received its tag (the node
    // was deleted, or the tree rebuilt).
    if (high == 0 || ima::tree().node_serial(tag) != high) return IMA_ERROR_OBJECT_NOT_FOUND;
    if (!named(low, rule.name, rule.instance)) return IMA_ERROR_OBJECT_NOT_FOUND;
    uint32_t parent = 0;
    if (rule.parent != nullptr && (Get_Target_tag(low, &parent) != 0 || !named(parent, rule.parent, true)))
        return IMA_ERROR_OBJECT_NOT_FOUND;
    if (owner != MyOwnerId) return IMA_ERROR_OBJECT_NOT_FOUND;
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
