// Physical HBAs, their logical HBAs and the initiator node.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "ima/esx50_codeset.h"
#include "ima/frame.h"
#include "ima/owners.h"
#include "ima/tree_api.h"

namespace {

using ima::tree;

// The instance numbers of a named instance group below a parent.
uint32_t instances(uint32_t parent, const char *class_name, std::vector<uint32_t> &out) {
    // The library fills this buffer through a bare pointer, so it gets its full kMaxInstances
    // slots first and is cut to the reported count afterwards.
    out.assign(ima::kMaxInstances, 0);
    uint32_t count = 0;
    const uint32_t r =
        tree().get_valid_instances(static_cast<int32_t>(parent), class_name, out.data(), &count);
    // A failed call, or a count larger than the buffer, leaves an empty list; the call's own
    // status is returned either way.
    out.resize(r == 0 && count <= ima::kMaxInstances ? count : 0);
    return r;
}

// Every iSCSIPhysicalHBA of every adapter in instance order; lookups that fail are passed over. False
// when the adapters cannot be listed at all.
bool list_phbas(std::vector<uint32_t> &out) {
    // The result is replaced here, unlike in enabled_lhbas, which appends.
    out.clear();
    std::vector<uint32_t> adapters;
    if (instances(0, "Quilmar", adapters) != 0) return false;
    for (uint32_t a : adapters) {
        char name[64];
        // Nodes are found by display name, the class name with the instance number directly behind
        // it: instance 2 is looked up as "Quilmar2".
        std::snprintf(name, sizeof name, "Quilmar%u", a);
        uint32_t adapter = 0;
        // One adapter that cannot be resolved costs only its own functions; the loop goes on with
        // the rest.
        if (ima::find_group(0, name, &adapter) != 0) continue;
        std::vector<uint32_t> functions;
        if (instances(adapter, "iSCSIPhysicalHBA", functions) != 0) continue;
        for (uint32_t p : functions) {
            std::snprintf(name, sizeof name, "iSCSIPhysicalHBA%u", p);
            uint32_t phba = 0;
            if (ima::find_group(adapter, name, &phba) == 0) out.push_back(phba);
        }
    }
    // True with an empty list means that the adapters were listed but no function was found, so
    // callers that need one must test for empty themselves.
    return true;
}

// The logical HBAs of a function that are enabled: a failed read or a text beginning with "F" leaves
// one out. The listing's own failure is returned.
uint32_t enabled_lhbas(uint32_t phba, std::vector<uint32_t> &out) {
    // Results are appended to out without clearing it; IMA_GetLhbaOidList relies on that to gather
    // the logical HBAs of several functions in one vector.
    std::vector<uint32_t> numbers;
    const uint32_t r = instances(phba, "LogicalHBA", numbers);
    if (r != 0) return r;
    for (uint32_t n : numbers) {
        char name[64];
        std::snprintf(name, sizeof name, "LogicalHBA%u", n);
        uint32_t lhba = 0;
        if (ima::find_group(phba, name, &lhba) != 0) continue;
        char enabled[TOKA_VALUE_LEN] = {};
        if (GetTokaPropertyVal(lhba, "Enabled", enabled) != 0) continue;
        // Only the first letter counts, in either case: "False" and "f" leave the HBA out, while
        // "True" and an empty value keep it in.
        if (enabled[0] == 'F' || enabled[0] == 'f') continue;
        out.push_back(lhba);
    }
    return 0;
}

// The tests run in order and the first model text found in the description decides. The result is
// a string literal, so it needs no release and outlives the call.
const char *hardware_version(const char *description, bool extended) {
    if (std::strstr(description, "TQA-3100") != nullptr) return "Quilmars 3";
    if (std::strstr(description, "TQA-2100") != nullptr) return "Quilmars 2";
    // The extended form matches the whole TQA-4 family: a description with "TQA-4200" gives
    // "Ferrox" when extended is true and "N/A" when it is false.
    if (std::strstr(description, extended ? "TQA-4" : "TQA-4100") != nullptr) return "Ferrox";
    return "N/A";
}

// Reads a property and converts it into a wide field; the first failure is returned.
IMA_STATUS wide_field(uint32_t group, const char *property, IMA_WCHAR *field, uint32_t units) {
    char value[TOKA_VALUE_LEN] = {};
    const uint32_t r = GetTokaPropertyVal(group, property, value);
    // Library codes go through ErrorCheck to become an IMA status; the conversion below already
    // yields one and is returned unchanged.
    if (r != 0) return ErrorCheck(r);
    return Sample_Iscsi_ToWide(field, value, units);
}

// Shared by the plain and the VMW record, which need only have members of the same names. The
// record is filled in place, so a failure midway leaves the fields read so far in it and the rest
// zero.
template <typename Record>
IMA_STATUS phba_properties(const IMA_OID &phba, Record *out, bool extended) {
    if (out == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(out, 0, sizeof *out);
    IMA_STATUS s = ima::check(phba, ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t adapter = 0;
    // The descriptive properties sit on the adapter, one level above the function the id names, so
    // functions of one adapter report the same texts.
    uint32_t r = ima::parent_of(ima::tag_of(phba), &adapter);
    if (r != 0) return ErrorCheck(r);
    char value[TOKA_VALUE_LEN] = {};
    if ((r = GetTokaPropertyVal(adapter, "Description", value)) != 0) return ErrorCheck(r);
    if ((s = Sample_Iscsi_ToWide(out->description, value, 256)) != 0) return s;
    // The version is derived from the description still held in value, so this must come before
    // the serial number is read into the same buffer.
    if ((s = Sample_Iscsi_ToWide(out->hardwareVersion, hardware_version(value, extended), 256)) != 0)
        return s;
    if ((r = GetTokaPropertyVal(adapter, "SerialNumber", value)) != 0) return ErrorCheck(r);
    (void)Sample_Iscsi_ToWide(out->serialNumber, value, 64);  // a serial that does not fit stays empty
    if ((s = wide_field(adapter, "ActiveFirmwareVersion", out->firmwareVersion, 256)) != 0) return s;
    if ((s = wide_field(adapter, "BIOSVersion", out->optionRomVersion, 256)) != 0) return s;
    // The CDB length is read from function 0 of the adapter, whichever function the id names.
    if ((r = GetTokaVal(adapter, "iSCSIPhysicalHBA0", "MaxCDBLength", value)) != 0) return ErrorCheck(r);
    out->maximumCdbLength = ima::decimal(value);
    if ((s = wide_field(adapter, "Manufacturer", out->vendor, 64)) != 0) return s;
    if ((s = wide_field(adapter, "ModelNumber", out->model, 256)) != 0) return s;
    uint32_t first = 0, driver = 0;
    // The driver texts also come from function 0, from the "Driver" group below it.
    if ((r = ima::find_group(adapter, "iSCSIPhysicalHBA0", &first)) != 0) return ErrorCheck(r);
    if ((r = ima::find_group(first, "Driver", &driver)) != 0) return ErrorCheck(r);
    if ((s = wide_field(driver, "DriverName", out->driverName, 256)) != 0) return s;
    if ((s = wide_field(driver, "DriverVersion", out->driverVersion, 256)) != 0) return s;
    out->supportedFlags[0] = out->supportedFlags[1] = 1;
    out->capabilityA = 1;
    out->capabilityC[0] = out->capabilityC[1] = 1;
    return IMA_STATUS_SUCCESS;
}

// The result is built in a local record and copied out only on success, so after a failure the
// caller's record is as it was on entry. The two entry points differ in what they do with it
// before this call.
IMA_STATUS lhba_properties(const IMA_OID &lhba, IMA_LHBA_PROPERTIES *out) {
    const IMA_STATUS s = ima::check(lhba, ima::bit(IMA_OBJECT_TYPE_LHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    IMA_LHBA_PROPERTIES record{};
    const IMA_STATUS w = wide_field(ima::tag_of(lhba), "IfName", record.osDeviceName, 256);
    if (w != IMA_STATUS_SUCCESS) return w;
    record.supportedFlags[0] = record.supportedFlags[1] = record.supportedFlags[2] = 1;
    record.capability = 1;
    *out = record;
    return IMA_STATUS_SUCCESS;
}

// Units before the 0 unit, counted no further than `limit`.
uint32_t units(const IMA_WCHAR *text, uint32_t limit) {
    // The limit is tested before the unit is read, so nothing at or past text[limit] is touched; a
    // result equal to limit means that no terminator came before it.
    uint32_t n = 0;
    while (n < limit && text[n] != 0) ++n;
    return n;
}

// Shared setter for the node's name and alias. Text and id are both checked and the text converted
// before the single write, so a refused call changes nothing in the tree.
IMA_STATUS set_node_text(const IMA_OID &hba, const IMA_WCHAR *text, const char *property, bool may_be_empty,
                         uint32_t too_long) {
    if (text == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const uint32_t n = units(text, too_long);
    if (n == 0 && !may_be_empty) return IMA_ERROR_INVALID_PARAMETER;
    // too_long is the first length refused, which leaves room for the terminator: with 224, a text
    // of 223 units passes and one of 224 does not.
    if (n >= too_long) return IMA_ERROR_NAME_TOO_LONG;
    const IMA_STATUS s = ima::check(hba, ima::bit(IMA_OBJECT_TYPE_LHBA) | ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t lhba = 0;
    // The id may name a logical or a physical HBA; lhba_for reduces both to the logical HBA that
    // holds the node group.
    const uint32_t r = ima::lhba_for(hba.objectType, ima::tag_of(hba), &lhba);
    if (r != 0) return ErrorCheck(r);
    char utf8[TOKA_VALUE_LEN];
    const IMA_STATUS c = Sample_Iscsi_ToUtf8(utf8, text, sizeof utf8);
    if (c != IMA_STATUS_SUCCESS) return c;
    // The group is called "InitiatoriSCSIName" for the alias too; only the property inside it
    // differs.
    return ErrorCheck(SetTokaPropertyVal(lhba, "InitiatoriSCSIName", property, utf8));
}

}  // namespace

extern "C" {

IMA_API IMA_STATUS IMA_GetPhbaOidList(IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::vector<uint32_t> phbas;
    // Only a failure to list the adapters is an error here; an empty result still goes to
    // hand_out.
    if (!list_phbas(phbas)) return IMA_STATUS_ERROR;
    return ima::hand_out(IMA_OBJECT_TYPE_PHBA, phbas, list, IMA_STATUS_ERROR);
}

IMA_API IMA_STATUS IMA_GetLhbaOidList(IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::vector<uint32_t> phbas, lhbas;
    if (!list_phbas(phbas)) return IMA_STATUS_ERROR;
    // A function whose logical HBAs cannot be listed is passed over so that the others are still
    // reported; IMA_VMW_GetLhbaOidList, asked about one function, returns that failure instead.
    for (uint32_t phba : phbas) (void)enabled_lhbas(phba, lhbas);
    return ima::hand_out(IMA_OBJECT_TYPE_LHBA, lhbas, list, IMA_STATUS_ERROR);
}

IMA_API IMA_STATUS IMA_VMW_GetLhbaOidList(IMA_OID phba, IMA_OID_LIST **list) {
    if (list == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(phba, ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    std::vector<uint32_t> lhbas;
    const uint32_t r = enabled_lhbas(ima::tag_of(phba), lhbas);
    if (r != 0) return ErrorCheck(r);
    return ima::hand_out(IMA_OBJECT_TYPE_LHBA, lhbas, list, IMA_STATUS_ERROR);
}

IMA_API IMA_STATUS IMA_GetPhbaProperties(IMA_OID phba, IMA_PHBA_PROPERTIES *props) {
    return phba_properties(phba, props, false);
}

// Same record filling as the plain call, with the wider model match and the extension flags added.
IMA_API IMA_STATUS IMA_VMW_GetPhbaProperties(IMA_OID phba, IMA_VMW_PHBA_PROPERTIES *props) {
    const IMA_STATUS s = phba_properties(phba, props, true);
    // A null props comes back from phba_properties as an error, so this test also keeps the loop
    // from dereferencing it.
    if (s == IMA_STATUS_SUCCESS) {
        for (IMA_BOOL &w : props->extensionOn) w = 1;
    }
    return s;
}

IMA_API IMA_STATUS IMA_GetPhbaStatus(IMA_OID phba, IMA_PHBA_STATUS *status) {
    if (status == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    *status = IMA_PHBA_STATUS_WORKING;
    const IMA_STATUS s = ima::check(phba, ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    uint32_t adapter = 0;
    char value[TOKA_VALUE_LEN] = {};
    uint32_t r = ima::parent_of(ima::tag_of(phba), &adapter);
    // The state belongs to the adapter, not the function. Below, "Working" in any letter case
    // counts as working and every other text, an empty one included, as failed.
    if (r == 0) r = GetTokaPropertyVal(adapter, "FirmwareStatus", value);
    if (r != 0) return ErrorCheck(r);
    *status = strcasecmp(value, "Working") == 0 ? IMA_PHBA_STATUS_WORKING : IMA_PHBA_STATUS_FAILED;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_GetLhbaProperties(IMA_OID lhba, IMA_LHBA_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // Clearing first means that a failed call leaves a zeroed record.
    std::memset(props, 0, sizeof *props);
    return lhba_properties(lhba, props);
}

// Unlike IMA_GetLhbaProperties, this leaves the caller's record untouched when the call fails.
IMA_API IMA_STATUS IMA_VMW_GetLhbaProperties(IMA_OID lhba, IMA_LHBA_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    return lhba_properties(lhba, props);
}

IMA_API IMA_STATUS IMA_GetSharedNodeOid(IMA_OID *node) {
    if (node == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    // The name and alias are one setting of the whole host: the first function found stands for all, so
    // a host whose adapter 0 has no iSCSI function still has its node.
    std::vector<uint32_t> phbas;
    // The empty test must come before phbas.front() below, which is undefined on an empty vector.
    if (!list_phbas(phbas) || phbas.empty()) return ErrorCheck(1);
    uint32_t lhba = 0, group = 0;
    // Instance 0 is taken directly, without the "Enabled" test that the listings apply.
    uint32_t r = ima::find_group(phbas.front(), "LogicalHBA0", &lhba);
    if (r == 0) r = ima::find_group(lhba, "InitiatoriSCSIName", &group);
    if (r != 0) return ErrorCheck(r);
    *node = ima::make_oid(IMA_OBJECT_TYPE_NODE, group);
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_GetNodeProperties(IMA_OID hba, IMA_NODE_PROPERTIES *props) {
    if (props == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    std::memset(props, 0, sizeof *props);
    const IMA_STATUS s = ima::check(hba, ima::bit(IMA_OBJECT_TYPE_LHBA) | ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    // These are constants rather than values read from the tree, and are set only once the id has
    // passed; a refused id leaves the record all zero.
    props->runningInInitiatorMode = 1;
    props->runningInTargetMode = 0;
    props->nameAndAliasSettable = 1;
    uint32_t lhba = 0, group = 0;
    uint32_t r = ima::lhba_for(hba.objectType, ima::tag_of(hba), &lhba);
    if (r == 0) r = ima::find_group(lhba, "InitiatoriSCSIName", &group);
    if (r != 0) return ErrorCheck(r);
    IMA_STATUS w = wide_field(group, "InitiatoriSCSIName", props->name, 224);
    if (w != IMA_STATUS_SUCCESS) return w;
    // Validity follows from the text itself: an empty name is a successful read with nameValid 0.
    // The alias below works the same way.
    props->nameValid = props->name[0] != 0 ? 1 : 0;
    w = wide_field(group, "InitiatorAlias", props->alias, 256);
    if (w != IMA_STATUS_SUCCESS) return w;
    props->aliasValid = props->alias[0] != 0 ? 1 : 0;
    return IMA_STATUS_SUCCESS;
}

IMA_API IMA_STATUS IMA_VMW_SetNodeName(IMA_OID hba, const IMA_WCHAR *name) {
    // The limit of 224 units is the one IMA_VMW_GetNodeProperties uses to read the name back. An
    // empty name is refused.
    return set_node_text(hba, name, "InitiatoriSCSIName", false, 224);
}

IMA_API IMA_STATUS IMA_VMW_SetNodeAlias(IMA_OID hba, const IMA_WCHAR *alias) {
    // An empty alias is accepted, and reads back with aliasValid 0.
    return set_node_text(hba, alias, "InitiatorAlias", true, 256);
}

IMA_API IMA_STATUS IMA_PhbaDownload(IMA_OID phba, IMA_UINT32 image_type, const IMA_WCHAR *file_name) {
    // Logged ahead of the checks, so refused calls show up in the log as well.
    ppdebug(" IMA_PhbaDownload %d\n", static_cast<int>(phba.objectType));
    if (file_name == nullptr) return IMA_ERROR_INVALID_PARAMETER;
    const IMA_STATUS s = ima::check(phba, ima::bit(IMA_OBJECT_TYPE_PHBA));
    if (s != IMA_STATUS_SUCCESS) return s;
    // Values 0 to 3 pass. The value is only range-checked here and is not handed to the action.
    if (image_type >= 4) return IMA_ERROR_INVALID_PARAMETER;
    uint32_t adapter = 0, action = 0;
    uint32_t r = ima::parent_of(ima::tag_of(phba), &adapter);
    // The action is looked up by name below the adapter, since the flash belongs to the adapter
    // and not to the single function.
    if (r == 0) r = ima::find(adapter, "UpgradeFlashROM", ima::kAction, &action);
    if (r != 0) return ErrorCheck(r);
    ima::Params params;
    // The file name travels as UTF-8 in the first parameter slot; one that cannot be converted
    // stops the call before the action starts.
    const IMA_STATUS c = Sample_Iscsi_ToUtf8(params.slots[0], file_name, sizeof params.slots[0]);
    if (c != IMA_STATUS_SUCCESS) return c;
    ppdebug("params in upgrade flash rom is %s\n", params.slots[0]);
    r = tree().do_action(adapter, static_cast<int32_t>(action), params.slots, nullptr);
    ppdebug("after  TOKA_do_action  status is %d\n", static_cast<int>(r));
    return ErrorCheck(r);
}

}  // extern "C"

namespace ima {

// Gives code outside this file access to list_phbas, which is local to it; the same rules for
// skipped lookups and an empty list apply.
bool all_phbas(std::vector<uint32_t> &out) {
    return list_phbas(out);
}

}  // namespace ima
