// The back end's process-wide state: the device tables, the NIC functions, the per-port transport map
// and protocol masks, and the two values that travel into one request header only while the wrapper
// that needs them runs.
#pragma once

#include <cstdint>

// Slots of the descriptor and NIC tables.
constexpr int TOKA_MAX_DEVICES = 128;
constexpr int TOKA_MAX_ADAPTERS = 16;
constexpr int TOKA_MAX_PORTS = 4;
// The widest PCI function number a request header carries (10 bits, stored plus one).
constexpr int32_t TOKA_MAX_PF_NUMBER = 1023;

// ioctl_transport: the device a firmware command goes to.
enum ioctl_transport : uint32_t {
    TRANSPORT_ISCSI = 1,    // the iSCSI port device of the command's device index
    TRANSPORT_NIC = 2,      // the NIC driver's control device
    TRANSPORT_THIRD = 3,    // an adapter whose protocol mask has only its third bit: no device serves it
    TRANSPORT_NO_PHBA = 4,  // no physical function on the port
};

struct nic_pci_loc {
    uint8_t bus;
    uint8_t device;
    uint8_t function;
};

struct toka_glob_t {
    uint8_t port_bitmap[TOKA_MAX_ADAPTERS][TOKA_MAX_PORTS];  // bit 0 iSCSI function, bit 1 NIC function
    uint8_t protocol_mask[TOKA_MAX_ADAPTERS];                // bit 0 iSCSI, bit 1 NIC, bit 2 third
    // PCI function number plus one for the one command whose header names a function, else 0. Wide
    // enough for every number the header's 10-bit field holds.
    int16_t pf_number;
    uint8_t cmd_version;  // 1 while a version-1 command wrapper runs
    int32_t nic_valid_hba;
    int32_t nic_oshandle[TOKA_MAX_DEVICES];              // slot 0: the NIC control device, -1 while closed
    char nic_ifname[TOKA_MAX_DEVICES][256];              // host interface name of NIC function p in slot p-1
    nic_pci_loc nic_pci_location[TOKA_MAX_DEVICES + 1];  // indexed by the NIC function index itself
    int32_t iscsi_valid_hba;
    int32_t iscsi_oshandle[TOKA_MAX_DEVICES];  // the device of index p in slot p-1, packed; the rest -1
    // Set when a re-listing of the NIC functions found them changed; the tree is rebuilt once the
    // outermost library call returns, and until then every NIC command fails.
    uint8_t nic_change_pending;
    // The NIC listing (functions, locations, interface names) is read once per outermost library call
    // and once per start-up, not before every NIC request: the scope is open during either, and the
    // listing is current once read within it. Outside a scope every NIC request lists the functions.
    uint8_t nic_listing_scope;
    uint8_t nic_listing_current;
};

extern toka_glob_t toka_glob;

// Whether the device index p (1-based) names an open device of the transport; 0 never does.
bool toka_valid_device_index(uint32_t transport, uint32_t qm_port_number);

// Opens or closes the scope in which one NIC listing serves every NIC request; either way the next NIC
// request lists the functions again.
void toka_nic_listing_scope(bool open);

// The transport of an adapter (0..15) from its protocol mask; 4 for an index outside the table.
extern "C" uint32_t get_the_protocol(int32_t adapter);
