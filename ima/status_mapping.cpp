// The library's results as the IMA statuses the host understands.
#include "ima/frame.h"

extern "C" {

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

}  // extern "C"
