// The drivers' character devices: the iSCSI driver's port devices, one per iSCSI function, and the NIC
// driver's control device with its listing of the NIC functions and their host interface names, plus
// the driver requests that are not firmware commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toka/services.h"
#include "toka/toka.h"

namespace toka::devices {

// Device names in the drivers' directory (toka::paths::kDeviceDir): the iSCSI port device n is the
// prefix followed by n in decimal (0 to 127).
constexpr char kIscsiDeviceName[] = "qm2iscsi_";
constexpr char kNicDeviceName[] = "qm_esx_nic";

// Driver requests besides the firmware commands.
constexpr unsigned long kIscsiHbaNameRequest = 1;
constexpr unsigned long kNicDeviceInfoRequest = 4;
constexpr unsigned long kNicChipInfoRequest = 6;
constexpr unsigned long kNicVfInfoRequest = 7;
constexpr unsigned long kNicPciConfRequest = 8;

constexpr size_t kHbaNameSize = 32;

// chipinfo: the NIC functions the driver serves, as groups of PCI functions on one bus and device.
namespace chipinfo {
constexpr size_t kSize = 89;
constexpr size_t kRecordCount = 0;
constexpr size_t kRecords = 1;
constexpr size_t kRecordSize = 11;
constexpr size_t kBus = 0;  // within a record
constexpr size_t kDevice = 1;
constexpr size_t kFunctionCount = 2;
constexpr size_t kFunctions = 3;
constexpr size_t kMaxRecords = 8;
constexpr size_t kMaxFunctions = 8;
}  // namespace chipinfo

// char_info: the request of one NIC function's device or virtual-function information.
namespace char_info {
constexpr size_t kSize = 980;
constexpr size_t kBus = 0;
constexpr size_t kDevice = 1;
constexpr size_t kFunction = 2;
constexpr size_t kDinfo = 4;
constexpr size_t kDinfoSize = 976;
}  // namespace char_info

// dinfo, the driver's answer inside char_info.
namespace dinfo {
constexpr size_t kLinkDownReason = 5;
constexpr size_t kMtu = 8;  // u16
constexpr size_t kVfCount = 12;
constexpr size_t kVfTable = 16;
constexpr size_t kVfEntrySize = 16;
constexpr uint32_t kMaxVfs = (char_info::kDinfoSize - kVfTable) / kVfEntrySize;
}  // namespace dinfo

// pci_conf_params: a read of a NIC function's PCI configuration space. The data lands inside the same
// request buffer, at the offset the last field names, so no address crosses the driver boundary.
namespace pci_conf {
constexpr size_t kSize = 15;
constexpr size_t kBus = 0;
constexpr size_t kDevice = 1;
constexpr size_t kFunction = 2;
constexpr size_t kOffset = 3;       // u32, into configuration space
constexpr size_t kLength = 7;       // u32, bytes to read
constexpr size_t kDataOffset = 11;  // u32, where in the request buffer the driver writes the data
}  // namespace pci_conf

}  // namespace toka::devices

extern "C" {
uint32_t os_get_port_instances(int32_t *descriptors, uint32_t slots);
void os_put_port_instances(int32_t *descriptors, uint32_t slots);
uint32_t os_get_nic_port_instances(int32_t *descriptors, uint32_t slots);
void os_put_nic_port_instances(int32_t *descriptors, uint32_t slots);
uint32_t ioctl_get_chipinfo(uint32_t slot, uint8_t chipinfo[89]);
uint32_t enumerate_qm_nics(uint32_t first_index);
uint32_t TOKA_get_interface_names(uint32_t count, uint32_t first_index);
uint32_t ioctl_get_vmhba_name(uint32_t qm_port_number, char name[32]);
uint32_t ioctl_get_mtu(uint32_t nic_index, uint8_t dinfo[976]);
uint32_t ioctl_get_virt_f_info(uint32_t nic_index, uint8_t dinfo[976], uint32_t *vf_count);
uint32_t ioctl_vondrel_read_pci_conf(uint32_t nic_index, uint32_t unused_offset, uint32_t unused_length,
                                     uint32_t *result);
uint32_t TOKA_get_vondrel_pci_data(uint32_t nic_index, uint32_t offset, uint32_t length, char text[600]);
uint32_t os_prepare_device_for_removal(void);

// Before every NIC request: closes the NIC device, opens it again and lists the NIC functions. 0 when
// they are the ones the tree was built from (the device is then open for the caller, who closes it
// after the request); 1 when their number, PCI locations or names changed: the device is closed again,
// the listing the tree was built from is kept, and the tree is marked for a rebuild once the outermost
// library call returns (toka_glob.nic_change_pending).
uint32_t refresh_toka_hierarchy(void);
}
