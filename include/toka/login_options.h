/* The login-options record the firmware takes with every login and persistent-target request and
 * reports back in its session records: a 20-byte session part followed by a 580-byte connection part,
 * little-endian. The library and the simulated adapter reach its fields through these offsets only. */
#ifndef TOKA_LOGIN_OPTIONS_H
#define TOKA_LOGIN_OPTIONS_H

#include <stdint.h>

enum toka_login_options_layout {
    TOKA_LO_SIZE = 600,
    TOKA_LO_SESSION_SIZE = 20,
    TOKA_LO_CONNECTION = 20, /* where the connection part starts */
    TOKA_LO_CONNECTION_SIZE = 580,

    /* Session part, offsets from the record's start. */
    TOKA_LO_FLAGS = 0, /* u8: bit 0 InitialR2T, 1 ImmediateData, 2 DataPDUInOrder, 3 DataSequenceInOrder */
    TOKA_LO_ERROR_RECOVERY_LEVEL = 1, /* u8 */
    TOKA_LO_FIRST_BURST_LENGTH = 4,   /* u32, bytes */
    TOKA_LO_MAX_BURST_LENGTH = 8,     /* u32, bytes */
    TOKA_LO_MAX_CONNECTIONS = 12,     /* u16 */
    TOKA_LO_MAX_OUTSTANDING_R2T = 14, /* u16 */
    TOKA_LO_DEFAULT_TIME2WAIT = 16,   /* u16, seconds */
    TOKA_LO_DEFAULT_TIME2RETAIN = 18, /* u16, seconds */

    /* Connection part, offsets from the part's start. */
    TOKA_LOC_HEADER_DIGEST = 1,             /* u8: 1 CRC32C, 0 none */
    TOKA_LOC_DATA_DIGEST = 2,               /* u8 */
    TOKA_LOC_MAX_RECV_DATA_SEGMENT = 4,     /* u32, bytes */
    TOKA_LOC_SECOND_DATA_SEGMENT = 8,       /* u32, bytes; shown by no property */
    TOKA_LOC_TCP_MSS = 12,                  /* u32 */
    TOKA_LOC_TCP_WINDOW_SIZE = 16,          /* u32 */
    TOKA_LOC_CHAP_ENABLED = 20,             /* u8: 1 when CHAP is used */
    TOKA_LOC_MUTUAL_CHAP = 24,              /* u32: 1 when the target authenticates itself too */
    TOKA_LOC_INITIATOR_CHAP_NAME = 28,      /* char[256] */
    TOKA_LOC_INITIATOR_SECRET = 284,        /* 16 bytes, text or binary */
    TOKA_LOC_TARGET_CHAP_NAME = 300,        /* char[256] */
    TOKA_LOC_TARGET_SECRET = 556,           /* 16 bytes */
    TOKA_LOC_INITIATOR_CHAP_NAME_LEN = 572, /* u16 */
    TOKA_LOC_INITIATOR_SECRET_LEN = 574,    /* u16 */
    TOKA_LOC_TARGET_CHAP_NAME_LEN = 576,    /* u16 */
    TOKA_LOC_TARGET_SECRET_LEN = 578,       /* u16 */

    TOKA_LO_CHAP_NAME_FIELD = 256,
    TOKA_LO_SECRET_FIELD = 16
};

typedef struct login_options {
    uint8_t bytes[TOKA_LO_SIZE];
} login_options;

typedef struct session_login_options {
    uint8_t bytes[TOKA_LO_SESSION_SIZE];
} session_login_options;

typedef struct connection_login_options {
    uint8_t bytes[TOKA_LO_CONNECTION_SIZE];
} connection_login_options;

#ifdef __cplusplus
static_assert(sizeof(login_options) == 600 && sizeof(session_login_options) == 20 &&
                  sizeof(connection_login_options) == 580,
              "login-options record sizes");
static_assert(TOKA_LOC_TARGET_SECRET_LEN + 2 == TOKA_LO_CONNECTION_SIZE, "connection part ends at 580");
#else
_Static_assert(sizeof(login_options) == 600, "login-options record size");
#endif

#endif /* TOKA_LOGIN_OPTIONS_H */
