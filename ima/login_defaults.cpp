// The two login-parameter reads the login-parameter entry points share: a numeric default of the
// logical HBA, and a boolean of the logical HBA's defaults or of the id's own login options.
#include <strings.h>

#include <cstring>

#include "ima/frame.h"
#include "ima/owners.h"

extern "C" {

// The node's serial and owner are not checked here, so callers must have passed the id through
// ima::check first. Only three members of the record are written, and only on success; the caller
// clears the others.
IMA_API IMA_STATUS GetInitiatorDefaultLoginParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low,
                                                      IMA_UINT32 high, IMA_MIN_MAX_VALUE *out,
                                                      const char *name) {
    (void)owner, (void)high;
    if (out == nullptr || name == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t lhba = 0;
    uint32_t r = ima::logical_hba_of(type, low, &lhba);
    char value[TOKA_VALUE_LEN] = {};
    // The value comes from the logical HBA's defaults even when the id names a target or a
    // discovery address.
    if (r == 0) r = GetTokaVal(lhba, "InitiatorDefaultLoginOptions", name, value);
    if (r != 0) return ErrorCheck(r);
    out->currentValueValid = 1;
    out->settable = 0;
    out->currentValue = ima::decimal(value);
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS GetInitiatorParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high,
                                          IMA_BOOL_VALUE *out, const char *name) {
    (void)owner, (void)high;
    if (out == nullptr || name == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    out->currentValueValid = 1;
    char value[TOKA_VALUE_LEN] = {};
    uint32_t r = 0;
    // These two are read from the logical HBA's defaults; every other name is read from the login
    // options of the id's own object.
    if (std::strcmp(name, "DataPDUInOrder") == 0 || std::strcmp(name, "DataSequenceInOrder") == 0) {
        uint32_t lhba = 0;
        r = ima::logical_hba_of(type, low, &lhba);
        if (r == 0) r = GetTokaVal(lhba, "InitiatorDefaultLoginOptions", name, value);
        if (r != 0) return ErrorCheck(r);
        out->settable = 0;
        // Exactly 1 is true; any other number is false.
        out->currentValue = std::strcmp(value, "1") == 0 || ima::decimal(value) == 1 ? 1 : 0;
        return IMA_STATUS_SUCCESS;
    }
    uint32_t options = 0;
    r = ima::login_options_of(type, low, &options);
    if (r == 0) r = GetTokaPropertyVal(options, name, value);
    if (r != 0) return ErrorCheck(r);
    // ImmediateData is the one boolean reported as settable, and the only one given a default
    // here; for the others defaultValue stays as the caller left it.
    if (std::strcmp(name, "ImmediateData") == 0) {
        out->settable = 1;
        out->defaultValue = 1;
    } else {
        out->settable = 0;
    }
    // "None" and "No" in any letter case mean off. Everything else means on, an empty text
    // included.
    const bool off = strcasecmp(value, "None") == 0 || strcasecmp(value, "No") == 0;
    out->currentValue = off ? 0 : 1;
    if (off && type != IMA_OBJECT_TYPE_DISCOVERY_ADDRESS) ppdebug("FALSE\n");
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
