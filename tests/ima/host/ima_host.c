/* A host that loads the plug-in as the platform's IMA library does: it starts a scenario of the
 * simulated adapter, dlopens the library, resolves every delivered entry point by name, initialises the
 * plug-in, walks what it offers, frees every list with IMA_FreeMemory and cleans up.
 *
 *   ima_host LIBRARY HOST_ROOT SCENARIO */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toka/ima.h"

/* Handle of the plug-in under test, set once by main before the first need(). The library is
   opened RTLD_LOCAL, so its symbols are reached through this handle and not through the global
   scope. */
static void *lib;

/* Ends the process with status 1 when dlsym finds nothing, so callers cast and call the result
   without a null check. The walks look a function up at each call instead of keeping its pointer. */
static void *need(const char *name) {
    void *p = dlsym(lib, name);
    if (p == NULL) {
        fprintf(stderr, "ima_host: %s is not exported\n", name);
        exit(1);
    }
    return p;
}

/* main resolves this whole table before it starts the simulator, so a missing export is reported
   by name even where no walk calls it; IMA_PhbaDownload, for one, is resolved and never called.
   The loop takes its count from sizeof, so a new name needs no other change. */
static const char *const entry_points[] = {
    "IMA_VMW_PluginInit",
    "IMA_VMW_PluginCleanup",
    "IMA_FreeMemory",
    "IMA_GetPluginProperties",
    "IMA_PersistHbaParameters",
    "IMA_VMW_SetDebugLevel",
    "IMA_VMW_SetMtu",
    "IMA_GetPhbaOidList",
    "IMA_GetPhbaProperties",
    "IMA_VMW_GetPhbaProperties",
    "IMA_GetPhbaStatus",
    "IMA_GetLhbaOidList",
    "IMA_VMW_GetLhbaOidList",
    "IMA_GetLhbaProperties",
    "IMA_VMW_GetLhbaProperties",
    "IMA_GetSharedNodeOid",
    "IMA_VMW_GetNodeProperties",
    "IMA_VMW_SetNodeName",
    "IMA_VMW_SetNodeAlias",
    "IMA_PhbaDownload",
    "IMA_GetLnpOidList",
    "IMA_VMW_GetLnpOidList",
    "IMA_GetLnpProperties",
    "IMA_VMW_GetLnpProperties",
    "IMA_GetPnpOidList",
    "IMA_GetPnpProperties",
    "IMA_VMW_GetPnpProperties",
    "IMA_GetNetworkPortStatus",
    "IMA_GetNetworkPortalOidList",
    "IMA_VMW_GetNetworkPortalOidList",
    "IMA_GetNetworkPortalProperties",
    "IMA_VMW_GetNetworkPortalProperties",
    "IMA_SetNetworkPortalIpAddress",
    "IMA_VMW_SetNetworkPortalIpAddress",
    "IMA_GetIpProperties",
    "IMA_VMW_GetIpProperties",
    "IMA_VMW_GetExtendedIpProperties",
    "IMA_SetIpConfigMethod",
    "IMA_VMW_SetIpv6ConfigMethod",
    "IMA_VMW_EnableIP",
    "IMA_SetDefaultGateway",
    "IMA_VMW_SetDefaultGateway",
    "IMA_SetSubnetMask",
    "IMA_VMW_SetSubnetMask",
    "IMA_VMW_GetMtuProperties",
    "IMA_VMW_GetArpRedirectProperties",
    "IMA_VMW_SetArpRedirect",
    "IMA_GetDiscoveryProperties",
    "IMA_VMW_GetDiscoveryStatus",
    "IMA_SetIsnsDiscovery",
    "IMA_SetSlpDiscovery",
    "IMA_SetStaticDiscovery",
    "IMA_GetDiscoveryAddressOidList",
    "IMA_GetDiscoveryAddressProperties",
    "IMA_AddDiscoveryAddress",
    "IMA_RemoveDiscoveryAddress",
    "IMA_VMW_Rediscover",
    "IMA_AddStaticDiscoveryTarget",
    "IMA_GetStaticDiscoveryTargetOidList",
    "IMA_VMW_GetStaticDiscoveryTargetOidList",
    "IMA_GetStaticDiscoveryTargetProperties",
    "IMA_VMW_GetStaticDiscoveryTargetProperties",
    "IMA_RemoveStaticDiscoveryTarget",
    "IMA_GetTargetOidList",
    "IMA_VMW_GetTargetOidList",
    "IMA_GetTargetProperties",
    "IMA_GetLuOidList",
    "IMA_GetLuProperties",
    "IMA_LuReportLuns",
    "IMA_GetAddressKeys",
    "IMA_GetSessionOidList",
    "IMA_GetSessionProperties",
    "IMA_VMW_AddSession",
    "IMA_VMW_RemoveSession",
    "IMA_GetConnectionOidList",
    "IMA_GetConnectionProperties",
    "IMA_VMW_GetConnectionStatus",
    "IMA_check_session_status",
    "IMA_GetSupportedAuthMethods",
    "IMA_VMW_GetSupportedAuthMethods",
    "IMA_VMW_GetSupportedMutualAuthMethods",
    "IMA_VMW_SetMutualAuthMethods",
    "IMA_SetInitiatorAuthMethods",
    "IMA_VMW_SetInitiatorAuthMethods",
    "IMA_GetInUseInitiatorAuthMethods",
    "IMA_VMW_GetInUseInitiatorLocalAuthMethods",
    "IMA_GetInitiatorAuthParms",
    "IMA_SetInitiatorAuthParms",
    "IMA_VMW_SetInitiatorAuthParms",
    "IMA_GetInitiatorLocalAuthParms",
    "IMA_SetInitiatorLocalAuthParms",
    "IMA_AddLhbaMutualAuthParms",
    "IMA_GetLhbaMutualAuthParmsList",
    "IMA_RemoveLhbaMutualAuthParms",
    "IMA_GetMutualLocalAuthParms",
    "IMA_VMW_GetMutualAuthParms",
    "IMA_VMW_SetMutualAuthParms",
    "IMA_SetMutualLocalAuthParms",
    "IMA_SetMutualLocalAuth",
    "IMA_VMW_GetHeaderDigest",
    "IMA_VMW_GetDataDigest",
    "IMA_GetDigestProperties",
    "IMA_VMW_SetHeaderDigest",
    "IMA_VMW_SetDataDigest",
    "IMA_SetHeaderDigestValues",
    "IMA_SetDataDigestValues",
    "IMA_GetImmediateDataProperties",
    "IMA_GetInitialR2TProperties",
    "IMA_SetImmediateData",
    "IMA_GetDataPduInOrderProperties",
    "IMA_GetDataSequenceInOrderProperties",
    "IMA_GetDefaultTime2RetainProperties",
    "IMA_GetDefaultTime2WaitProperties",
    "IMA_GetErrorRecoveryLevelProperties",
    "IMA_GetFirstBurstLengthProperties",
    "IMA_GetMaxBurstLengthProperties",
    "IMA_GetMaxOutstandingR2TProperties",
    "IMA_GetMaxRecvDataSegmentLengthProperties",
    "IMA_GetMaxConnectionsProperties",
    "IMA_GetIFMarkerProperties",
    "IMA_GetIFMarkIntProperties",
    "IMA_GetOFMarkerProperties",
    "IMA_GetOFMarkIntProperties",
    "IMA_SetDataPduInOrder",
    "IMA_SetDataSequenceInOrder",
    "IMA_SetInitialR2T",
    "IMA_SetIFMarkerProperties",
    "IMA_SetOFMarkerProperties",
    "IMA_SetDefaultTime2Retain",
    "IMA_SetDefaultTime2Wait",
    "IMA_SetErrorRecoveryLevel",
    "IMA_SetFirstBurstLength",
    "IMA_SetMaxBurstLength",
    "IMA_SetMaxRecvDataSegmentLength",
    "IMA_SetMaxOutstandingR2T",
    "IMA_SetMaxConnections",
    "IMA_SetIFMarkIntProperties",
    "IMA_SetOFMarkIntProperties",
    "IMA_VMW_CheckSupportedParameterLevel",
};

/* dlsym returns an untyped pointer, and the casts to these types silence the compiler: a signature
   that differs from the library's own would still build and then misbehave at run time. Keep them
   in step with toka/ima.h. */
typedef IMA_STATUS (*init_fn)(IMA_UINT32);
typedef void (*cleanup_fn)(void);
typedef IMA_STATUS (*free_fn)(void *);
typedef free_fn release_fn;
typedef IMA_STATUS (*list_fn)(IMA_OID_LIST **);
typedef IMA_STATUS (*id_list_fn)(IMA_OID, IMA_OID_LIST **);
typedef IMA_STATUS (*phba_props_fn)(IMA_OID, IMA_PHBA_PROPERTIES *);
typedef IMA_STATUS (*status_fn)(IMA_OID, IMA_PHBA_STATUS *);
typedef IMA_STATUS (*lhba_props_fn)(IMA_OID, IMA_LHBA_PROPERTIES *);
typedef IMA_STATUS (*node_oid_fn)(IMA_OID *);
typedef IMA_STATUS (*node_props_fn)(IMA_OID, IMA_NODE_PROPERTIES *);

/* Reads an id from the list's packed layout: a 4-byte count, then ids of 16 bytes each, so index 2
   starts at byte 4 + 32 = 36. memcpy is used because such offsets need not suit the alignment of a
   record with a 64-bit field. The index is not checked; callers stay below oidCount. */
static IMA_OID entry(const IMA_OID_LIST *list, IMA_UINT i) {
    IMA_OID id;
    memcpy(&id, (const unsigned char *)list + 4 + 16 * (size_t)i, sizeof id);
    return id;
}

/* A static target on the logical HBA, so that the walk below meets a target, its portal, a session and
 * its connection. */
static int add_static_target(IMA_OID lhba, const char *name, const IMA_BYTE address[4]) {
    typedef IMA_STATUS (*add_fn)(IMA_OID, IMA_STATIC_DISCOVERY_TARGET, IMA_OID *);
    static IMA_STATIC_DISCOVERY_TARGET t;
    memset(&t, 0, sizeof t);
    /* At most 223 units are copied, the length limit of an iSCSI name. The memset matters because
       the record is static: it supplies the zero behind a name shorter than the previous one.
       Going through unsigned char keeps a byte above 0x7F from being sign-extended. */
    for (size_t i = 0; name[i] != '\0' && i < 223; ++i) t.targetName[i] = (IMA_WCHAR)(unsigned char)name[i];
    t.targetAddress.hostnameIpAddress.id.ipAddress.ipv4Address = IMA_TRUE;
    memcpy(t.targetAddress.hostnameIpAddress.id.ipAddress.ipAddress, address, 4);
    t.targetAddress.portNumber = 3260;
    IMA_OID made;
    /* The new id is dropped and the target stays on the logical HBA, so it is still there when
       main and walk_discovery ask for static targets. */
    return ((add_fn)need("IMA_AddStaticDiscoveryTarget"))(lhba, t, &made) == IMA_STATUS_SUCCESS ? 0 : -1;
}

/* The logical HBA's targets down to their connections, and its CHAP and login parameters: every record
 * read, every list freed and counted. -1 when a call fails. */
static int walk_targets(IMA_OID lhba, int *lists, int *walked) {
    typedef IMA_STATUS (*keys_fn)(IMA_OID, IMA_ADDRESS_KEYS **);
    typedef IMA_STATUS (*target_props_fn)(IMA_OID, IMA_TARGET_PROPERTIES *);
    typedef IMA_STATUS (*lu_props_fn)(IMA_OID, IMA_LU_PROPERTIES *);
    typedef IMA_STATUS (*session_props_fn)(IMA_OID, IMA_SESSION_PROPERTIES *);
    typedef IMA_STATUS (*connection_props_fn)(IMA_OID, IMA_CONNECTION_PROPERTIES *);
    typedef IMA_STATUS (*connection_status_fn)(IMA_OID, IMA_VMW_CONNECTION_STATUS *);
    typedef IMA_STATUS (*mutual_fn)(IMA_OID, IMA_AUTHMETHOD, IMA_VMW_MUTUAL_AUTHPARMS_LIST **);
    typedef IMA_STATUS (*methods_fn)(IMA_OID, IMA_BOOL, IMA_UINT *, IMA_AUTHMETHOD *);
    typedef IMA_STATUS (*in_use_fn)(IMA_OID, IMA_UINT *, IMA_AUTHMETHOD *);
    typedef IMA_STATUS (*min_max_fn)(IMA_OID, IMA_MIN_MAX_VALUE *);
    typedef IMA_STATUS (*digest_fn)(IMA_OID, IMA_UINT *, IMA_DIGEST_TYPE *);
    release_fn release = (release_fn)need("IMA_FreeMemory");

    IMA_OID_LIST *targets = NULL;
    /* The static target just added logged in: at least one target with an open session. */
    if (((id_list_fn)need("IMA_GetTargetOidList"))(lhba, &targets) != IMA_STATUS_SUCCESS ||
        targets->oidCount == 0)
        return -1;
    ++*lists;
    for (IMA_UINT t = 0; t < targets->oidCount; ++t) {
        const IMA_OID target = entry(targets, t);
        static IMA_TARGET_PROPERTIES tp;
        IMA_ADDRESS_KEYS *keys = NULL;
        IMA_OID_LIST *lus = NULL, *sessions = NULL;
        /* Each call in the chain runs only if the one before it succeeded, and the lists are
           dereferenced only after all four did. The address keys are fetched and freed without
           their contents being read. */
        if (((target_props_fn)need("IMA_GetTargetProperties"))(target, &tp) != IMA_STATUS_SUCCESS ||
            ((keys_fn)need("IMA_GetAddressKeys"))(target, &keys) != IMA_STATUS_SUCCESS ||
            ((id_list_fn)need("IMA_GetLuOidList"))(target, &lus) != IMA_STATUS_SUCCESS ||
            ((id_list_fn)need("IMA_GetSessionOidList"))(target, &sessions) != IMA_STATUS_SUCCESS)
            return -1;
        /* Each target must have a session, not just the one added before the walk, so a scenario
           with a logged-out target fails here. An empty LU list is accepted: the loop below then
           runs zero times. */
        if (sessions->oidCount == 0) return -1;
        *lists += 4;
        for (IMA_UINT l = 0; l < lus->oidCount; ++l) {
            static IMA_LU_PROPERTIES lp;
            if (((lu_props_fn)need("IMA_GetLuProperties"))(entry(lus, l), &lp) != IMA_STATUS_SUCCESS)
                return -1;
            ++*walked;
        }
        /* A session adds one to walked and so does each of its connections: a session with two
           connections adds three. A session without connections is not an error here. */
        for (IMA_UINT s = 0; s < sessions->oidCount; ++s) {
            IMA_SESSION_PROPERTIES sp;
            IMA_OID_LIST *connections = NULL;
            if (((session_props_fn)need("IMA_GetSessionProperties"))(entry(sessions, s), &sp) !=
                    IMA_STATUS_SUCCESS ||
                ((id_list_fn)need("IMA_GetConnectionOidList"))(entry(sessions, s), &connections) !=
                    IMA_STATUS_SUCCESS)
                return -1;
            ++*lists;
            for (IMA_UINT c = 0; c < connections->oidCount; ++c) {
                IMA_CONNECTION_PROPERTIES cp;
                IMA_VMW_CONNECTION_STATUS cs;
                if (((connection_props_fn)need("IMA_GetConnectionProperties"))(entry(connections, c), &cp) !=
                        IMA_STATUS_SUCCESS ||
                    ((connection_status_fn)need("IMA_VMW_GetConnectionStatus"))(entry(connections, c), &cs) !=
                        IMA_STATUS_SUCCESS)
                    return -1;
                ++*walked;
            }
            release(connections);
            ++*walked;
        }
        IMA_AUTHMETHOD methods[2];
        IMA_UINT count = 2;
        if (((in_use_fn)need("IMA_VMW_GetInUseInitiatorLocalAuthMethods"))(target, &count, methods) !=
            IMA_STATUS_SUCCESS)
            return -1;
        /* count goes in as the room in methods and comes back as the number of entries, so the
           previous call may have changed it. Without the reset the digest call could be told of
           less room than the two entries there are. */
        count = 2;
        if (((digest_fn)need("IMA_VMW_GetHeaderDigest"))(target, &count, methods) != IMA_STATUS_SUCCESS)
            return -1;
        release(keys);
        release(lus);
        release(sessions);
        ++*walked;
    }
    release(targets);

    /* The same LU and session entry points are now asked with the logical HBA's id instead of a
       target's, and their lists are freed unread. The mutual CHAP list must hold exactly one
       entry. */
    IMA_OID_LIST *all_lus = NULL, *all_sessions = NULL;
    IMA_VMW_MUTUAL_AUTHPARMS_LIST *mutual = NULL;
    if (((id_list_fn)need("IMA_GetLuOidList"))(lhba, &all_lus) != IMA_STATUS_SUCCESS ||
        ((id_list_fn)need("IMA_GetSessionOidList"))(lhba, &all_sessions) != IMA_STATUS_SUCCESS ||
        ((mutual_fn)need("IMA_GetLhbaMutualAuthParmsList"))(lhba, IMA_AUTHMETHOD_CHAP, &mutual) !=
            IMA_STATUS_SUCCESS ||
        mutual->count != 1)
        return -1;
    release(all_lus);
    release(all_sessions);
    release(mutual);
    *lists += 3;
    IMA_AUTHMETHOD methods[2];
    /* Room for two methods goes in, and exactly two must come back. The burst length call is
       checked for its status only. */
    IMA_UINT count = 2;
    IMA_MIN_MAX_VALUE burst;
    if (((methods_fn)need("IMA_GetSupportedAuthMethods"))(lhba, IMA_FALSE, &count, methods) !=
            IMA_STATUS_SUCCESS ||
        count != 2 ||
        ((min_max_fn)need("IMA_GetMaxBurstLengthProperties"))(lhba, &burst) != IMA_STATUS_SUCCESS)
        return -1;
    return 0;
}

typedef IMA_STATUS (*lnp_props_fn)(IMA_OID, IMA_LNP_PROPERTIES *);
typedef IMA_STATUS (*pnp_props_fn)(IMA_OID, IMA_PNP_PROPERTIES *);
typedef IMA_STATUS (*port_status_fn)(IMA_OID, IMA_NETWORK_PORT_STATUS *);
typedef IMA_STATUS (*portal_props_fn)(IMA_OID, IMA_NETWORK_PORTAL_PROPERTIES *);
typedef IMA_STATUS (*vmw_portal_fn)(IMA_OID, IMA_VMW_NETWORK_PORTAL_PROPERTIES **);
typedef IMA_STATUS (*add_address_fn)(IMA_OID, IMA_TARGET_ADDRESS, IMA_OID *);
typedef IMA_STATUS (*address_props_fn)(IMA_OID, IMA_DISCOVERY_ADDRESS_PROPERTIES *);
typedef IMA_STATUS (*add_static_fn)(IMA_OID, IMA_STATIC_DISCOVERY_TARGET, IMA_OID *);
typedef IMA_STATUS (*static_props_fn)(IMA_OID, IMA_STATIC_DISCOVERY_TARGET_PROPERTIES *);
typedef IMA_STATUS (*remove_fn)(IMA_OID);

/* Lists and records the network walk was handed and released; both must end equal. */
static int handed, released;

/* A call that hands out a list or record on success. */
static IMA_STATUS take(IMA_STATUS s) {
    /* Only success counts, because a refused call hands out nothing to free: the portal call that
       answers IMA_ERROR_NOT_SUPPORTED in walk_ports leaves handed unchanged. */
    if (s == IMA_STATUS_SUCCESS) ++handed;
    return s;
}

static void give_back(void *memory) {
    ((free_fn)need("IMA_FreeMemory"))(memory);
    ++released;
}

/* Every logical and physical network port and every portal, with their records. */
static int walk_ports(void) {
    IMA_OID_LIST *lnps = NULL;
    if (take(((list_fn)need("IMA_GetLnpOidList"))(&lnps)) != IMA_STATUS_SUCCESS) return -1;
    /* Adds one for each physical port, each portal and each logical port itself: a logical port
       with one physical port and one portal gives 3, two such ports 6. The total is returned, and
       -1 stands for failure. */
    int ports = 0;
    for (IMA_UINT i = 0; i < lnps->oidCount; ++i) {
        /* The copy keeps the logical port's owner and sequence number and differs in objectType
           alone, which is enough to address the physical HBA. main makes the reverse change. */
        IMA_OID lnp = entry(lnps, i), phba = lnp;
        phba.objectType = IMA_OBJECT_TYPE_PHBA;
        static IMA_LNP_PROPERTIES lp;
        static IMA_PNP_PROPERTIES pp;
        static IMA_NETWORK_PORTAL_PROPERTIES np;
        /* 9 lies outside the accepted 0 to 4, so a first status call that reports success without
           writing its result fails the check below. It is set once per logical port, not per
           physical port. */
        IMA_NETWORK_PORT_STATUS status = 9;
        if (((lnp_props_fn)need("IMA_GetLnpProperties"))(lnp, &lp) != IMA_STATUS_SUCCESS) return -1;
        IMA_OID_LIST *pnps = NULL, *portals = NULL;
        if (take(((id_list_fn)need("IMA_GetPnpOidList"))(lnp, &pnps)) != IMA_STATUS_SUCCESS) return -1;
        for (IMA_UINT k = 0; k < pnps->oidCount; ++k) {
            if (((pnp_props_fn)need("IMA_GetPnpProperties"))(entry(pnps, k), &pp) != IMA_STATUS_SUCCESS ||
                ((port_status_fn)need("IMA_GetNetworkPortStatus"))(entry(pnps, k), &status) !=
                    IMA_STATUS_SUCCESS ||
                status > 4)
                return -1;
            ++ports;
        }
        give_back(pnps);
        if (take(((id_list_fn)need("IMA_GetNetworkPortalOidList"))(lnp, &portals)) != IMA_STATUS_SUCCESS)
            return -1;
        for (IMA_UINT k = 0; k < portals->oidCount; ++k) {
            if (((portal_props_fn)need("IMA_GetNetworkPortalProperties"))(entry(portals, k), &np) !=
                IMA_STATUS_SUCCESS)
                return -1;
            ++ports;
        }
        give_back(portals);
        /* The extended portal record is handed out only where the port has IPv6. */
        IMA_VMW_NETWORK_PORTAL_PROPERTIES *record = NULL;
        /* Two outcomes pass: success, where the record is given back, and IMA_ERROR_NOT_SUPPORTED
           with record still null. A refusal that nevertheless set the pointer fails, since nothing
           would free that memory, and so does any other status. */
        IMA_STATUS s = take(((vmw_portal_fn)need("IMA_VMW_GetNetworkPortalProperties"))(phba, &record));
        if (s == IMA_STATUS_SUCCESS)
            give_back(record);
        else if (s != IMA_ERROR_NOT_SUPPORTED || record != NULL)
            return -1;
        ++ports;
    }
    give_back(lnps);
    return ports;
}

/* One discovery address and one static target added to the logical HBA, walked and removed again. */
static int walk_discovery(IMA_OID lhba) {
    IMA_TARGET_ADDRESS address;
    IMA_STATIC_DISCOVERY_TARGET target;
    memset(&address, 0, sizeof address);
    memset(&target, 0, sizeof target);
    address.hostnameIpAddress.id.ipAddress.ipv4Address = 1;
    address.hostnameIpAddress.id.ipAddress.ipAddress[0] = 10;
    address.hostnameIpAddress.id.ipAddress.ipAddress[3] = 7;
    target.targetAddress = address;
    const char *name = "iqn.2001-04.com.example:host";
    for (size_t i = 0; name[i] != '\0'; ++i) target.targetName[i] = (IMA_WCHAR)name[i];
    IMA_OID added_address, added_target;
    if (((add_address_fn)need("IMA_AddDiscoveryAddress"))(lhba, address, &added_address) !=
            IMA_STATUS_SUCCESS ||
        ((add_static_fn)need("IMA_AddStaticDiscoveryTarget"))(lhba, target, &added_target) !=
            IMA_STATUS_SUCCESS)
        return -1;
    int walked = 0;
    IMA_OID_LIST *addresses = NULL, *statics = NULL;
    if (take(((id_list_fn)need("IMA_GetDiscoveryAddressOidList"))(lhba, &addresses)) != IMA_STATUS_SUCCESS ||
        take(((id_list_fn)need("IMA_VMW_GetStaticDiscoveryTargetOidList"))(lhba, &statics)) !=
            IMA_STATUS_SUCCESS)
        return -1;
    /* Exactly one address means the logical HBA had none before this walk; a scenario that starts
       with one would fail here. Static targets have only a lower bound, since the one main added
       earlier can be listed beside the new one. */
    if (addresses->oidCount != 1 || statics->oidCount < 1) return -1;
    for (IMA_UINT i = 0; i < addresses->oidCount; ++i) {
        static IMA_DISCOVERY_ADDRESS_PROPERTIES props;
        if (((address_props_fn)need("IMA_GetDiscoveryAddressProperties"))(entry(addresses, i), &props) !=
                IMA_STATUS_SUCCESS ||
            props.discoveryAddress.portNumber != 3260)
            return -1;
        ++walked;
    }
    for (IMA_UINT i = 0; i < statics->oidCount; ++i) {
        static IMA_STATIC_DISCOVERY_TARGET_PROPERTIES props;
        if (((static_props_fn)need("IMA_GetStaticDiscoveryTargetProperties"))(entry(statics, i), &props) !=
                IMA_STATUS_SUCCESS ||
            props.staticTarget.targetAddress.portNumber != 3260)
            return -1;
        ++walked;
    }
    give_back(addresses);
    give_back(statics);
    /* Comes after the property loops, because those ask about the very objects removed here.
       Removal uses the ids returned by the two adds, so targets that were there before stay. */
    if (((remove_fn)need("IMA_RemoveDiscoveryAddress"))(added_address) != IMA_STATUS_SUCCESS ||
        ((remove_fn)need("IMA_RemoveStaticDiscoveryTarget"))(added_target) != IMA_STATUS_SUCCESS)
        return -1;
    return walked;
}

/* Exit status 2 means a wrong number of arguments, 1 a failed step, which ends the run at once,
   and 0 a complete walk that met something. The order is fixed: load, resolve, start the
   simulator, initialise, walk, clean up, check for open devices, stop. */
int main(int argc, char **argv) {
    if (argc != 4) return 2;
    /* RTLD_NOW binds the library's function references at load, so an undefined one shows up here
       with dlerror's text and not in the middle of a walk. */
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "ima_host: %s\n", dlerror());
        return 1;
    }
    for (size_t i = 0; i < sizeof entry_points / sizeof entry_points[0]; ++i) (void)need(entry_points[i]);
    /* The simulator is driven through functions exported by the same library; one built without
       them ends here in need(). */
    int (*sim_start)(const char *, const char *) =
        (int (*)(const char *, const char *))need("toka_sim_start");
    void (*sim_stop)(void) = (void (*)(void))need("toka_sim_stop");
    int (*sim_open)(void) = (int (*)(void))need("toka_sim_open_descriptors");
    /* Scenario first, host root second, the reverse of the command line order. It runs before the
       plug-in's init so that init finds the simulated adapter in place. */
    if (sim_start(argv[3], argv[2]) != 0) return 1;

    init_fn init = (init_fn)need("IMA_VMW_PluginInit");
    cleanup_fn cleanup = (cleanup_fn)need("IMA_VMW_PluginCleanup");
    free_fn release = (free_fn)need("IMA_FreeMemory");
    if (init(7) != IMA_STATUS_SUCCESS) return 1;

    int lists = 0, walked = 0;
    IMA_OID_LIST *phbas = NULL;
    if (((list_fn)need("IMA_GetPhbaOidList"))(&phbas) != IMA_STATUS_SUCCESS) return 1;
    ++lists;
    for (IMA_UINT i = 0; i < phbas->oidCount; ++i) {
        IMA_OID phba = entry(phbas, i);
        static IMA_PHBA_PROPERTIES props;
        /* Starts outside the accepted range 0 to 1: a call that succeeded without writing status
           would leave 9 and fail. It is set afresh for each physical HBA. */
        IMA_PHBA_STATUS status = 9;
        if (((phba_props_fn)need("IMA_GetPhbaProperties"))(phba, &props) != IMA_STATUS_SUCCESS) return 1;
        if (((status_fn)need("IMA_GetPhbaStatus"))(phba, &status) != IMA_STATUS_SUCCESS || status > 1)
            return 1;
        IMA_OID_LIST *lhbas = NULL;
        if (((id_list_fn)need("IMA_VMW_GetLhbaOidList"))(phba, &lhbas) != IMA_STATUS_SUCCESS) return 1;
        ++lists;
        /* The function's network side: its PNP and its one portal, both lists of one. */
        IMA_OID_LIST *pnps = NULL, *portals = NULL;
        if (((id_list_fn)need("IMA_GetPnpOidList"))(phba, &pnps) != IMA_STATUS_SUCCESS || pnps->oidCount != 1)
            return 1;
        /* The portal list is asked for by logical port, so the physical HBA's id is copied with
           only its objectType changed. The physical port list above takes the physical HBA's id as
           it is, while walk_ports asks for it with a logical port's. */
        IMA_OID lnp = phba;
        lnp.objectType = IMA_OBJECT_TYPE_LNP;
        if (((id_list_fn)need("IMA_GetNetworkPortalOidList"))(lnp, &portals) != IMA_STATUS_SUCCESS ||
            portals->oidCount != 1)
            return 1;
        release(pnps);
        release(portals);
        lists += 2;
        for (IMA_UINT k = 0; k < lhbas->oidCount; ++k) {
            /* Gives each logical HBA's target its own address: physical HBA 1 with logical HBA 0
               gets 10.4.1.1. Both values are cut to a byte, so addresses would start to repeat
               beyond that range. */
            const IMA_BYTE address[4] = {10, 4, (IMA_BYTE)i, (IMA_BYTE)(k + 1)};
            /* The add has to come first: walk_targets fails on a logical HBA without a target. */
            if (add_static_target(entry(lhbas, k), "iqn.2001-05.com.example:walk", address) != 0 ||
                walk_targets(entry(lhbas, k), &lists, &walked) != 0) {
                fprintf(stderr, "ima_host: the targets of a logical HBA could not be walked\n");
                return 1;
            }
            IMA_OID_LIST *addresses = NULL, *statics = NULL;
            if (((id_list_fn)need("IMA_GetDiscoveryAddressOidList"))(entry(lhbas, k), &addresses) !=
                IMA_STATUS_SUCCESS)
                return 1;
            if (((id_list_fn)need("IMA_GetStaticDiscoveryTargetOidList"))(entry(lhbas, k), &statics) !=
                IMA_STATUS_SUCCESS)
                return 1;
            /* Only the number of entries is added; the records behind these ids are not read here. */
            walked += (int)(addresses->oidCount + statics->oidCount);
            release(addresses);
            release(statics);
            lists += 2;
            IMA_LHBA_PROPERTIES lp;
            IMA_NODE_PROPERTIES np;
            if (((lhba_props_fn)need("IMA_GetLhbaProperties"))(entry(lhbas, k), &lp) != IMA_STATUS_SUCCESS)
                return 1;
            if (((node_props_fn)need("IMA_VMW_GetNodeProperties"))(entry(lhbas, k), &np) !=
                IMA_STATUS_SUCCESS)
                return 1;
            ++walked;
        }
        /* Runs once, on the first logical HBA of the first physical HBA, and after the loop above,
           so its temporary address and target do not enter that HBA's counts. It must come before
           lhbas is released, since entry() reads from that list. */
        if (i == 0 && lhbas->oidCount > 0) {
            const int found = walk_discovery(entry(lhbas, 0));
            if (found < 0) {
                fprintf(stderr, "ima_host: the discovery walk failed\n");
                return 1;
            }
            walked += found;
        }
        release(lhbas);
        ++walked;
    }
    release(phbas);
    const int ports = walk_ports();
    /* The comparison covers walk_discovery as well as walk_ports, since the two counters are not
       reset between them. */
    if (ports < 0 || handed != released) {
        fprintf(stderr, "ima_host: the port walk failed or kept a list (%d handed, %d released)\n", handed,
                released);
        return 1;
    }
    walked += ports;
    /* Brings in the lists of both walks. One logical port without IPv6 gives 2 from discovery, 1
       logical port list, 1 physical port list and 1 portal list, 5 in all; an extended portal
       record adds 1 for each logical port that has it. */
    lists += released;
    IMA_OID_LIST *all = NULL;
    if (((list_fn)need("IMA_GetLhbaOidList"))(&all) != IMA_STATUS_SUCCESS) return 1;
    ++lists;
    release(all);

    /* Cleanup precedes the descriptor check because an initialised plug-in may still hold devices
       open. The simulator is stopped only after it has been asked for the count. */
    cleanup();
    if (sim_open() != 0) {
        fprintf(stderr, "ima_host: devices left open\n");
        return 1;
    }
    sim_stop();
    printf("ima_host: %d nodes walked, %d lists freed\n", walked, lists);
    /* An empty walk is a failure: a scenario with no physical HBA and no port leaves walked at 0
       and exits with 1. */
    return walked > 0 ? 0 : 1;
}
