/* An outside client that embeds the simulated adapter: it starts a scenario in a host root of its own,
 * opens the library, reads the model of the first adapter and the service version, and closes both.
 *
 *   sim_consumer HOST_ROOT */
#include <stdio.h>
#include <toka/sim.h>
#include <toka/toka.h>

/* The value of a property of a group of ROOT ("" for ROOT's own), or NULL. */
static const char *value_of(const char *group, const char *property, char value[TOKA_VALUE_LEN]) {
    uint32_t parent = 0;
    uint32_t tag = 0;
    if (group[0] != '\0' && TOKA_get_node_tag(0, group, &parent, TOKA_KIND_GROUP) != 0) return NULL;
    if (TOKA_get_node_tag((int32_t)parent, property, &tag, TOKA_KIND_PROPERTY) != 0) return NULL;
    if (TOKA_get_property_val(parent, (int32_t)tag, value, TOKA_VALUE_LEN) != 0) return NULL;
    return value;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: sim_consumer HOST_ROOT\n");
        return 2;
    }
    if (toka_sim_start("qm3", argv[1]) != 0) {
        fprintf(stderr, "sim_consumer: the scenario qm3 did not start\n");
        return 1;
    }
    int failed = 1;
    if (TOKA_init() == 0) {
        char model[TOKA_VALUE_LEN];
        char version[TOKA_VALUE_LEN];
        if (value_of("Quilmar0", "ModelNumber", model) != NULL &&
            value_of("", "TOKAServiceVersion", version) != NULL) {
            printf("sim_consumer: Quilmar0 is a %s, service version %s\n", model, version);
            failed = 0;
        }
        TOKA_exit();
    }
    toka_sim_stop();
    return failed;
}
