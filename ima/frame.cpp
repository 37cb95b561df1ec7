// Life cycle, the id check, the status mapping, the log and the entry points that only answer "not
// supported".
#include "ima/frame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ima/tree_api.h"
#include "toka/plugin_access.h"

extern "C" {
IMA_API IMA_UINT32 MyOwnerId = 0;
IMA_API int32_t open_count = 0;
IMA_API IMA_UINT32 discover_status = 0;
}

namespace {

uint32_t g_initialised = 0;

// The library is opened once for the plug-in however often the host initialises it. A failed open is
// not counted, so the host's matching cleanup closes nothing and the next init tries again.
uint32_t open_library() {
    if (g_initialised == 0) {
        const uint32_t result = ima::tree().init();
        if (result != 0) {
            ppdebug("TOKA_init status is %d\n", static_cast<int>(result));
            return result;
        }
        g_initialised = 1;
    }
    ++open_count;
    return 0;
}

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

IMA_API void driver_open(void) {
    (void)open_library();
}

IMA_API void driver_close(void) {
    if (g_initialised != 1 || open_count <= 0) return;
    if (--open_count == 0) {
        ima::tree().exit();
        g_initialised = 0;
    }
}

IMA_API IMA_STATUS IMA_VMW_PluginInit(IMA_UINT32 owner_id) {
    if (open_library() != 0) return IMA_STATUS_ERROR;
    MyOwnerId = owner_id;
    return IMA_STATUS_SUCCESS;
}

IMA_API void IMA_VMW_PluginCleanup(void) {
    driver_close();
}

IMA_API IMA_STATUS IMA_FreeMemory(void *memory) {
    std::free(memory);
    return IMA_STATUS_SUCCESS;
}

IMA_API void ppdebug(const char *format, ...) {
    if (format == nullptr) return;
    FILE *log = toka_plugin_open_log();
    if (log == nullptr) return;
    va_list ap;
    va_start(ap, format);
    std::vfprintf(log, format, ap);
    va_end(ap);
    std::fflush(log);
    std::fclose(log);
}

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
    char name[35] = {};
    if (ima::tree().get_node_name(static_cast<int32_t>(tested), name, 1) != 0)
        return IMA_ERROR_OBJECT_NOT_FOUND;
    name[sizeof name - 1] = '\0';
    if (std::strstr(name, rule.text) == nullptr) return IMA_ERROR_OBJECT_NOT_FOUND;
    if (owner != MyOwnerId) return IMA_ERROR_OBJECT_NOT_FOUND;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_UINT32 ErrorCheck(IMA_UINT32 result) {
    switch (result) {
        case 0:
            return IMA_STATUS_SUCCESS;
        case 0xFFFFFFFFu:
            return IMA_ERROR_OBJECT_NOT_FOUND;
        case 1:
            ppdebug("in Error check and failed in TOKA\n");
            return IMA_ERROR_INVALID_PARAMETER;
        case 6:  // invalid value
        case 7:  // out of range
        case 8:  // wrong length
        case 9:  // parameter missing
            return IMA_ERROR_INVALID_PARAMETER;
        case 20:  // no such instance
            return IMA_ERROR_OBJECT_NOT_FOUND;
        default:
            // An IMA status passes; a library code of its own would mean nothing to the host.
            return result >= 0x80000000u ? result : IMA_STATUS_ERROR;
    }
}

IMA_API IMA_STATUS IMA_GetPluginProperties(IMA_OID plugin, IMA_PLUGIN_PROPERTIES *props) {
    (void)plugin;
    return props == nullptr ? IMA_ERROR_INVALID_PARAMETER : IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_PersistHbaParameters(IMA_OID hba) {
    (void)hba;
    return IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_VMW_SetDebugLevel(IMA_UINT32 a, IMA_UINT32 b, IMA_UINT32 c, IMA_UINT32 d) {
    (void)a, (void)b, (void)c, (void)d;
    return IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_VMW_SetMtu(IMA_OID phba, IMA_UINT32 mtu) {
    (void)mtu;
    const IMA_STATUS s = ima::check(phba, ima::bit(IMA_OBJECT_TYPE_PHBA));
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}

}  // extern "C"
