/*
 * ima_records.h: the types, statuses and records of the iSCSI Management API (IMA 1.1) and of the
 * platform's IMA_VMW_ extensions, as the plug-in's entry points (ima.h) take and fill them.
 *
 * The records are laid out as the platform lays them out on its 32-bit user world: fields aligned to
 * at most 4 bytes, wide texts of 4-byte UTF-32 units. Every size and offset is asserted below.
 */
#ifndef TOKA_IMA_RECORDS_H
#define TOKA_IMA_RECORDS_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 4)

/* Fixes the binary interface between the plug-in and its callers: scalar names, status and
   object-type codes, and the records that calls take or fill. Ids tie the records together, since
   property records embed the IMA_OID of related objects and a caller can go from a session to its
   target or logical HBA by passing that id on. Flags placed beside a value say whether it holds
   data or may be set, and reserved bytes hold the record's size. The records are defined under
   4-byte packing, and the compile-time assertions after them pin sizes and field offsets, so an
   edit that moves an asserted field stops the build. */
typedef uint32_t IMA_UINT;
typedef uint32_t IMA_UINT32;
typedef uint16_t IMA_UINT16;
typedef uint64_t IMA_UINT64;
typedef uint8_t IMA_BYTE;
/* Four bytes wide, unlike the one-byte bool of C and C++ on common platforms; replacing it with
   bool would shift the fields after it in the records. */
typedef uint32_t IMA_BOOL;
/* A fixed 32-bit integer rather than wchar_t, whose width depends on the compiler and its options.
   Pointers to the two are therefore distinct types: the Sample_Iscsi_ conversions take this one,
   Iscsi_Wcsnrtombs and Iscsi_Mbsnrtowcs take wchar_t. */
typedef uint32_t IMA_WCHAR; /* one UTF-32 code unit */
typedef uint32_t IMA_STATUS;

#define IMA_TRUE 1u
#define IMA_FALSE 0u

/* ---- statuses ------------------------------------------------------------------------------------ */
#define IMA_STATUS_SUCCESS 0x00000000u
/* Failure codes have the top bit set, which lets ErrorCheck tell a ready IMA status from a small
   library result: 0x80000004 passes through unchanged, while a library code with no mapping of its
   own, such as 5, becomes this general error. */
#define IMA_STATUS_ERROR 0x80000000u
#define IMA_ERROR_NOT_SUPPORTED 0x80000001u
#define IMA_ERROR_UNEXPECTED_OS_ERROR 0x80000004u
/* IMA_VMW_RemoveSession: the session could not be logged out because it is still in use. */
#define IMA_ERROR_SESSION_IN_USE 0x80000101u
#define IMA_ERROR_INVALID_PARAMETER 0xC0000000u
/* Means that the number is no object type at all, as CheckParameters reports for 0 or 17. A known
   type that the call does not accept gets IMA_ERROR_INCORRECT_OBJECT_TYPE instead. */
#define IMA_ERROR_INVALID_OBJECT_TYPE 0xC0000001u
#define IMA_ERROR_INCORRECT_OBJECT_TYPE 0xC0000002u
/* Also the answer for a stale id: the tag may name a node again, but ValidateOidTag refuses it
   when the node's serial differs from the one in the id. */
#define IMA_ERROR_OBJECT_NOT_FOUND 0xC0000003u
#define IMA_ERROR_NAME_TOO_LONG 0xC0000004u

/* ---- object types -------------------------------------------------------------------------------- */
typedef uint32_t IMA_OBJECT_TYPE;
/* The type numbers double as bit positions in the mask of CheckParameters. A call that accepts
   LHBA, TARGET, DISCOVERY_ADDRESS and STATIC_DISCOVERY_TARGET passes 0x8 + 0x200 + 0x800 + 0x1000
   = 0x1A08. Renumbering a type would change both the ids callers hold and these masks. */
#define IMA_OBJECT_TYPE_UNKNOWN 0u
/* PLUGIN, NODE and PORTAL_GROUP have no group name in ValidateOidTag, so an id of these types ends
   there as IMA_ERROR_INCORRECT_OBJECT_TYPE even when the mask admits it. */
#define IMA_OBJECT_TYPE_PLUGIN 1u
#define IMA_OBJECT_TYPE_NODE 2u
#define IMA_OBJECT_TYPE_LHBA 3u
#define IMA_OBJECT_TYPE_PHBA 4u
#define IMA_OBJECT_TYPE_NETWORK_PORTAL 5u
#define IMA_OBJECT_TYPE_PORTAL_GROUP 6u
#define IMA_OBJECT_TYPE_LNP 7u
#define IMA_OBJECT_TYPE_PNP 8u
#define IMA_OBJECT_TYPE_TARGET 9u
#define IMA_OBJECT_TYPE_LU 10u
#define IMA_OBJECT_TYPE_DISCOVERY_ADDRESS 11u
/* Shares its kind of node with IMA_OBJECT_TYPE_TARGET: both ids carry the tag of a TargetPortal
   whose parent is a Target. The type number alone tells the two apart. */
#define IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET 12u
#define IMA_OBJECT_TYPE_CONNECTION 13u
#define IMA_OBJECT_TYPE_SESSION 14u

/* ---- common records ------------------------------------------------------------------------------ */
typedef struct _IMA_OID {
    IMA_OBJECT_TYPE objectType;
    IMA_UINT32 ownerId;
    /* Low word the node's tag, high word its serial: tag 0x25 with serial 3 gives
       0x0000000300000025. Since a valid serial is non-zero, a value that fits in 32 bits names no
       node. */
    IMA_UINT64 objectSequenceNumber;
} IMA_OID;

/* A count followed by a tail that extends past the declared single entry. A list of n ids takes 4
   + 16 x n bytes, so 3 ids need 52; sizeof gives 20, the room for one. */
typedef struct _IMA_OID_LIST {
    IMA_UINT oidCount;
    IMA_OID oids[1];
} IMA_OID_LIST;

/* The flag selects how the bytes are read: an IPv4 address occupies the first four, an IPv6
   address all sixteen. IMA_copy_ipv6_addr formats sixteen bytes without looking at the flag, so
   its caller must check the kind first. */
typedef struct _IMA_IP_ADDRESS {
    IMA_BOOL ipv4Address;
    IMA_BYTE ipAddress[16];
} IMA_IP_ADDRESS;

/* GetInitiatorDefaultLoginParameters writes the two flags and currentValue and leaves the last
   four fields as they were, so a caller that reads those must have set them beforehand. */
typedef struct _IMA_MIN_MAX_VALUE {
    IMA_BOOL currentValueValid;
    IMA_BOOL settable;
    IMA_UINT32 currentValue;
    IMA_UINT32 defaultValue;
    IMA_UINT32 minimumValue;
    IMA_UINT32 maximumValue;
    IMA_UINT32 incrementValue;
} IMA_MIN_MAX_VALUE;

/* The flags are independent: currentValueValid covers the value read, settable tells whether it
   may be changed. GetInitiatorParameters reports settable 1, with defaultValue 1, for
   ImmediateData, and settable 0 for other names. */
typedef struct _IMA_BOOL_VALUE {
    IMA_BOOL currentValueValid;
    IMA_BOOL settable;
    IMA_BOOL currentValue;
    IMA_BOOL defaultValue;
} IMA_BOOL_VALUE;

/* ---- HBAs and the node --------------------------------------------------------------------------- */
typedef struct _IMA_PHBA_PROPERTIES {
    /* Array lengths count 4-byte units, not bytes. Sample_Iscsi_ToWide takes units too, so the
       length to pass here is 64, not sizeof, which is 256. The terminator needs a unit, leaving 63
       code points; a longer text is refused rather than cut. */
    IMA_WCHAR vendor[64];
    IMA_WCHAR model[256];
    IMA_WCHAR description[256];
    IMA_WCHAR serialNumber[64];
    IMA_WCHAR hardwareVersion[256];
    IMA_WCHAR asicVersion[256];
    IMA_WCHAR firmwareVersion[256];
    IMA_WCHAR optionRomVersion[256];
    IMA_WCHAR driverName[256];
    IMA_WCHAR driverVersion[256];
    IMA_BOOL supportedFlags[2]; /* 1, 1 */
    IMA_UINT maximumCdbLength;
    IMA_BOOL unsupportedFlags[2]; /* 0, 0 */
    IMA_BOOL capabilityA;         /* 1 */
    IMA_BOOL capabilityB;         /* 0 */
    IMA_BOOL capabilityC[2];      /* 1, 1 */
    /* Starts at 8740: 8704 bytes of text (2 x 256 + 8 x 1024) plus nine 4-byte words. */
    IMA_BYTE reserved[128];
} IMA_PHBA_PROPERTIES;

/* The extended record: the same layout up to byte 8739, then the words of the extension. */
typedef struct _IMA_VMW_PHBA_PROPERTIES {
    IMA_WCHAR vendor[64];
    IMA_WCHAR model[256];
    IMA_WCHAR description[256];
    IMA_WCHAR serialNumber[64];
    IMA_WCHAR hardwareVersion[256];
    IMA_WCHAR asicVersion[256];
    IMA_WCHAR firmwareVersion[256];
    IMA_WCHAR optionRomVersion[256];
    IMA_WCHAR driverName[256];
    IMA_WCHAR driverVersion[256];
    IMA_BOOL supportedFlags[2];
    IMA_UINT maximumCdbLength;
    IMA_BOOL unsupportedFlags[2];
    IMA_BOOL capabilityA;
    IMA_BOOL capabilityB;
    IMA_BOOL capabilityC[2];
    /* The ten extension words (5 + 4 + 1) take 40 bytes out of the 128 that the basic record
       reserves. */
    IMA_BOOL extensionOff[5]; /* 0 */
    IMA_BOOL extensionOn[4];  /* 1 */
    IMA_BOOL extensionLast;   /* 0 */
    /* 128 - 40 = 88, which keeps this record at the 8868 bytes of IMA_PHBA_PROPERTIES. A further
       extension word must be paid for by shrinking this array by 4. */
    IMA_BYTE reserved[88];
} IMA_VMW_PHBA_PROPERTIES;

typedef uint32_t IMA_PHBA_STATUS;
#define IMA_PHBA_STATUS_WORKING 0u
#define IMA_PHBA_STATUS_FAILED 1u

typedef struct _IMA_LHBA_PROPERTIES {
    IMA_WCHAR osDeviceName[256];
    IMA_BOOL unsupportedFlags[4]; /* 0 */
    IMA_BOOL supportedFlags[3];   /* 1 */
    /* A gap between two groups of flags, not a tail: it keeps capability at byte 1064 (1024 + 16 +
       12 + 12). */
    IMA_BYTE reserved1[12];
    IMA_BOOL capability; /* 1 */
    IMA_BYTE reserved2[112];
} IMA_LHBA_PROPERTIES;

typedef struct _IMA_NODE_PROPERTIES {
    IMA_BOOL runningInInitiatorMode;
    IMA_BOOL runningInTargetMode;
    IMA_BOOL nameValid;
    /* Room for the longest iSCSI name, 223 bytes, and its terminator. The text carries meaning
       when nameValid is set, as alias does under aliasValid. */
    IMA_WCHAR name[224];
    IMA_BOOL aliasValid;
    IMA_WCHAR alias[256];
    IMA_BOOL nameAndAliasSettable;
    IMA_BYTE reserved[64];
} IMA_NODE_PROPERTIES;

/* An incomplete type: it can be passed by pointer, but sizeof or a variable of it does not
   compile. */
typedef struct _IMA_PLUGIN_PROPERTIES IMA_PLUGIN_PROPERTIES; /* never filled: not supported */

/* ---- network ports, portals and IP configuration ------------------------------------------------- */
typedef struct _IMA_NETWORK_PORTAL_PROPERTIES {
    IMA_IP_ADDRESS ipAddress;
    /* Lands at byte 20 because of the 4-byte packing. With the natural 8-byte alignment of a
       64-bit build, the 64-bit number inside the id would push it to 24. */
    IMA_OID associatedLnp;
    IMA_BYTE reserved[32];
} IMA_NETWORK_PORTAL_PROPERTIES;

/* Handed out by IMA_VMW_GetNetworkPortalProperties; released with IMA_FreeMemory. */
typedef struct _IMA_VMW_NETWORK_PORTAL_PROPERTIES {
    /* Raw address bytes without the kind flag of IMA_IP_ADDRESS, because the record has a separate
       place for each family. It cannot be copied over from an IMA_IP_ADDRESS as a whole; just the
       bytes move. */
    IMA_BYTE ipv4Address[4];
    IMA_BOOL ipv4Valid; /* 1 */
    IMA_BYTE ipv6Address[16];
    IMA_UINT ipv6PrefixLength;
    IMA_UINT ipv6ConfigMethod; /* 1 static, 2 automatic, 0 neither */
} IMA_VMW_NETWORK_PORTAL_PROPERTIES;

/* Four addresses, each preceded by its own settable and valid flags. A reader tests the valid flag
   before using the address, since an unset one leaves no other sign in the record. */
typedef struct _IMA_IP_PROPERTIES {
    IMA_BOOL ipConfigurationMethodSettable;
    IMA_BOOL dhcpConfigurationEnabled;
    IMA_BOOL subnetMaskSettable;
    IMA_BOOL subnetMaskValid;
    IMA_IP_ADDRESS subnetMask;
    IMA_BOOL defaultGatewaySettable;
    IMA_BOOL defaultGatewayValid;
    IMA_IP_ADDRESS defaultGateway;
    IMA_BOOL primaryDnsServerAddressSettable;
    IMA_BOOL primaryDnsServerAddressValid;
    IMA_IP_ADDRESS primaryDnsServerAddress;
    IMA_BOOL alternateDnsServerAddressSettable;
    IMA_BOOL alternateDnsServerAddressValid;
    IMA_IP_ADDRESS alternateDnsServerAddress;
    IMA_BYTE reserved[64];
} IMA_IP_PROPERTIES;

/* IMA_VMW_GetExtendedIpProperties: IPv4 (bytes 0-71) and IPv6 (72-151) configuration. */
typedef struct _IMA_VMW_EXTENDED_IP_PROPERTIES {
    IMA_UINT ipv4Word0;    /* 0 */
    IMA_BOOL ipv4Words[2]; /* 1, 1 */
    IMA_BOOL dhcpEnabled;
    IMA_BOOL subnetMaskSettable; /* 1 */
    IMA_BOOL subnetMaskValid;
    IMA_IP_ADDRESS subnetMask;
    IMA_BOOL defaultGatewaySettable; /* 1 */
    IMA_BOOL defaultGatewayValid;
    IMA_IP_ADDRESS defaultGateway;
    IMA_UINT ipv6Words1[5]; /* 1, 0, 1, 0, 1 */
    IMA_UINT ipv6PrefixLength;
    /* Named after its byte offset, as ipv6Word132 is. Neither has an assertion of its own, but the
       fields on both sides are pinned (92 and 100, 128 and 136), so they cannot move unnoticed. */
    IMA_UINT ipv6Word96; /* 1 */
    IMA_BOOL ipv6AutoAssign;
    IMA_UINT ipv6Words2[6]; /* 1, 1, 0, 0, 1, 1 */
    IMA_BOOL ipv6GatewayValid;
    IMA_UINT ipv6Word132; /* 0 */
    /* Sixteen bare bytes, unlike the IPv4 gateway above, which is a 20-byte IMA_IP_ADDRESS with a
       kind flag. */
    IMA_BYTE ipv6Gateway[16];
    IMA_BYTE reserved[184];
} IMA_VMW_EXTENDED_IP_PROPERTIES;

/* An array type, so it cannot be assigned and decays to a pointer as a function parameter, where
   sizeof no longer gives 6. In the records, two bytes of compiler padding follow it to bring the
   next flag to a 4-byte boundary: 16 + 6 = 22 becomes 24 in IMA_PNP_PROPERTIES. */
typedef IMA_BYTE IMA_MAC_ADDRESS[6];

typedef struct _IMA_PNP_PROPERTIES {
    IMA_OID associatedPhbaOid;
    IMA_MAC_ADDRESS macAddress;
    IMA_BOOL macAddressSettable;
    IMA_UINT maximumTransferRate; /* Mb/s */
    IMA_UINT currentTransferRate; /* Mb/s */
    IMA_UINT maximumFrameSize;
    IMA_BYTE reserved[64];
} IMA_PNP_PROPERTIES;

/* Unlike the extended PHBA record, this one grows: the 32-byte name goes before the reserved bytes
   instead of using them up. It needs 136 bytes where IMA_PNP_PROPERTIES has 104, so a buffer sized
   for the basic record is too small. */
typedef struct _IMA_VMW_PNP_PROPERTIES {
    IMA_OID associatedPhbaOid;
    IMA_MAC_ADDRESS macAddress;
    IMA_BOOL macAddressSettable;
    IMA_UINT maximumTransferRate;
    IMA_UINT currentTransferRate;
    IMA_UINT maximumFrameSize;
    IMA_WCHAR name[8];
    IMA_BYTE reserved[64];
} IMA_VMW_PNP_PROPERTIES;

typedef struct _IMA_LNP_PROPERTIES {
    IMA_MAC_ADDRESS macAddress;
    IMA_BOOL macAddressSettable;
    IMA_BYTE reserved[64];
} IMA_LNP_PROPERTIES;

/* Grows by the 32-byte name as the extended PNP record does, from 76 to 108 bytes. */
typedef struct _IMA_VMW_LNP_PROPERTIES {
    IMA_MAC_ADDRESS macAddress;
    IMA_BOOL macAddressSettable;
    IMA_WCHAR name[8];
    IMA_BYTE reserved[64];
} IMA_VMW_LNP_PROPERTIES;

typedef uint32_t IMA_NETWORK_PORT_STATUS;
#define IMA_NETWORK_PORT_STATUS_WORKING 0u
/* The value is 4, not 1, so a status must be compared with the named constants rather than treated
   as a yes or no. */
#define IMA_NETWORK_PORT_STATUS_DISCONNECTED 4u

typedef struct _IMA_VMW_MTU_PROPERTIES {
    IMA_BOOL mtuValid;    /* 1 */
    IMA_BOOL mtuSettable; /* 0 */
    int32_t mtu;
    IMA_BYTE reserved[16];
} IMA_VMW_MTU_PROPERTIES;

typedef struct _IMA_VMW_ARP_REDIRECT_PROPERTIES {
    IMA_BOOL supported; /* 1 */
    IMA_UINT reserved[3];
} IMA_VMW_ARP_REDIRECT_PROPERTIES;

/* ---- discovery ------------------------------------------------------------------------------------- */
typedef struct _IMA_HOST_ID {
    IMA_BOOL hostnameInUse;
    /* hostnameInUse selects the member: set, the host is a name; clear, an address in the first 20
       bytes. The union keeps its 1024 bytes either way, so the fields after an IMA_HOST_ID stay in
       place. */
    union {
        IMA_WCHAR hostname[256];
        IMA_IP_ADDRESS ipAddress;
    } id;
} IMA_HOST_ID;

typedef struct _IMA_TARGET_ADDRESS {
    IMA_HOST_ID hostnameIpAddress;
    IMA_UINT16 portNumber; /* 0 stands for 3260 */
    /* Spelled out so that the two bytes after the port are a named field that can be cleared, not
       hidden compiler padding. */
    IMA_BYTE padding[2];
} IMA_TARGET_ADDRESS;

typedef uint32_t IMA_ISNS_DISCOVERY_METHOD;

typedef struct _IMA_DISCOVERY_PROPERTIES {
    IMA_BOOL iSnsDiscoverySettable;
    IMA_BOOL iSnsDiscoveryEnabled;
    IMA_ISNS_DISCOVERY_METHOD iSnsDiscoveryMethod;
    IMA_HOST_ID iSnsHost;
    IMA_BOOL slpDiscoverySettable;
    IMA_BOOL slpDiscoveryEnabled;
    IMA_BOOL staticDiscoverySettable;
    IMA_BOOL staticDiscoveryEnabled;
    IMA_BOOL sendTargetsDiscoverySettable;
    IMA_BOOL sendTargetsDiscoveryEnabled;
    IMA_BYTE reserved[128];
} IMA_DISCOVERY_PROPERTIES;

typedef uint32_t IMA_VMW_DISCOVERY_STATUS;
/* Both outcomes are non-zero, so success cannot be tested as 0 here, unlike IMA_STATUS and
   IMA_PHBA_STATUS. */
#define IMA_VMW_DISCOVERY_STATUS_OK 2u
#define IMA_VMW_DISCOVERY_STATUS_FAILED 3u

/* Carries its own id next to that of its logical HBA, so a caller can keep the record and still
   address the object later. */
typedef struct _IMA_DISCOVERY_ADDRESS_PROPERTIES {
    IMA_OID discoveryAddressOid;
    IMA_OID associatedLhbaOid;
    IMA_TARGET_ADDRESS discoveryAddress;
} IMA_DISCOVERY_ADDRESS_PROPERTIES;

typedef struct _IMA_STATIC_DISCOVERY_TARGET {
    IMA_WCHAR targetName[224];
    IMA_TARGET_ADDRESS targetAddress;
    /* Sits between the address and the portal group tag, at 896 + 1032 = 1928, and moves the tag
       to 1932. */
    IMA_UINT32 extension;
    IMA_UINT16 portalGroupTag;
    IMA_BYTE padding[2];
} IMA_STATIC_DISCOVERY_TARGET;

typedef struct _IMA_STATIC_DISCOVERY_TARGET_PROPERTIES {
    IMA_OID associatedNodeOid;
    IMA_OID associatedLhbaOid;
    IMA_STATIC_DISCOVERY_TARGET staticTarget;
} IMA_STATIC_DISCOVERY_TARGET_PROPERTIES;

/* ---- targets, logical units and sessions ----------------------------------------------------------- */
typedef struct _IMA_TARGET_PROPERTIES {
    IMA_OID associatedNodeOid;
    IMA_OID associatedLhbaOid;
    IMA_WCHAR name[224];
    IMA_WCHAR alias[256];
    IMA_UINT32 discoveryMethodFlags;
    IMA_BOOL sendTargetsDiscoverySettable;
    IMA_BOOL sendTargetsDiscoveryEnabled;
    IMA_BYTE reserved[128];
} IMA_TARGET_PROPERTIES;

typedef struct _IMA_LU_PROPERTIES {
    IMA_OID associatedTargetOid;
    IMA_UINT64 targetLun;
    IMA_BOOL exposedToOs;
    /* Kept as bytes so that its size does not follow the build: a struct tm with nine ints, a long
       and a pointer is 36 + 4 + 4 = 44 bytes on 32 bits but 56 on 64. Copying a native 64-bit one
       here would run over osDeviceNameValid. */
    IMA_BYTE timeExposedToOs[44]; /* the platform's broken-down time */
    IMA_BOOL osDeviceNameValid;
    IMA_WCHAR osDeviceName[64];
    /* Covers the three numbers after it together; the device name has its own flag, so one can be
       present without the other. */
    IMA_BOOL osParallelIdsValid;
    IMA_UINT osBusNumber;
    IMA_UINT osTargetId;
    IMA_UINT osLun;
    IMA_BYTE reserved[128];
} IMA_LU_PROPERTIES;

/* The reserved gaps are part of the layout: the port is at 20 + 4 = 24 and the group tag at 24 + 2
   + 6 = 32, giving entries of 36 bytes. */
typedef struct _IMA_ADDRESS_KEY {
    IMA_IP_ADDRESS ipAddress;
    IMA_BYTE reserved1[4];
    IMA_UINT16 portNumber;
    IMA_BYTE reserved2[6];
    IMA_UINT16 portalGroupTag;
    IMA_BYTE reserved3[2];
} IMA_ADDRESS_KEY;

/* Variable tail as in IMA_OID_LIST: n keys take 4 + 36 x n bytes, 76 for two. */
typedef struct _IMA_ADDRESS_KEYS {
    IMA_UINT addressKeyCount;
    IMA_ADDRESS_KEY addressKeys[1];
} IMA_ADDRESS_KEYS;

typedef struct _IMA_SESSION_PROPERTIES {
    IMA_OID associatedLhbaOid;
    IMA_OID associatedTargetOid;
    IMA_BOOL authInUse;
    IMA_BOOL dataPduInOrder;
    IMA_BOOL dataSequenceInOrder;
    /* Time2Retain comes before Time2Wait. Both are 32-bit numbers, so swapping them would compile
       and keep the record's size. */
    IMA_UINT32 defaultTime2Retain;
    IMA_UINT32 defaultTime2Wait;
    IMA_UINT32 errorRecoveryLevel;
    IMA_UINT32 firstBurstLength;
    IMA_BOOL immediateData;
    IMA_BOOL initialR2T;
    /* The six-byte session id of the iSCSI login; the two padding bytes after it bring
       maxBurstLength to 68 + 6 + 2 = 76. */
    IMA_BYTE isid[6];
    IMA_BYTE padding[2];
    IMA_UINT32 maxBurstLength;
    IMA_UINT32 maxConnections;
    IMA_UINT32 maxOutstandingR2T;
    IMA_UINT16 targetPortalGroupTag;
    IMA_UINT16 tsih;
} IMA_SESSION_PROPERTIES;

typedef struct _IMA_CONNECTION_PROPERTIES {
    IMA_OID associatedSessionOid;
    IMA_UINT16 connectionId;
    IMA_BYTE padding[2];
    /* Data digest first, then header digest, the reverse of IMA_DIGEST_PROPERTIES. The fields have
       to be copied by name, not as a block. */
    IMA_BOOL dataDigest;
    IMA_BOOL headerDigest;
    IMA_UINT32 reserved1; /* 0 */
    IMA_UINT32 reserved2;
    IMA_UINT32 maxRecvDataSegmentLength;
    IMA_UINT32 maxTransmitDataSegmentLength;
    IMA_UINT32 reserved3; /* 0 */
} IMA_CONNECTION_PROPERTIES;

/* present tells whether the address was supplied at all, and is to be tested before the kind flag
   inside address: a zeroed entry would otherwise read as an IPv6 address of zeros. */
typedef struct _IMA_VMW_CONNECTION_ADDRESS {
    IMA_BOOL present;
    IMA_IP_ADDRESS address; /* ipv4Address: 1 IPv4, 0 IPv6 */
} IMA_VMW_CONNECTION_ADDRESS;

/* The connection state word: the two states the adapter reports. */
#define IMA_VMW_CONNECTION_STATE_LOGGED_IN 4u
/* Closed is 1, not 0, so a plain non-zero test would count it as logged in. */
#define IMA_VMW_CONNECTION_STATE_CLOSED 1u

typedef struct _IMA_VMW_CONNECTION_STATUS {
    IMA_VMW_CONNECTION_ADDRESS destination;
    IMA_VMW_CONNECTION_ADDRESS redirected;
    IMA_VMW_CONNECTION_ADDRESS source;
    IMA_UINT32 state;
} IMA_VMW_CONNECTION_STATUS;

/* ---- authentication --------------------------------------------------------------------------------- */
typedef uint32_t IMA_AUTHMETHOD;
#define IMA_AUTHMETHOD_NONE 0u
#define IMA_AUTHMETHOD_CHAP 1u

/* Name and secret are byte arrays with separate length fields, so a reader takes the stated number
   of bytes, bounded by 512 and 256, instead of searching for a terminator. The lengths follow
   their arrays, at 516 and 784. */
typedef struct _IMA_CHAP_INITIATOR_AUTHPARMS {
    IMA_UINT retries;
    IMA_BYTE name[512];
    IMA_UINT nameLength;
    IMA_UINT minValueLength;
    IMA_UINT maxValueLength;
    IMA_BYTE challengeSecret[256];
    IMA_UINT challengeSecretLength;
    IMA_BYTE reserved[512]; /* the extension calls carry the CHAP level in its first four bytes */
} IMA_CHAP_INITIATOR_AUTHPARMS;

/* Nothing in the union says which member is in use; the authentication method has to be known from
   elsewhere. The byte array fixes the size at 12296, of which the CHAP record fills the first
   1300. */
typedef union _IMA_INITIATOR_AUTHPARMS {
    IMA_CHAP_INITIATOR_AUTHPARMS chapParms;
    IMA_BYTE largestMember[12296];
} IMA_INITIATOR_AUTHPARMS;

/* The CHAP level word of the extension calls. */
#define IMA_VMW_CHAP_PROHIBITED 1u
/* The levels run from 1 to 4 in rising strictness. Zero is none of them, so a zero-filled reserved
   area carries no level. */
#define IMA_VMW_CHAP_DISCOURAGED 2u
#define IMA_VMW_CHAP_PREFERRED 3u
#define IMA_VMW_CHAP_REQUIRED 4u

/* Entries are a full union apart, not a CHAP record apart: n of them take 4 + 12296 x n bytes,
   24596 for two. */
typedef struct _IMA_VMW_MUTUAL_AUTHPARMS_LIST {
    IMA_UINT count;
    IMA_INITIATOR_AUTHPARMS parms[1];
} IMA_VMW_MUTUAL_AUTHPARMS_LIST;

/* ---- login parameters ------------------------------------------------------------------------------- */
typedef uint32_t IMA_DIGEST_TYPE;
#define IMA_DIGEST_NONE 0u
#define IMA_DIGEST_CRC32C 1u

typedef struct _IMA_DIGEST_PROPERTIES {
    IMA_BOOL headerDigestSupported;
    IMA_BOOL dataDigestSupported;
} IMA_DIGEST_PROPERTIES;

#pragma pack(pop)

/* ---- the layouts are the interface ------------------------------------------------------------------ */
#ifdef __cplusplus
#define IMA_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
/* C11 spells the keyword this way, while C++ has static_assert built in; the wrapper lets one list
   of checks serve both. The semicolon comes from the place of use. */
#define IMA_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
/* The message joins the two names, for example "IMA_OID.ownerId", so a failed build names the
   field. Offsets catch two equal-sized fields being swapped, which a size check lets through. */
#define IMA_AT(type, field, offset) IMA_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field)
/* Catches a changed tail, such as a shortened reserved array, which moves no offset. The checks
   stand after the packing is restored without being affected, as a record's layout is settled
   where it is defined. */
#define IMA_SIZE(type, size) IMA_STATIC_ASSERT(sizeof(type) == (size), #type " size")

IMA_SIZE(IMA_OID, 16);
IMA_AT(IMA_OID, ownerId, 4);
IMA_AT(IMA_OID, objectSequenceNumber, 8);
/* Guards the packing itself: with 8-byte alignment of the 64-bit number, the entries would start
   at 8 and the record would take 24 bytes. */
IMA_AT(IMA_OID_LIST, oids, 4);
IMA_SIZE(IMA_OID_LIST, 20);
IMA_SIZE(IMA_IP_ADDRESS, 20);
IMA_AT(IMA_IP_ADDRESS, ipAddress, 4);
IMA_SIZE(IMA_MIN_MAX_VALUE, 28);
IMA_AT(IMA_MIN_MAX_VALUE, currentValue, 8);
IMA_SIZE(IMA_BOOL_VALUE, 16);
IMA_AT(IMA_BOOL_VALUE, currentValue, 8);

IMA_SIZE(IMA_PHBA_PROPERTIES, 8868);
IMA_AT(IMA_PHBA_PROPERTIES, model, 256);
IMA_AT(IMA_PHBA_PROPERTIES, description, 1280);
IMA_AT(IMA_PHBA_PROPERTIES, serialNumber, 2304);
IMA_AT(IMA_PHBA_PROPERTIES, hardwareVersion, 2560);
IMA_AT(IMA_PHBA_PROPERTIES, asicVersion, 3584);
IMA_AT(IMA_PHBA_PROPERTIES, firmwareVersion, 4608);
IMA_AT(IMA_PHBA_PROPERTIES, optionRomVersion, 5632);
IMA_AT(IMA_PHBA_PROPERTIES, driverName, 6656);
IMA_AT(IMA_PHBA_PROPERTIES, driverVersion, 7680);
IMA_AT(IMA_PHBA_PROPERTIES, supportedFlags, 8704);
IMA_AT(IMA_PHBA_PROPERTIES, maximumCdbLength, 8712);
IMA_AT(IMA_PHBA_PROPERTIES, unsupportedFlags, 8716);
IMA_AT(IMA_PHBA_PROPERTIES, capabilityA, 8724);
IMA_AT(IMA_PHBA_PROPERTIES, capabilityB, 8728);
IMA_AT(IMA_PHBA_PROPERTIES, capabilityC, 8732);
IMA_AT(IMA_PHBA_PROPERTIES, reserved, 8740);
/* Must equal the size of IMA_PHBA_PROPERTIES above; change the two together. */
IMA_SIZE(IMA_VMW_PHBA_PROPERTIES, 8868);
IMA_AT(IMA_VMW_PHBA_PROPERTIES, maximumCdbLength, 8712);
IMA_AT(IMA_VMW_PHBA_PROPERTIES, extensionOff, 8740);
IMA_AT(IMA_VMW_PHBA_PROPERTIES, extensionOn, 8760);
IMA_AT(IMA_VMW_PHBA_PROPERTIES, extensionLast, 8776);
IMA_SIZE(IMA_LHBA_PROPERTIES, 1180);
IMA_AT(IMA_LHBA_PROPERTIES, unsupportedFlags, 1024);
IMA_AT(IMA_LHBA_PROPERTIES, supportedFlags, 1040);
IMA_AT(IMA_LHBA_PROPERTIES, reserved1, 1052);
IMA_AT(IMA_LHBA_PROPERTIES, capability, 1064);
IMA_AT(IMA_LHBA_PROPERTIES, reserved2, 1068);
IMA_SIZE(IMA_NODE_PROPERTIES, 2004);
IMA_AT(IMA_NODE_PROPERTIES, nameValid, 8);
IMA_AT(IMA_NODE_PROPERTIES, name, 12);
IMA_AT(IMA_NODE_PROPERTIES, aliasValid, 908);
IMA_AT(IMA_NODE_PROPERTIES, alias, 912);
IMA_AT(IMA_NODE_PROPERTIES, nameAndAliasSettable, 1936);
IMA_AT(IMA_NODE_PROPERTIES, reserved, 1940);

IMA_AT(IMA_NETWORK_PORTAL_PROPERTIES, associatedLnp, 20);
IMA_AT(IMA_NETWORK_PORTAL_PROPERTIES, reserved, 36);
IMA_SIZE(IMA_NETWORK_PORTAL_PROPERTIES, 68);
IMA_SIZE(IMA_VMW_NETWORK_PORTAL_PROPERTIES, 32);
IMA_AT(IMA_VMW_NETWORK_PORTAL_PROPERTIES, ipv4Valid, 4);
IMA_AT(IMA_VMW_NETWORK_PORTAL_PROPERTIES, ipv6Address, 8);
IMA_AT(IMA_VMW_NETWORK_PORTAL_PROPERTIES, ipv6PrefixLength, 24);
IMA_AT(IMA_VMW_NETWORK_PORTAL_PROPERTIES, ipv6ConfigMethod, 28);
IMA_SIZE(IMA_IP_PROPERTIES, 184);
IMA_AT(IMA_IP_PROPERTIES, subnetMaskValid, 12);
IMA_AT(IMA_IP_PROPERTIES, subnetMask, 16);
IMA_AT(IMA_IP_PROPERTIES, defaultGatewaySettable, 36);
IMA_AT(IMA_IP_PROPERTIES, defaultGatewayValid, 40);
IMA_AT(IMA_IP_PROPERTIES, defaultGateway, 44);
IMA_AT(IMA_IP_PROPERTIES, primaryDnsServerAddressSettable, 64);
IMA_AT(IMA_IP_PROPERTIES, primaryDnsServerAddressValid, 68);
IMA_AT(IMA_IP_PROPERTIES, alternateDnsServerAddressValid, 96);
IMA_SIZE(IMA_VMW_EXTENDED_IP_PROPERTIES, 336);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, dhcpEnabled, 12);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, subnetMaskValid, 20);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, subnetMask, 24);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, defaultGatewaySettable, 44);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, defaultGatewayValid, 48);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, defaultGateway, 52);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6Words1, 72);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6PrefixLength, 92);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6AutoAssign, 100);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6Words2, 104);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6GatewayValid, 128);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, ipv6Gateway, 136);
IMA_AT(IMA_VMW_EXTENDED_IP_PROPERTIES, reserved, 152);
IMA_AT(IMA_PNP_PROPERTIES, macAddress, 16);
IMA_AT(IMA_PNP_PROPERTIES, macAddressSettable, 24);
IMA_AT(IMA_PNP_PROPERTIES, maximumTransferRate, 28);
IMA_AT(IMA_PNP_PROPERTIES, currentTransferRate, 32);
IMA_AT(IMA_PNP_PROPERTIES, maximumFrameSize, 36);
IMA_AT(IMA_PNP_PROPERTIES, reserved, 40);
IMA_SIZE(IMA_PNP_PROPERTIES, 104);
IMA_AT(IMA_VMW_PNP_PROPERTIES, name, 40);
IMA_AT(IMA_VMW_PNP_PROPERTIES, reserved, 72);
IMA_SIZE(IMA_VMW_PNP_PROPERTIES, 136);
IMA_AT(IMA_LNP_PROPERTIES, macAddressSettable, 8);
IMA_AT(IMA_LNP_PROPERTIES, reserved, 12);
IMA_SIZE(IMA_LNP_PROPERTIES, 76);
IMA_AT(IMA_VMW_LNP_PROPERTIES, name, 12);
IMA_AT(IMA_VMW_LNP_PROPERTIES, reserved, 44);
IMA_SIZE(IMA_VMW_LNP_PROPERTIES, 108);
IMA_SIZE(IMA_VMW_MTU_PROPERTIES, 28);
IMA_AT(IMA_VMW_MTU_PROPERTIES, reserved, 12);
IMA_AT(IMA_VMW_MTU_PROPERTIES, mtu, 8);
IMA_SIZE(IMA_VMW_ARP_REDIRECT_PROPERTIES, 16);
IMA_AT(IMA_VMW_ARP_REDIRECT_PROPERTIES, reserved, 4);

IMA_SIZE(IMA_HOST_ID, 1028);
IMA_AT(IMA_HOST_ID, id, 4);
IMA_SIZE(IMA_TARGET_ADDRESS, 1032);
IMA_AT(IMA_TARGET_ADDRESS, portNumber, 1028);
IMA_AT(IMA_DISCOVERY_PROPERTIES, iSnsDiscoveryMethod, 8);
IMA_AT(IMA_DISCOVERY_PROPERTIES, iSnsHost, 12);
IMA_AT(IMA_DISCOVERY_PROPERTIES, slpDiscoverySettable, 1040);
IMA_AT(IMA_DISCOVERY_PROPERTIES, staticDiscoveryEnabled, 1052);
IMA_AT(IMA_DISCOVERY_PROPERTIES, sendTargetsDiscoveryEnabled, 1060);
IMA_AT(IMA_DISCOVERY_PROPERTIES, reserved, 1064);
IMA_SIZE(IMA_DISCOVERY_PROPERTIES, 1192);
IMA_AT(IMA_DISCOVERY_ADDRESS_PROPERTIES, associatedLhbaOid, 16);
IMA_AT(IMA_DISCOVERY_ADDRESS_PROPERTIES, discoveryAddress, 32);
IMA_SIZE(IMA_DISCOVERY_ADDRESS_PROPERTIES, 1064);
IMA_SIZE(IMA_STATIC_DISCOVERY_TARGET, 1936);
IMA_AT(IMA_STATIC_DISCOVERY_TARGET, targetAddress, 896);
IMA_AT(IMA_STATIC_DISCOVERY_TARGET, extension, 1928);
IMA_AT(IMA_STATIC_DISCOVERY_TARGET, portalGroupTag, 1932);
IMA_SIZE(IMA_STATIC_DISCOVERY_TARGET_PROPERTIES, 1968);
IMA_AT(IMA_STATIC_DISCOVERY_TARGET_PROPERTIES, staticTarget, 32);
IMA_AT(IMA_STATIC_DISCOVERY_TARGET_PROPERTIES, associatedLhbaOid, 16);

IMA_AT(IMA_TARGET_PROPERTIES, name, 32);
IMA_AT(IMA_TARGET_PROPERTIES, alias, 928);
IMA_AT(IMA_TARGET_PROPERTIES, discoveryMethodFlags, 1952);
IMA_AT(IMA_TARGET_PROPERTIES, sendTargetsDiscoveryEnabled, 1960);
IMA_AT(IMA_TARGET_PROPERTIES, associatedLhbaOid, 16);
IMA_AT(IMA_TARGET_PROPERTIES, reserved, 1964);
IMA_SIZE(IMA_TARGET_PROPERTIES, 2092);
IMA_AT(IMA_LU_PROPERTIES, targetLun, 16);
IMA_AT(IMA_LU_PROPERTIES, exposedToOs, 24);
IMA_AT(IMA_LU_PROPERTIES, osDeviceNameValid, 72);
IMA_AT(IMA_LU_PROPERTIES, osParallelIdsValid, 332);
IMA_AT(IMA_LU_PROPERTIES, osDeviceName, 76);
IMA_AT(IMA_LU_PROPERTIES, osBusNumber, 336);
IMA_AT(IMA_LU_PROPERTIES, reserved, 348);
IMA_SIZE(IMA_LU_PROPERTIES, 476);
IMA_SIZE(IMA_ADDRESS_KEY, 36);
IMA_AT(IMA_ADDRESS_KEY, portNumber, 24);
IMA_AT(IMA_ADDRESS_KEY, portalGroupTag, 32);
IMA_AT(IMA_ADDRESS_KEYS, addressKeys, 4);
IMA_SIZE(IMA_ADDRESS_KEYS, 40);
/* 92 is no multiple of 8, so this too depends on the packing; 8-byte alignment would round the
   record up to 96. */
IMA_SIZE(IMA_SESSION_PROPERTIES, 92);
IMA_AT(IMA_SESSION_PROPERTIES, authInUse, 32);
IMA_AT(IMA_SESSION_PROPERTIES, associatedTargetOid, 16);
IMA_AT(IMA_SESSION_PROPERTIES, initialR2T, 64);
IMA_AT(IMA_SESSION_PROPERTIES, isid, 68);
IMA_AT(IMA_SESSION_PROPERTIES, maxBurstLength, 76);
IMA_AT(IMA_SESSION_PROPERTIES, targetPortalGroupTag, 88);
IMA_AT(IMA_SESSION_PROPERTIES, tsih, 90);
IMA_SIZE(IMA_CONNECTION_PROPERTIES, 48);
IMA_AT(IMA_CONNECTION_PROPERTIES, connectionId, 16);
IMA_AT(IMA_CONNECTION_PROPERTIES, dataDigest, 20);
IMA_AT(IMA_CONNECTION_PROPERTIES, headerDigest, 24);
IMA_AT(IMA_CONNECTION_PROPERTIES, maxRecvDataSegmentLength, 36);
IMA_AT(IMA_CONNECTION_PROPERTIES, maxTransmitDataSegmentLength, 40);
IMA_SIZE(IMA_VMW_CONNECTION_STATUS, 76);
IMA_AT(IMA_VMW_CONNECTION_STATUS, redirected, 24);
IMA_AT(IMA_VMW_CONNECTION_STATUS, source, 48);
IMA_AT(IMA_VMW_CONNECTION_STATUS, state, 72);
IMA_SIZE(IMA_VMW_CONNECTION_ADDRESS, 24);
IMA_AT(IMA_VMW_CONNECTION_ADDRESS, address, 4);

IMA_SIZE(IMA_CHAP_INITIATOR_AUTHPARMS, 1300);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, name, 4);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, nameLength, 516);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, minValueLength, 520);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, maxValueLength, 524);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, challengeSecret, 528);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, challengeSecretLength, 784);
IMA_AT(IMA_CHAP_INITIATOR_AUTHPARMS, reserved, 788);
/* Follows from largestMember, not from the CHAP record, which can change up to that size without
   failing here but fails its own check at 1300. */
IMA_SIZE(IMA_INITIATOR_AUTHPARMS, 12296);
IMA_SIZE(IMA_VMW_MUTUAL_AUTHPARMS_LIST, 12300);
IMA_AT(IMA_VMW_MUTUAL_AUTHPARMS_LIST, parms, 4);
IMA_SIZE(IMA_DIGEST_PROPERTIES, 8);
IMA_AT(IMA_DIGEST_PROPERTIES, dataDigestSupported, 4);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_IMA_RECORDS_H */
