/* An outside client of the installed library: opens it, reads ROOT's service version and the last
 * status the start-up left, and closes it again. */
#include <stdio.h>
#include <toka/toka.h>

int main(void) {
    uint32_t init = TOKA_init();
    uint32_t code = 0;
    char text[TOKA_STATUS_TEXT_LEN];
    TOKA_get_last_status(&code, text);
    if (init != 0) {
        fprintf(stderr, "consumer: TOKA_init returned %u (status %u: %s)\n", init, code, text);
        return 1;
    }
    uint32_t version = 0;
    char value[TOKA_VALUE_LEN] = "";
    if (TOKA_get_node_tag(0, "TOKAServiceVersion", &version, TOKA_KIND_PROPERTY) != 0 ||
        TOKA_get_property_val(0, (int32_t)version, value, sizeof value) != 0) {
        fprintf(stderr, "consumer: no service version\n");
        TOKA_exit();
        return 1;
    }
    printf("consumer: opened, status %u, service version %s\n", code, value);
    if (TOKA_exit() != 0) return 1;
    return 0;
}
