// The entry points the plug-in delivers only to answer "not supported": the host finds them, and learns
// the adapters cannot do what they ask.
#include "ima/frame.h"

extern "C" {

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
