/*
 * Turns login texts from the tree into bytes of a login record, and bytes of a negotiated part
 * back into texts. Both directions work through a View laid over the bytes. A fill writes just the
 * fields it covers, so the rest keeps what the caller put there, such as a copy of the default. A
 * digest or flag fill stops at its first failed read, while publishing goes on with the remaining
 * stores and reports the failure at the end.
 */
#include "iscsi/login_options.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "backend/conversions.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "iscsi/login_option_store.h"

namespace {

using toka::backend::read_property;
using toka::backend::same_text;
using toka::backend::store_text;
using toka::codec::View;

constexpr uint8_t kInitialR2T = 0x01;
constexpr uint8_t kImmediateData = 0x02;

// Starts from zeros, so the digests, the CHAP settings and the secret lengths are 0 in the
// default.
login_options make_default() {
    login_options r{};
    View v(r.bytes, sizeof r.bytes);
    // 0x0F sets the four bits that set_session_login_options publishes as InitialR2T,
    // ImmediateData, DataPDUInOrder and DataSequenceInOrder.
    v.put_u8(TOKA_LO_FLAGS, 0x0F);
    v.put_u32(TOKA_LO_FIRST_BURST_LENGTH, 8192);
    v.put_u32(TOKA_LO_MAX_BURST_LENGTH, 262144);
    v.put_u16(TOKA_LO_MAX_CONNECTIONS, 1);
    v.put_u16(TOKA_LO_MAX_OUTSTANDING_R2T, 1);
    v.put_u16(TOKA_LO_DEFAULT_TIME2WAIT, 2);
    v.put_u16(TOKA_LO_DEFAULT_TIME2RETAIN, 20);
    View c = v.sub(TOKA_LO_CONNECTION, TOKA_LO_CONNECTION_SIZE);
    c.put_u32(TOKA_LOC_MAX_RECV_DATA_SEGMENT, 65536);
    c.put_u32(TOKA_LOC_SECOND_DATA_SEGMENT, 65536);
    c.put_u32(TOKA_LOC_TCP_WINDOW_SIZE, 16000);
    c.put_u8(TOKA_LOC_INITIATOR_SECRET, ' ');
    c.put_u8(TOKA_LOC_TARGET_SECRET, ' ');
    return r;
}

// TOKA_LOC_ offsets count from the start of the connection part, so they fit this view and not one
// over the whole record. Writes through it change the record, which must outlive it.
View connection_of(login_options *record) {
    return View(record->bytes, sizeof record->bytes).sub(TOKA_LO_CONNECTION, TOKA_LO_CONNECTION_SIZE);
}

// NULL for a NULL group as well as for a missing child, so callers reject both with one test.
toka_node *authentication_of(toka_node *group) {
    return group != nullptr ? toka::backend::child_group(group, "Authentication") : nullptr;
}

bool is_hex_secret(const std::string &s) {
    return s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

void put_name(View c, size_t field, size_t length_field, const std::string &name) {
    c.put_text(field, TOKA_LO_CHAP_NAME_FIELD, name.c_str());
    c.put_u16(length_field, static_cast<uint16_t>(name.size()));
}

// Hex is stored as raw bytes: "0x414243" becomes 41 42 43 with length 3. Other text is copied as
// it stands, so "abc" also has length 3.
void put_secret(View c, size_t field, size_t length_field, const std::string &secret) {
    uint8_t bytes[TOKA_LO_SECRET_FIELD] = {};
    uint16_t length;
    if (is_hex_secret(secret)) {
        size_t digits = secret.size() - 2;
        if (digits > 2 * TOKA_LO_SECRET_FIELD) digits = 2 * TOKA_LO_SECRET_FIELD;
        convert_hex_to_bin(secret.c_str() + 2, static_cast<int32_t>(digits), bytes);
        length = static_cast<uint16_t>((secret.size() - 2) / 2);
    } else {
        const size_t n = std::min<size_t>(secret.size(), TOKA_LO_SECRET_FIELD);
        std::memcpy(bytes, secret.data(), n);
        length = static_cast<uint16_t>(n);
    }
    // The whole field is written with its zero padding, so no tail of a longer earlier secret
    // stays behind.
    c.put_bytes(field, bytes, sizeof bytes);
    c.put_u16(length_field, length);
}

// The CHAP part from the Authentication texts; an unreadable text counts as empty.
void fill_chap(toka_node *auth, login_options *record) {
    View c = connection_of(record);
    std::string text;
    read_property(auth, "AuthenticationMethod", text);
    // These two fields are set here but not cleared: under "None" a 1 already in the record stays.
    // The caller must pass a record where both are 0, as in the default. "Mutual CHAP" passes both
    // tests and sets both.
    if (same_text(text, "One-Way CHAP") || same_text(text, "Mutual CHAP")) c.put_u8(TOKA_LOC_CHAP_ENABLED, 1);
    if (same_text(text, "Mutual CHAP")) c.put_u32(TOKA_LOC_MUTUAL_CHAP, 1);
    read_property(auth, "InitiatorCHAPName", text);
    put_name(c, TOKA_LOC_INITIATOR_CHAP_NAME, TOKA_LOC_INITIATOR_CHAP_NAME_LEN, text);
    read_property(auth, "InitiatorSecret", text);
    put_secret(c, TOKA_LOC_INITIATOR_SECRET, TOKA_LOC_INITIATOR_SECRET_LEN, text);
    read_property(auth, "TargetCHAPName", text);
    put_name(c, TOKA_LOC_TARGET_CHAP_NAME, TOKA_LOC_TARGET_CHAP_NAME_LEN, text);
    read_property(auth, "TargetSecret", text);
    put_secret(c, TOKA_LOC_TARGET_SECRET, TOKA_LOC_TARGET_SECRET_LEN, text);
}

// The digest byte from its text: 0 or the failed read's status, the byte untouched then.
uint32_t fill_digest(toka_node *group, login_options *record, const char *name, size_t offset) {
    char buffer[TOKA_VALUE_LEN] = {};
    uint32_t status = 0;
    if (!read_property(group, name, buffer, &status)) return status;
    connection_of(record).put_u8(offset, same_text(buffer, "CRC32C") ? 1 : 0);
    return 0;
}

// The flags share one byte, so it is read, one bit is changed and the rest is kept: 0x0F with
// InitialR2T "No" becomes 0x0E, and ImmediateData "No" then makes it 0x0C. A failed read returns
// before the record is touched.
uint32_t fill_flag(toka_node *group, login_options *record, const char *name, uint8_t bit) {
    char buffer[TOKA_VALUE_LEN] = {};
    uint32_t status = 0;
    if (!read_property(group, name, buffer, &status)) return status;
    View v(record->bytes, sizeof record->bytes);
    uint8_t flags = v.u8(TOKA_LO_FLAGS);
    flags = same_text(buffer, "Yes") ? (flags | bit) : (flags & ~bit);
    v.put_u8(TOKA_LO_FLAGS, flags);
    if (bit == kInitialR2T) pdebug(LOG_BACKEND, 6, "ir2t = %d\n", flags & kInitialR2T);
    return 0;
}

// When the InitialR2T read fails, ImmediateData is not read and its bit keeps the earlier value.
uint32_t fill_flags(toka_node *group, login_options *record) {
    uint32_t status = fill_flag(group, record, "InitialR2T", kInitialR2T);
    if (status != 0) return status;
    return fill_flag(group, record, "ImmediateData", kImmediateData);
}

// NULL for a pair without a name, such as CHAP 1 with mutual 2, makes the callers leave the stored
// method alone. With CHAP 0 the mutual value is ignored.
const char *chap_method_text(View c) {
    const uint8_t chap = c.u8(TOKA_LOC_CHAP_ENABLED);
    const uint32_t mutual = c.u32(TOKA_LOC_MUTUAL_CHAP);
    if (chap == 0) return "None";
    if (chap == 1 && mutual == 0) return "One-Way CHAP";
    if (chap == 1 && mutual == 1) return "Mutual CHAP";
    return nullptr;
}

const char *digest_text(uint8_t byte) {
    return byte == 1 ? "CRC32C" : "None";
}

// The text of a secret field: its bytes up to the first zero, at most 16.
std::string secret_text(View c, size_t field) {
    // One byte more than the field, so a secret filling all 16 bytes still ends in a zero.
    char text[TOKA_LO_SECRET_FIELD + 1] = {};
    c.get_bytes(field, text, TOKA_LO_SECRET_FIELD);
    return std::string(text, strnlen(text, TOKA_LO_SECRET_FIELD));
}

std::string name_text(View c, size_t field) {
    char text[TOKA_LO_CHAP_NAME_FIELD] = {};
    c.get_text(field, TOKA_LO_CHAP_NAME_FIELD, text, sizeof text);
    return text;
}

}  // namespace

extern "C" {

// Built once on the first call, even when threads race for it; the pointer stays valid afterwards.
const login_options *get_default_login_options(void) {
    static const login_options kDefault = make_default();
    return &kDefault;
}

uint32_t get_login_options(toka_node *group, login_options *record, uint32_t mode) {
    toka_node *auth = authentication_of(group);
    if (auth == nullptr || record == nullptr || mode > 3) return 1;
    if (mode == 1) return 0;
    // Lives until the return, so the CHAP, digest and flag reads share one load. It takes the
    // login-options group, not the Authentication child.
    const toka::iscsi::LoadOnce once(group);
    fill_chap(auth, record);
    if (mode == 3) return 0;
    uint32_t status = fill_digest(group, record, "DataDigest", TOKA_LOC_DATA_DIGEST);
    if (status == 0) status = fill_digest(group, record, "HeaderDigest", TOKA_LOC_HEADER_DIGEST);
    if (status == 0) status = fill_flags(group, record);
    return status;
}

// Each flag counts only when it is exactly 1. Switched off, a digest byte becomes 0, while the
// CHAP fields keep what they held. InitialR2T and ImmediateData have no switch.
uint32_t conditional_get_login_options(toka_node *group, login_options *record, uint32_t mode,
                                       uint32_t header_digest, uint32_t data_digest, uint32_t chap) {
    toka_node *auth = authentication_of(group);
    if (auth == nullptr || record == nullptr || mode > 3) return 1;
    if (mode == 1) return 0;
    const toka::iscsi::LoadOnce once(group);
    if (chap == 1) fill_chap(auth, record);
    if (mode == 3) return 0;
    View c = connection_of(record);
    uint32_t status = 0;
    if (data_digest == 1)
        status = fill_digest(group, record, "DataDigest", TOKA_LOC_DATA_DIGEST);
    else
        c.put_u8(TOKA_LOC_DATA_DIGEST, 0);
    if (status != 0) return status;
    if (header_digest == 1)
        status = fill_digest(group, record, "HeaderDigest", TOKA_LOC_HEADER_DIGEST);
    else
        c.put_u8(TOKA_LOC_HEADER_DIGEST, 0);
    if (status != 0) return status;
    return fill_flags(group, record);
}

// fill_chap reports no failure, so the status speaks only for InitialR2T and ImmediateData.
uint32_t update_chap_details(toka_node *group, login_options *record, uint32_t flag) {
    toka_node *auth = authentication_of(group);
    if (auth == nullptr || record == nullptr) return 1;
    const toka::iscsi::LoadOnce once(group);
    if (flag == 1) fill_chap(auth, record);
    return fill_flags(group, record);
}

// A single read needs no LoadOnce. Authentication is required although none of its texts is used
// here, as in the other fills.
uint32_t update_header_digest_details(toka_node *group, login_options *record, uint32_t flag) {
    if (authentication_of(group) == nullptr || record == nullptr) return 1;
    if (flag == 1) return fill_digest(group, record, "HeaderDigest", TOKA_LOC_HEADER_DIGEST);
    connection_of(record).put_u8(TOKA_LOC_HEADER_DIGEST, 0);
    return 0;
}

uint32_t update_data_digest_details(toka_node *group, login_options *record, uint32_t flag) {
    if (authentication_of(group) == nullptr || record == nullptr) return 1;
    if (flag == 1) return fill_digest(group, record, "DataDigest", TOKA_LOC_DATA_DIGEST);
    connection_of(record).put_u8(TOKA_LOC_DATA_DIGEST, 0);
    return 0;
}

// The two flags are stored first because FirstBurstLength depends on them. Statuses are OR-ed, so
// a nonzero result can mix several codes and tells only that something failed.
uint32_t set_session_login_options(toka_node *group, const session_login_options *part) {
    if (group == nullptr || part == nullptr) return 1;
    session_login_options copy = *part;
    View s(copy.bytes, sizeof copy.bytes);
    const uint8_t flags = s.u8(TOKA_LO_FLAGS);
    uint32_t status = 0;
    status |= set_prop_val(group, "InitialR2T", "%s", (flags & 0x01) ? "Yes" : "No");
    status |= set_prop_val(group, "ImmediateData", "%s", (flags & 0x02) ? "Yes" : "No");
    std::string r2t, immediate;
    // The choice below rests on the texts as stored, not on the part's flags. If either cannot be
    // read back, the call fails but the number is still published.
    const bool read_back = toka::backend::stored_value(group, "InitialR2T", r2t) &&
                           toka::backend::stored_value(group, "ImmediateData", immediate);
    if (!read_back) status |= 1;
    // With InitialR2T "Yes" and ImmediateData "No", iSCSI allows no unsolicited data, so the first
    // burst length has no effect. Flags 0x0D give "Irrelevant", 0x0F the number.
    if (read_back && same_text(immediate, "No") && same_text(r2t, "Yes"))
        status |= set_prop_val(group, "FirstBurstLength", "%s", "Irrelevant");
    else
        status |= set_prop_val(group, "FirstBurstLength", "%u", s.u32(TOKA_LO_FIRST_BURST_LENGTH));
    status |= set_prop_val(group, "MaxConnections", "%u", s.u16(TOKA_LO_MAX_CONNECTIONS));
    status |= set_prop_val(group, "MaxBurstLength", "%u", s.u32(TOKA_LO_MAX_BURST_LENGTH));
    status |= set_prop_val(group, "MaxOutstandingR2T", "%u", s.u16(TOKA_LO_MAX_OUTSTANDING_R2T));
    status |= set_prop_val(group, "DataPDUInOrder", "%s", (flags & 0x04) ? "Yes" : "No");
    status |= set_prop_val(group, "DataSequenceInOrder", "%s", (flags & 0x08) ? "Yes" : "No");
    status |= set_prop_val(group, "DefaultTime2Wait", "%u", s.u16(TOKA_LO_DEFAULT_TIME2WAIT));
    status |= set_prop_val(group, "DefaultTime2Retain", "%u", s.u16(TOKA_LO_DEFAULT_TIME2RETAIN));
    status |= set_prop_val(group, "ErrorRecoveryLevel", "%u", s.u8(TOKA_LO_ERROR_RECOVERY_LEVEL));
    return status;
}

// AuthenticationMethod goes into the group itself here, while setup_initiator_target_loginopts
// puts it into the Authentication child.
uint32_t set_connection_login_options(toka_node *group, const connection_login_options *part) {
    if (group == nullptr || part == nullptr) return 1;
    connection_login_options copy = *part;
    View c(copy.bytes, sizeof copy.bytes);
    uint32_t status = 0;
    status |= set_prop_val(group, "HeaderDigest", "%s", digest_text(c.u8(TOKA_LOC_HEADER_DIGEST)));
    status |= set_prop_val(group, "DataDigest", "%s", digest_text(c.u8(TOKA_LOC_DATA_DIGEST)));
    status |= set_prop_val(group, "TCPMSS", "%u", c.u32(TOKA_LOC_TCP_MSS));
    if (const char *method = chap_method_text(c))
        status |= set_prop_val(group, "AuthenticationMethod", "%s", method);
    return status;
}

uint32_t setup_initiator_target_loginopts(toka_node *group, const connection_login_options *part) {
    if (group == nullptr || part == nullptr || group->name == nullptr) return 1;
    // The match is exact, case included; any other name selects SessionLoginOptions. A missing
    // options group comes back from authentication_of as NULL and also ends in 1.
    const bool target = std::strcmp(group->name, "Target") == 0;
    toka_node *options =
        toka::backend::child_group(group, target ? "TargetLoginOptions" : "SessionLoginOptions");
    toka_node *auth = authentication_of(options);
    if (auth == nullptr) return 1;
    connection_login_options copy = *part;
    View c(copy.bytes, sizeof copy.bytes);
    uint32_t status = 0;
    status |= set_prop_val(options, "HeaderDigest", "%s", digest_text(c.u8(TOKA_LOC_HEADER_DIGEST)));
    status |= set_prop_val(options, "DataDigest", "%s", digest_text(c.u8(TOKA_LOC_DATA_DIGEST)));
    if (const char *method = chap_method_text(c))
        status |= set_prop_val(auth, "AuthenticationMethod", "%s", method);
    status |= store_text(auth, "InitiatorCHAPName", name_text(c, TOKA_LOC_INITIATOR_CHAP_NAME)) ? 0 : 1;
    status |= store_text(auth, "TargetCHAPName", name_text(c, TOKA_LOC_TARGET_CHAP_NAME)) ? 0 : 1;
    status |= store_text(auth, "InitiatorSecret", secret_text(c, TOKA_LOC_INITIATOR_SECRET)) ? 0 : 1;
    status |= store_text(auth, "TargetSecret", secret_text(c, TOKA_LOC_TARGET_SECRET)) ? 0 : 1;
    return status != 0 ? 1 : 0;
}

// Copies nine of the twelve texts; CHAPParam, HeaderParam and DataParam are left alone. Mode 3
// stops after the five CHAP texts. Unlike in the fills, mode 1 is no exception and copies all
// nine.
uint32_t copy_login_options(toka_node *destination, toka_node *source, uint32_t mode) {
    toka_node *to_auth = authentication_of(destination);
    toka_node *from_auth = authentication_of(source);
    if (mode > 3 || to_auth == nullptr || from_auth == nullptr) return 1;
    // Covers reads of the source only. Should a store below change the source's own file, the next
    // read loads it again.
    const toka::iscsi::LoadOnce once(source);
    std::string text;
    for (const char *name :
         {"AuthenticationMethod", "InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName", "TargetSecret"}) {
        read_property(from_auth, name, text);
        store_text(to_auth, name, text);
    }
    if (mode == 3) return 0;
    // For a TargetLoginOptions destination the last three texts go straight into the cached
    // values. InitialR2T goes through internal_set_property for every destination.
    const bool cached_only =
        destination->name != nullptr && std::strcmp(destination->name, "TargetLoginOptions") == 0;
    char buffer[TOKA_VALUE_LEN];
    read_property(source, "InitialR2T", text);
    toka::backend::copy_value(buffer, text);
    internal_set_property(destination, "InitialR2T", buffer);
    for (const char *name : {"ImmediateData", "DataDigest", "HeaderDigest"}) {
        read_property(source, name, text);
        if (cached_only) {
            store_text(destination, name, text);
        } else {
            toka::backend::copy_value(buffer, text);
            internal_set_property(destination, name, buffer);
        }
    }
    return 0;
}

}  // extern "C"
