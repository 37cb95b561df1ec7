// Login parameters: the logical HBA's defaults and the object's own options as the host sees them; the
// digests and ImmediateData are the only ones that change.
#include <cstring>

#include "ima/frame.h"
#include "ima/owners.h"

namespace {

using ima::bit;

// One bit for each object type, combined into the masks that tell ima::check which ids an entry
// point accepts.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), TARGET = bit(IMA_OBJECT_TYPE_TARGET),
                   DISCOVERY = bit(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS),
                   STATIC = bit(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);
// The getters and the VMW digest setters take all four types; the other setters are limited to
// narrower masks.
constexpr uint32_t ALL4 = LHBA | TARGET | DISCOVERY | STATIC;

// Common body of the numeric getters. The record is cleared before the id is checked, so a refused
// id leaves zeros and the members the reader does not fill are zero as well.
IMA_STATUS numeric(const IMA_OID &id, IMA_MIN_MAX_VALUE *out, const char *name) {
    if (out == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(out, 0, sizeof *out);
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    // The sequence number packs two values: the low 32 bits are the node's tag, the high 32 bits
    // its serial. 0x0000000500000012 splits into tag 0x12 and serial 5.
    return GetInitiatorDefaultLoginParameters(
        id.objectType, id.ownerId, static_cast<uint32_t>(id.objectSequenceNumber),
        static_cast<uint32_t>(id.objectSequenceNumber >> 32), out, name);
}

// Counterpart of numeric for the boolean getters; clearing the record here is what gives
// defaultValue a defined 0 for names that GetInitiatorParameters sets no default for.
IMA_STATUS boolean(const IMA_OID &id, IMA_BOOL_VALUE *out, const char *name) {
    if (out == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(out, 0, sizeof *out);
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    return GetInitiatorParameters(id.objectType, id.ownerId, static_cast<uint32_t>(id.objectSequenceNumber),
                                  static_cast<uint32_t>(id.objectSequenceNumber >> 32), out, name);
}

IMA_STATUS get_digest(const IMA_OID &id, IMA_UINT *count, IMA_DIGEST_TYPE *list, const char *level) {
    if (count == nullptr || list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // count is the room in list on entry and the number of entries written on return, so the
    // capacity is saved before it is overwritten. On a failure count keeps the caller's value.
    const IMA_UINT capacity = *count;
    // A caller that left no room gets no entry written.
    if (capacity > 0) list[0] = IMA_DIGEST_NONE;
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t options = 0;
    char value[TOKA_VALUE_LEN] = {};
    uint32_t r = ima::login_options_of(id.objectType, ima::tag_of(id), &options);
    // Only the level property decides the answer; the digest property itself is not read.
    if (r == 0) r = GetTokaPropertyVal(options, level, value);
    if (r != 0) return ErrorCheck(r);
    const IMA_DIGEST_TYPE prohibited[] = {IMA_DIGEST_NONE};
    const IMA_DIGEST_TYPE allowed[] = {IMA_DIGEST_CRC32C, IMA_DIGEST_NONE};
    // The comparison is exact: "Prohibited" gives the single entry NONE, any other text gives
    // CRC32C followed by NONE.
    const bool off = std::strcmp(value, "Prohibited") == 0;
    const IMA_DIGEST_TYPE *from = off ? prohibited : allowed;
    const IMA_UINT n = off ? 1 : 2;
    IMA_UINT written = 0;
    // The shorter of the answer and the room wins, without an error: with room for one entry and a
    // level of "Preferred", only CRC32C is written and count becomes 1; with no room, count
    // becomes 0.
    for (; written < n && written < capacity; ++written) list[written] = from[written];
    *count = written;
    return IMA_STATUS_SUCCESS;
}

// The digest and its level, in the order the handlers accept: the level may say "Preferred" only while
// a digest is set, and the digest may go to "None" only once the level says "Prohibited".
IMA_STATUS set_digest(const IMA_OID &id, IMA_UINT count, const IMA_DIGEST_TYPE *list, uint32_t mask,
                      const char *digest, const char *level) {
    // Only list[0] is used, so count merely has to be non-zero and later entries have no effect.
    if (list == nullptr || count == 0) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, mask);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t options = 0;
    uint32_t r = ima::login_options_of(id.objectType, ima::tag_of(id), &options);
    if (r != 0) return ErrorCheck(r);
    // CRC32C turns the digest on; every other value turns it off.
    if (list[0] == IMA_DIGEST_CRC32C) {
        r = ima::set_property(options, digest, "CRC32C");
        // The second write of either branch runs only if the first succeeded, because the handlers
        // would refuse it otherwise.
        if (r == 0) r = ima::set_property(options, level, "Preferred");
    } else {
        r = ima::set_property(options, level, "Prohibited");
        if (r == 0) r = ima::set_property(options, digest, "None");
    }
    return ErrorCheck(r);
}

}  // namespace

extern "C" {

IMA_API IMA_STATUS IMA_VMW_GetHeaderDigest(IMA_OID id, IMA_UINT *count, IMA_DIGEST_TYPE *list) {
    // "HeaderParam" holds the level and "HeaderDigest" the algorithm; the setters need both names,
    // the getter just the level.
    return get_digest(id, count, list, "HeaderParam");
}

IMA_API IMA_STATUS IMA_VMW_GetDataDigest(IMA_OID id, IMA_UINT *count, IMA_DIGEST_TYPE *list) {
    return get_digest(id, count, list, "DataParam");
}

IMA_API IMA_STATUS IMA_GetDigestProperties(IMA_OID id, IMA_DIGEST_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Both flags are cleared before the check, so a refused id reads as having no digest support.
    props->headerDigestSupported = props->dataDigestSupported = 0;
    const IMA_STATUS s = ima::check(id, ALL4);
    if (s != IMA_STATUS_SUCCESS) return s;
    props->headerDigestSupported = props->dataDigestSupported = 1;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_SetHeaderDigest(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list) {
    // The VMW setters also accept discovery addresses and static discovery targets.
    return set_digest(id, count, list, ALL4, "HeaderDigest", "HeaderParam");
}

IMA_API IMA_STATUS IMA_VMW_SetDataDigest(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list) {
    return set_digest(id, count, list, ALL4, "DataDigest", "DataParam");
}

IMA_API IMA_STATUS IMA_SetHeaderDigestValues(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list) {
    // Same write as the VMW form, but restricted to logical HBAs and targets.
    return set_digest(id, count, list, LHBA | TARGET, "HeaderDigest", "HeaderParam");
}

IMA_API IMA_STATUS IMA_SetDataDigestValues(IMA_OID id, IMA_UINT count, const IMA_DIGEST_TYPE *list) {
    return set_digest(id, count, list, LHBA | TARGET, "DataDigest", "DataParam");
}

IMA_API IMA_STATUS IMA_GetImmediateDataProperties(IMA_OID id, IMA_BOOL_VALUE *props) {
    return boolean(id, props, "ImmediateData");
}

IMA_API IMA_STATUS IMA_GetInitialR2TProperties(IMA_OID id, IMA_BOOL_VALUE *props) {
    const IMA_STATUS s = boolean(id, props, "InitialR2T");
    // The status test also guards against a null props, which boolean refuses with an error.
    if (s == IMA_STATUS_SUCCESS) props->defaultValue = 0;
    return s;
}

IMA_API IMA_STATUS IMA_SetImmediateData(IMA_OID id, IMA_BOOL value) {
    // IMA_BOOL can carry more than two values, so anything but 0 and 1 is refused before the id is
    // looked at.
    if (value > 1) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s =
        ima::check(id, LHBA | TARGET | bit(IMA_OBJECT_TYPE_PLUGIN) | bit(IMA_OBJECT_TYPE_NODE));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t options = 0;
    uint32_t r = ima::login_options_of(id.objectType, ima::tag_of(id), &options);
    // The texts written here are those the getter understands: "No" reads back as 0 and "Yes" as
    // 1.
    if (r == 0) r = ima::set_property(options, "ImmediateData", value == 1 ? "Yes" : "No");
    return ErrorCheck(r);
}

IMA_API IMA_STATUS IMA_GetDataPduInOrderProperties(IMA_OID id, IMA_BOOL_VALUE *props) {
    // For a target id this is still the logical HBA's default, since this name and
    // "DataSequenceInOrder" are not looked up in the object's own options.
    return boolean(id, props, "DataPDUInOrder");
}

IMA_API IMA_STATUS IMA_GetDataSequenceInOrderProperties(IMA_OID id, IMA_BOOL_VALUE *props) {
    return boolean(id, props, "DataSequenceInOrder");
}

IMA_API IMA_STATUS IMA_GetDefaultTime2RetainProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    // In this and the following numeric getters the string is the property name used for the
    // lookup, so it must match the tree's spelling. The value is the logical HBA's default and is
    // reported as not settable.
    return numeric(id, props, "DefaultTime2Retain");
}

IMA_API IMA_STATUS IMA_GetDefaultTime2WaitProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "DefaultTime2Wait");
}

IMA_API IMA_STATUS IMA_GetErrorRecoveryLevelProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "ErrorRecoveryLevel");
}

IMA_API IMA_STATUS IMA_GetFirstBurstLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "FirstBurstLength");
}

IMA_API IMA_STATUS IMA_GetMaxBurstLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "MaxBurstLength");
}

IMA_API IMA_STATUS IMA_GetMaxOutstandingR2TProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "MaxOutstandingR2T");
}

IMA_API IMA_STATUS IMA_GetMaxRecvDataSegmentLengthProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "MaxRecvDataSegmentLength");
}

IMA_API IMA_STATUS IMA_GetMaxConnectionsProperties(IMA_OID id, IMA_MIN_MAX_VALUE *props) {
    return numeric(id, props, "MaxConnections");
}

// The marker getters: one function under four names.
IMA_API IMA_STATUS IMA_GetIFMarkerProperties(IMA_OID id, IMA_BOOL_VALUE *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(props, 0, 16);
    // The id is judged first: a wrong or stale one gets its own error, and only an acceptable one
    // is told that the feature is not supported.
    const IMA_STATUS s = ima::check(id, LHBA | TARGET);
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}
// The alias attribute makes this name a second symbol for the same function. Its target must be
// defined in this file under its unmangled name, which extern "C" provides.
IMA_API IMA_STATUS IMA_GetIFMarkIntProperties(IMA_OID, IMA_BOOL_VALUE *)
    __attribute__((alias("IMA_GetIFMarkerProperties")));
IMA_API IMA_STATUS IMA_GetOFMarkerProperties(IMA_OID, IMA_BOOL_VALUE *)
    __attribute__((alias("IMA_GetIFMarkerProperties")));
IMA_API IMA_STATUS IMA_GetOFMarkIntProperties(IMA_OID, IMA_BOOL_VALUE *)
    __attribute__((alias("IMA_GetIFMarkerProperties")));

// The boolean setters that are not supported: one function under five names.
IMA_API IMA_STATUS IMA_SetDataPduInOrder(IMA_OID id, IMA_BOOL value) {
    // The value is checked before the id, so a 2 is an invalid parameter even with a bad id.
    if (value > 1) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | TARGET);
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}
// A change to IMA_SetDataPduInOrder changes all five setters; to give one its own behaviour,
// replace its alias with a definition.
IMA_API IMA_STATUS IMA_SetDataSequenceInOrder(IMA_OID, IMA_BOOL)
    __attribute__((alias("IMA_SetDataPduInOrder")));
IMA_API IMA_STATUS IMA_SetInitialR2T(IMA_OID, IMA_BOOL) __attribute__((alias("IMA_SetDataPduInOrder")));
IMA_API IMA_STATUS IMA_SetIFMarkerProperties(IMA_OID, IMA_BOOL)
    __attribute__((alias("IMA_SetDataPduInOrder")));
IMA_API IMA_STATUS IMA_SetOFMarkerProperties(IMA_OID, IMA_BOOL)
    __attribute__((alias("IMA_SetDataPduInOrder")));

// The numeric setters and the marker-interval setters: one function under ten names.
IMA_API IMA_STATUS IMA_SetDefaultTime2Retain(IMA_OID id, IMA_UINT value) {
    (void)value;
    // The value is ignored, so no number is refused as out of range; the answer depends on the id
    // alone.
    const IMA_STATUS s = ima::check(id, LHBA | TARGET);
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}
IMA_API IMA_STATUS IMA_SetDefaultTime2Wait(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetErrorRecoveryLevel(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetFirstBurstLength(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetMaxBurstLength(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetMaxRecvDataSegmentLength(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetMaxOutstandingR2T(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetMaxConnections(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
// The marker intervals are numbers, so their setters share the IMA_UINT signature of this group
// and not that of the boolean setters.
IMA_API IMA_STATUS IMA_SetIFMarkIntProperties(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));
IMA_API IMA_STATUS IMA_SetOFMarkIntProperties(IMA_OID, IMA_UINT)
    __attribute__((alias("IMA_SetDefaultTime2Retain")));

// Looks at the object type alone. The node is not looked up, so an id whose node is gone still
// succeeds if its type is listed.
IMA_API IMA_STATUS IMA_VMW_CheckSupportedParameterLevel(IMA_OID id) {
    // Types outside 1 to 16, such as 0 or 17, are invalid; a type inside the range but missing
    // from the list below is merely incorrect.
    if (id.objectType < 1 || id.objectType > 16) return IMA_ERROR_INVALID_OBJECT_TYPE;
    switch (id.objectType) {
        case IMA_OBJECT_TYPE_LHBA:
        case IMA_OBJECT_TYPE_NETWORK_PORTAL:
        case IMA_OBJECT_TYPE_LNP:
        case IMA_OBJECT_TYPE_PNP:
        case IMA_OBJECT_TYPE_TARGET:
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS:
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET:
            return IMA_STATUS_SUCCESS;
        default:
            return IMA_ERROR_INCORRECT_OBJECT_TYPE;
    }
}

}  // extern "C"
