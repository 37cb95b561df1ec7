/* A host that loads libtoka_simulated.so as the platform loads the plug-in, without a call of the
 * simulator's own: the library starts the scenario the environment names (TOKA_SIM_SCENARIO, on the root
 * TOKA_SIM_ROOT) when the plug-in is initialised.
 *
 *   environment_host LIBRARY write ALIAS   initialises the plug-in, checks the scenario's virtual
 *                                          functions and sets the initiator alias
 *   environment_host LIBRARY read ALIAS    initialises it again and finds the alias the adapter kept
 *   environment_host LIBRARY refused TEXT  finds the plug-in's initialisation and TOKA_init refused, the
 *                                          last status naming TEXT */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toka/ima.h"
#include "toka/toka.h"

static void *lib;

static void *need(const char *name) {
    void *p = dlsym(lib, name);
    if (p == NULL) {
        fprintf(stderr, "environment_host: %s is not exported\n", name);
        exit(1);
    }
    return p;
}

static int fail(const char *what) {
    fprintf(stderr, "environment_host: %s\n", what);
    return 1;
}

typedef uint32_t (*tag_fn)(int32_t, const char *, uint32_t *, int32_t);
typedef uint32_t (*get_fn)(uint32_t, int32_t, char *, int32_t);
typedef uint32_t (*set_fn)(uint32_t, int32_t, char *, uint32_t);

/* The tag a path of names leads to from ROOT; 0xFFFFFFFF when a step is missing. */
static uint32_t tag_at(const char *const *names, size_t count) {
    uint32_t tag = 0;
    for (size_t i = 0; i < count; ++i) {
        uint32_t next = 0;
        if (((tag_fn)need("TOKA_get_node_tag"))((int32_t)tag, names[i], &next, 0) != 0) return 0xFFFFFFFFu;
        tag = next;
    }
    return tag;
}

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) return fail(dlerror());
    int (*open_descriptors)(void) = (int (*)(void))need("toka_sim_open_descriptors");
    const char *mode = argv[2];

    IMA_STATUS (*init)(IMA_UINT32) = (IMA_STATUS(*)(IMA_UINT32))need("IMA_VMW_PluginInit");
    void (*cleanup)(void) = (void (*)(void))need("IMA_VMW_PluginCleanup");
    if (strcmp(mode, "refused") == 0) {
        typedef uint32_t (*status_fn)(uint32_t *, char *);
        uint32_t code = 0;
        char text[600] = {0};
        if (init(3) == IMA_STATUS_SUCCESS) return fail("IMA_VMW_PluginInit succeeded");
        if (((uint32_t(*)(void))need("TOKA_init"))() == 0) return fail("TOKA_init succeeded");
        ((status_fn)need("TOKA_get_last_status"))(&code, text);
        if (code == 0 || strstr(text, argv[3]) == NULL) {
            fprintf(stderr, "environment_host: last status %u \"%s\"\n", code, text);
            return fail("the refusal does not say why");
        }
        return open_descriptors() == 0 ? 0 : fail("devices are open");
    }
    if (init(3) != IMA_STATUS_SUCCESS) return fail("IMA_VMW_PluginInit");
    if (open_descriptors() <= 0) return fail("the scenario's devices are not open");
    const char *alias_path[] = {"Quilmar0", "iSCSIPhysicalHBA0", "LogicalHBA0", "InitiatoriSCSIName",
                                "InitiatorAlias"};
    const uint32_t alias = tag_at(alias_path, 5);
    const uint32_t holder = tag_at(alias_path, 4);
    if (alias == 0xFFFFFFFFu) return fail("no initiator alias");
    char value[TOKA_VALUE_LEN] = {0};
    if (strcmp(mode, "write") == 0) {
        const char *vf[] = {"Quilmar0", "NICPhysicalHBA1", "NICLogicalHBA3"};
        if (tag_at(vf, 3) == 0xFFFFFFFFu) return fail("the scenario's virtual functions are missing");
        snprintf(value, sizeof value, "%s", argv[3]);
        if (((set_fn)need("TOKA_set_property_val"))(holder, (int32_t)alias, value, sizeof value) != 0)
            return fail("the alias cannot be set");
    } else {
        if (((get_fn)need("TOKA_get_property_val"))(holder, (int32_t)alias, value, sizeof value) != 0)
            return fail("the alias cannot be read");
        if (strcmp(value, argv[3]) != 0) return fail("the adapter forgot the alias");
    }
    cleanup();
    return 0;
}
