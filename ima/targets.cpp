// Targets and logical units: the targets a logical HBA knows, each described by its first portal, the
// LUNs behind them and a target's portals as address keys.
#include <cstdlib>
#include <cstring>

#include "ima/esx50_codeset.h"
#include "ima/frame.h"
#include "ima/owners.h"

namespace {

using ima::bit;

// The host knows a target by the tag of its first portal, not by the Target's own tag, so a target
// id needs one climb before the Target's values can be read. The list calls gather such portals,
// or the LUNs below the Targets, and hand them out as ids. The logical unit's properties go up
// from the LUN to its Target and down again to the first portal, so that their target id matches
// the listed one. Pointers are checked first, then the id, and only then is the tree read.
constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), LNP = bit(IMA_OBJECT_TYPE_LNP),
                   TARGET = bit(IMA_OBJECT_TYPE_TARGET), LU = bit(IMA_OBJECT_TYPE_LU),
                   DISCOVERY = bit(IMA_OBJECT_TYPE_DISCOVERY_ADDRESS),
                   STATIC = bit(IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET);

// The portal a Target is named by: its first in instance order, as the target list hands it out.
uint32_t first_portal(uint32_t target, uint32_t *out) {
    std::vector<uint32_t> portals;
    const uint32_t r = ima::children(target, "TargetPortal", portals);
    if (r != 0) return r;
    // A Target without portals has no tag to be named by. The result 1 makes ErrorCheck answer
    // with an invalid parameter, and *out stays as it was.
    if (portals.empty()) return 1;
    *out = portals.front();
    return 0;
}

}  // namespace

extern "C" {

// Both target list calls end here. An LHBA or LNP id is first resolved to its logical HBA, and
// *list is written only when everything before has succeeded.
static IMA_STATUS target_list(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | LNP);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t lhba = 0;
    uint32_t r = ima::lhba_for(id.objectType, ima::tag_of(id), &lhba);
    std::vector<uint32_t> portals;
    // A target is named by its first portal.
    if (r == 0) r = ima::target_portals(lhba, true, portals);
    if (r != 0) return ErrorCheck(r);
    return ima::hand_out(IMA_OBJECT_TYPE_TARGET, portals, list);
}

IMA_API IMA_STATUS IMA_GetTargetOidList(IMA_OID id, IMA_OID_LIST **list) {
    return target_list(id, list);
}

IMA_API IMA_STATUS IMA_VMW_GetTargetOidList(IMA_OID id, IMA_OID_LIST **list) {
    return target_list(id, list);
}

IMA_API IMA_STATUS IMA_GetTargetProperties(IMA_OID id, IMA_TARGET_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, TARGET);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t target = 0, lhba = 0, phba = 0;
    // The id holds a portal's tag, so the first climb reaches the Target, the second the logical
    // HBA and the third the physical HBA that becomes the node id.
    uint32_t r = ima::parent_of(ima::tag_of(id), &target);
    if (r == 0) r = ima::parent_of(target, &lhba);
    if (r == 0) r = ima::parent_of(lhba, &phba);
    if (r != 0) return ErrorCheck(r);
    props->associatedNodeOid = ima::make_oid(IMA_OBJECT_TYPE_NODE, phba);
    props->associatedLhbaOid = ima::make_oid(IMA_OBJECT_TYPE_LHBA, lhba);
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(target, "TargetISCSIName", value)) != 0) return ErrorCheck(r);
    IMA_STATUS c = Sample_Iscsi_ToWide(props->name, value, 224);
    if (c != IMA_STATUS_SUCCESS) return c;
    // Reuses the buffer, which is possible only because the name has already been converted into
    // the record.
    if ((r = GetTokaPropertyVal(target, "TargetAlias", value)) != 0) return ErrorCheck(r);
    if ((c = Sample_Iscsi_ToWide(props->alias, value, 256)) != IMA_STATUS_SUCCESS) return c;
    // Fixed answers, the same for each target; the tree is not asked.
    props->sendTargetsDiscoverySettable = 0;
    props->sendTargetsDiscoveryEnabled = 1;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetLuOidList(IMA_OID id, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, LHBA | TARGET);
    if (s != IMA_STATUS_SUCCESS) return ErrorCheck(s);
    std::vector<uint32_t> targets, luns;
    uint32_t r = ima::targets_covered(id.objectType, ima::tag_of(id), targets);
    // The LUNs are joined in the order of the Targets. If one Target cannot be read the whole call
    // fails, so the host does not get a partial list.
    if (r == 0) r = ima::children_of_each(targets, "LUN", luns);
    if (r != 0) return ErrorCheck(r);
    return ima::hand_out(IMA_OBJECT_TYPE_LU, luns, list);
}

IMA_API IMA_STATUS IMA_GetLuProperties(IMA_OID id, IMA_LU_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Comes before the id check, so a rejected id leaves a zeroed record.
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(id, LU);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t target = 0, portal = 0;
    uint32_t r = ima::parent_of(ima::tag_of(id), &target);
    // The target id is the one the target list hands out: the Target's first portal, whichever number
    // it has.
    if (r == 0) r = first_portal(target, &portal);
    if (r != 0) return ErrorCheck(r);
    props->associatedTargetOid = ima::make_oid(IMA_OBJECT_TYPE_TARGET, portal);
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(ima::tag_of(id), "LUNNumber", value)) != 0) return ErrorCheck(r);
    uint8_t lun[8] = {};
    // Two hexadecimal digits fill one byte, from the left: "0001000000000000" gives 00 01 and six
    // zero bytes. A shorter text such as "0001" gives the same, because lun starts zeroed and the
    // rest is not written.
    Covert_Hex_To_Bin(lun, value, static_cast<int32_t>(strnlen(value, sizeof value)), 8);
    // Copied as raw bytes, so the LUN keeps the byte order of the text whatever the host's own
    // order is.
    std::memcpy(&props->targetLun, lun, sizeof lun);
    // No operating system device is reported: the flags tell the caller not to use the name and id
    // fields, which are still zero.
    props->exposedToOs = 0;
    props->osDeviceNameValid = 0;
    props->osParallelIdsValid = 0;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_LuReportLuns(IMA_OID id, IMA_BOOL send_to_well_known_lun, IMA_BYTE select_report,
                                    IMA_BYTE *output, IMA_UINT *output_length, IMA_BYTE *sense,
                                    IMA_UINT *sense_length) {
    (void)select_report, (void)sense_length;
    // The pointer test has to come before *output_length is read. These arguments are judged
    // before the id, so a bad buffer with a bad id reports the invalid parameter.
    if (output_length == nullptr || output == nullptr || sense == nullptr || send_to_well_known_lun > 1 ||
        *output_length == 0)
        return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, TARGET | LU);
    // No command is sent: even a valid request ends as not supported, with the output buffers
    // untouched.
    return s != IMA_STATUS_SUCCESS ? s : IMA_ERROR_NOT_SUPPORTED;
}

IMA_API IMA_STATUS IMA_GetAddressKeys(IMA_OID id, IMA_ADDRESS_KEYS **keys) {
    if (keys == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(id, TARGET | DISCOVERY | STATIC);
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t parent = 0;
    // Goes up to the parent and lists all its portals, so ids of different portals of one Target
    // give the same keys.
    uint32_t r = ima::parent_of(ima::tag_of(id), &parent);
    std::vector<uint32_t> portals;
    if (r == 0) r = ima::children(parent, "TargetPortal", portals);
    if (r != 0) return ErrorCheck(r);
    // Filled completely before the result is allocated, so a failed read can return with nothing
    // to free and *keys unchanged.
    std::vector<IMA_ADDRESS_KEY> made(portals.size());
    for (size_t i = 0; i < portals.size(); ++i) {
        char address[TOKA_VALUE_LEN] = {}, port[TOKA_VALUE_LEN] = {}, group_tag[TOKA_VALUE_LEN] = {};
        if ((r = GetTokaPropertyVal(portals[i], "TargetIPAddress", address)) != 0 ||
            (r = GetTokaPropertyVal(portals[i], "TargetPortNumber", port)) != 0 ||
            (r = GetTokaPropertyVal(portals[i], "PortalGroupTag", group_tag)) != 0)
            return ErrorCheck(r);
        made[i] = IMA_ADDRESS_KEY{};
        ima::address_of(address, &made[i].ipAddress);
        made[i].portNumber = static_cast<IMA_UINT16>(ima::decimal(port));
        made[i].portalGroupTag = static_cast<IMA_UINT16>(ima::decimal(group_tag));
    }
    // The 4 bytes are the count in front of the entries: three portals need 4 plus three keys, and
    // none still gives a block with count 0. The block comes from calloc and passes to the caller.
    const size_t bytes = 4 + sizeof(IMA_ADDRESS_KEY) * made.size();
    auto *list = static_cast<IMA_ADDRESS_KEYS *>(std::calloc(1, bytes));
    if (list == nullptr) return IMA_STATUS_ERROR;
    list->addressKeyCount = static_cast<IMA_UINT>(made.size());
    // Without keys the block ends right after the count, so there is nothing to copy.
    if (!made.empty())
        std::memcpy(reinterpret_cast<unsigned char *>(list) + 4, made.data(),
                    sizeof(IMA_ADDRESS_KEY) * made.size());
    *keys = list;
    return IMA_STATUS_SUCCESS;
}

}  // extern "C"
