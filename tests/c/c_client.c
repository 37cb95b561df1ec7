/* A plain C client: the public headers compile as C, and a whole start-up, walk and shutdown runs
 * against the simulated adapter through them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "toka/sim.h"
#include "toka/toka.h"

/* Reads the last status before anything else can reset it, and returns 1 so that main can fail and
   report in one statement. */
static int fail(const char *what) {
    uint32_t code = 0;
    char text[TOKA_STATUS_TEXT_LEN];
    TOKA_get_last_status(&code, text);
    fprintf(stderr, "c_client: %s (last status %u: %s)\n", what, code, text);
    return 1;
}

/* Takes one argument, which goes to the simulator. Exit code 2 means wrong usage, 1 a failed step.
   The simulator has to run before TOKA_init, which looks for adapters. */
int main(int argc, char **argv) {
    if (argc != 2) return 2;
    if (toka_sim_start("qm3", argv[1]) != 0) return fail("scenario did not start");
    if (TOKA_init() != 0) return fail("TOKA_init");

    uint32_t adapter = 0;
    if (TOKA_get_node_tag(0, "Quilmar0", &adapter, TOKA_KIND_GROUP) != 0) return fail("no Quilmar0");
    uint32_t version = 0;
    if (TOKA_get_node_tag(0, "TOKAServiceVersion", &version, TOKA_KIND_PROPERTY) != 0) return fail("no version");
    char value[TOKA_VALUE_LEN];
    if (TOKA_get_property_val(0, (int32_t)version, value, sizeof value) != 0) return fail("version read");
    if (strcmp(value, "1.0.99.0") != 0) return fail("unexpected service version");

    uint32_t tags[4096];
    uint32_t count = 0;
    /* An empty result counts as a failure too, because the first tag is used right after. */
    if (TOKA_get_child_tags((int32_t)adapter, tags, &count, 1) != 0 || count == 0) return fail("no subgroups");
    node_desc_info info;
    if (TOKA_get_node_description((int32_t)tags[0], &info) != 0 || info.kind != TOKA_KIND_GROUP)
        return fail("description");

    TOKA_exit();
    /* Asked after TOKA_exit, which has to close the devices, and before the simulator that keeps
       the count is stopped. */
    if (toka_sim_open_descriptors() != 0) return fail("devices left open");
    toka_sim_stop();
    printf("c_client: %u subgroups under Quilmar0\n", count);
    return 0;
}
