// The plug-in's life with its host: initialisation and cleanup over one shared opening of the library,
// the owner id the host assigns, and the release of what the plug-in handed out.
#include <cstdlib>

#include "ima/frame.h"
#include "ima/tree_api.h"

extern "C" {
IMA_API IMA_UINT32 MyOwnerId = 0;
IMA_API int32_t open_count = 0;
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

}  // extern "C"
