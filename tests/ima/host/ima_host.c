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

static void *lib;

static void *need(const char *name) {
    void *p = dlsym(lib, name);
    if (p == NULL) {
        fprintf(stderr, "ima_host: %s is not exported\n", name);
        exit(1);
    }
    return p;
}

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

typedef IMA_STATUS (*init_fn)(IMA_UINT32);
typedef void (*cleanup_fn)(void);
typedef IMA_STATUS (*free_fn)(void *);
typedef IMA_STATUS (*list_fn)(IMA_OID_LIST **);
typedef IMA_STATUS (*id_list_fn)(IMA_OID, IMA_OID_LIST **);
typedef IMA_STATUS (*phba_props_fn)(IMA_OID, IMA_PHBA_PROPERTIES *);
typedef IMA_STATUS (*status_fn)(IMA_OID, IMA_PHBA_STATUS *);
typedef IMA_STATUS (*lhba_props_fn)(IMA_OID, IMA_LHBA_PROPERTIES *);
typedef IMA_STATUS (*node_oid_fn)(IMA_OID *);
typedef IMA_STATUS (*node_props_fn)(IMA_OID, IMA_NODE_PROPERTIES *);

static IMA_OID entry(const IMA_OID_LIST *list, IMA_UINT i) {
    IMA_OID id;
    memcpy(&id, (const unsigned char *)list + 4 + 16 * (size_t)i, sizeof id);
    return id;
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "ima_host: %s\n", dlerror());
        return 1;
    }
    for (size_t i = 0; i < sizeof entry_points / sizeof entry_points[0]; ++i) (void)need(entry_points[i]);
    int (*sim_start)(const char *, const char *) =
        (int (*)(const char *, const char *))need("toka_sim_start");
    void (*sim_stop)(void) = (void (*)(void))need("toka_sim_stop");
    int (*sim_open)(void) = (int (*)(void))need("toka_sim_open_descriptors");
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
        IMA_OID lnp = phba;
        lnp.objectType = IMA_OBJECT_TYPE_LNP;
        if (((id_list_fn)need("IMA_GetNetworkPortalOidList"))(lnp, &portals) != IMA_STATUS_SUCCESS ||
            portals->oidCount != 1)
            return 1;
        release(pnps);
        release(portals);
        lists += 2;
        for (IMA_UINT k = 0; k < lhbas->oidCount; ++k) {
            IMA_OID_LIST *addresses = NULL, *statics = NULL;
            if (((id_list_fn)need("IMA_GetDiscoveryAddressOidList"))(entry(lhbas, k), &addresses) !=
                IMA_STATUS_SUCCESS)
                return 1;
            if (((id_list_fn)need("IMA_GetStaticDiscoveryTargetOidList"))(entry(lhbas, k), &statics) !=
                IMA_STATUS_SUCCESS)
                return 1;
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
        release(lhbas);
        ++walked;
    }
    release(phbas);
    IMA_OID_LIST *all = NULL;
    if (((list_fn)need("IMA_GetLhbaOidList"))(&all) != IMA_STATUS_SUCCESS) return 1;
    ++lists;
    release(all);

    cleanup();
    if (sim_open() != 0) {
        fprintf(stderr, "ima_host: devices left open\n");
        return 1;
    }
    sim_stop();
    printf("ima_host: %d nodes walked, %d lists freed\n", walked, lists);
    return walked > 0 ? 0 : 1;
}
