/*
 * ima_frame.h: the operations the plug-in's entry points stand on, exported by name: its life cycle
 * with the library, the id check, the status mapping, tree access by names, the plug-in log, the
 * login-parameter reads, and the UTF-8 and UTF-32 text conversions.
 *
 * Tags are the library's (toka.h). An id's parts are passed as the entry points unpack them: the object
 * type, the owner id, and the low and high words of the sequence number (the node's tag and serial).
 * The tree-access calls go through the tag API, so each resets the last status and leaves the one of
 * its last tag-API call; the other calls leave the last status as it was.
 */
#ifndef TOKA_IMA_FRAME_H
#define TOKA_IMA_FRAME_H

#include <stdint.h>
#include <wchar.h>

#include "toka/ima.h"
#include "toka/toka.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- life cycle, log, ids and statuses -------------------------------------------------------------- */

/* Opens the library for the plug-in: the first call runs TOKA_init (a failure is logged and leaves the
 * library closed, so the next call tries again); every successful call counts one in open_count. */
IMA_API void driver_open(void);
/* Counts one opening of driver_open down; the last one runs TOKA_exit. Does nothing while the plug-in
 * has not opened the library. */
IMA_API void driver_close(void);

/* Appends one printf-formatted message to the plug-in's log "/tmp/ima.log", which is opened for the
 * message (without following a symbolic link) and closed again; nothing is written when it does not
 * open or `format` is NULL. The caller's format carries its own newline. */
IMA_API void ppdebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* The id check of an entry point: `type` must lie in 1 to 15 and its bit (1 << type) be set in `mask`,
 * then ValidateOidTag decides. Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_OBJECT_TYPE for a type
 * outside 1 to 16, IMA_ERROR_INCORRECT_OBJECT_TYPE for 16 or a type the mask excludes, or what
 * ValidateOidTag returns. */
IMA_API IMA_STATUS CheckParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high,
                                   IMA_UINT32 mask);

/* Whether an id names a node of its kind: the node of tag `low` must still carry the serial `high`
 * (non-zero), its display name must hold the type's group name (LHBA LogicalHBA, PHBA and LNP
 * iSCSIPhysicalHBA, NETWORK_PORTAL TCPIPConfiguration, PNP NICConfiguration, LU LUN, DISCOVERY_ADDRESS
 * SendTargetPortal, CONNECTION Connection, SESSION Session; for TARGET and STATIC_DISCOVERY_TARGET, whose
 * node is a TargetPortal, its parent's must hold Target), and `owner` must be MyOwnerId.
 * Returns IMA_STATUS_SUCCESS, IMA_ERROR_INCORRECT_OBJECT_TYPE for any other type, or
 * IMA_ERROR_OBJECT_NOT_FOUND. */
IMA_API IMA_STATUS ValidateOidTag(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high);

/* A library result as an IMA status: 0 IMA_STATUS_SUCCESS; 1 (logged), 6, 7, 8 and 9
 * IMA_ERROR_INVALID_PARAMETER; 20 and 0xFFFFFFFF IMA_ERROR_OBJECT_NOT_FOUND; an IMA status (0x80000000
 * and above) itself; any other code IMA_STATUS_ERROR. */
IMA_API IMA_UINT32 ErrorCheck(IMA_UINT32 result);

/* ---- tree access by names ------------------------------------------------------------------------------
 * Names are display names compared without regard to case (toka.h). Each returns 0, or the result of
 * the tag-API call that failed (1 for a name that names no node), whose last status stays. */

/* Reads the property `name` of the group into `out` (TOKA_VALUE_LEN, 256 bytes) through
 * TOKA_get_property_val (a secret reads masked). */
IMA_API uint32_t GetTokaPropertyVal(uint32_t group, const char *name, char out[TOKA_VALUE_LEN]);
/* Reads the property `name` of the child group `child` of `parent` into `out` (256 bytes). */
IMA_API uint32_t GetTokaVal(uint32_t parent, const char *child, const char *name, char out[TOKA_VALUE_LEN]);
/* Writes `value` (NULL for "", cut to 255 characters) to the property `name` of the child group `child`
 * of `parent` through TOKA_set_property_val, with its checks. */
IMA_API uint32_t SetTokaPropertyVal(uint32_t parent, const char *child, const char *name, const char *value);

/* The tags of the instances of the instance group `class_name` ("Target") under `parent`, in instance
 * order, into `out`, and their number into *count. `out` has no capacity argument: it must hold 1,024
 * tags (no more are listed). Returns 0; 1 for a NULL argument; the failing lookup's result, with *count
 * the entries written before it. */
IMA_API uint32_t Toka_Get_Child_Tags(uint32_t parent, const char *class_name, uint32_t out[],
                                     uint32_t *count);

/* The tags of the TargetPortals of each of the `count` Targets of `targets`, in target and portal
 * order, into `out`, and their number into *out_count. `out` has no capacity argument: it must hold
 * every portal of those targets. Returns 0 (also for a count of 0, with *out_count 0); 1 for a NULL
 * argument; the failing lookup's result (*out_count then untouched). */
IMA_API uint32_t Toka_Get_TargetPortal_Tags(const uint32_t targets[], uint32_t out[], uint32_t count,
                                            uint32_t *out_count);

/* The tag of the parent of `tag` (for a TargetPortal its Target) into *parent. Returns 0, or 1 for a
 * NULL output or a tag that names no node. */
IMA_API uint32_t Get_Target_tag(uint32_t tag, uint32_t *parent);

/* ---- text forms -------------------------------------------------------------------------------------- */

/* Converts the hexadecimal text into bytes, two digits a byte (a digit that is not hexadecimal ends its
 * byte's value early): length / 2 bytes, at most `capacity`. `text` must hold `length` characters.
 * Returns 0 (nothing written for a length below 2 or a capacity below 1), or IMA_STATUS_ERROR for a NULL
 * buffer. */
IMA_API uint32_t Covert_Hex_To_Bin(uint8_t out[], const char *text, int32_t length, int32_t capacity);

/* The 16 bytes of the address as eight groups of four lower-case hexadecimal digits joined by ':' into
 * `out` (256 bytes); the address's kind is not looked at. Returns 0 always (nothing written for NULL). */
IMA_API uint32_t IMA_copy_ipv6_addr(char out[TOKA_VALUE_LEN], const IMA_IP_ADDRESS *address);

/* ---- login parameters ----------------------------------------------------------------------------------
 * `type` and `low` are the id's type and tag; `owner` and `high` are not read (the entry point checked
 * the id). Every read goes through the tag API. */

/* The numeric login parameter `name` of the logical HBA the id belongs to (an LHBA, TARGET,
 * STATIC_DISCOVERY_TARGET or DISCOVERY_ADDRESS id), from its InitiatorDefaultLoginOptions group, into
 * *out: currentValue the decimal value, currentValueValid 1, settable 0; the other fields untouched.
 * Returns IMA_STATUS_SUCCESS, IMA_ERROR_INVALID_PARAMETER for a NULL argument, or the failed read's
 * result through ErrorCheck (IMA_ERROR_INVALID_PARAMETER for an id of another type). */
IMA_API IMA_STATUS GetInitiatorDefaultLoginParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low,
                                                      IMA_UINT32 high, IMA_MIN_MAX_VALUE *out,
                                                      const char *name);

/* The boolean login parameter `name` into *out (currentValueValid 1). DataPDUInOrder and
 * DataSequenceInOrder come from the logical HBA's InitiatorDefaultLoginOptions (1 for "1", settable 0);
 * every other name from the id's own login-options group (InitiatorLoginOptions of an LHBA,
 * TargetLoginOptions of a TARGET or STATIC_DISCOVERY_TARGET, SendTargetPortalLoginOptions of a
 * DISCOVERY_ADDRESS): 0 for "None" or "No", else 1; settable 1 with defaultValue 1 for ImmediateData,
 * else settable 0. Returns as GetInitiatorDefaultLoginParameters does. */
IMA_API IMA_STATUS GetInitiatorParameters(IMA_UINT32 type, IMA_UINT32 owner, IMA_UINT32 low, IMA_UINT32 high,
                                          IMA_BOOL_VALUE *out, const char *name);

/* ---- sessions ----------------------------------------------------------------------------------------- */

/* Whether one of the `count` Session groups of `sessions` is live to `address` and `port` (texts
 * compared exactly with its Connection0's DestinationIPAddress and DestinationPortNumber): live is a
 * session whose connection is closed but whose SessionStatus is "Login failed", or whose connection is
 * open and SessionStatus is not "Closed". Returns 1 yes, else 0 (also for a NULL argument, a count of 0
 * or a read that fails, which ends the look). */
IMA_API uint32_t check_session(const uint32_t sessions[], uint32_t count, const char *address,
                               const char *port);

/* ---- UTF-8 and UTF-32 ----------------------------------------------------------------------------------
 * Without the system's locale. Code points are Unicode scalar values only: surrogates and values above
 * 0x10FFFF are refused both ways, as are overlong UTF-8 forms, so every text that converts one way
 * converts back to itself. A text that does not fit its buffer is refused, never cut. The refusals of the
 * fixed-buffer wrappers print one line naming the call on standard output. */

/* Decodes the UTF-8 sequence at `string` (which must end before `end`) into *code_point (skipped when
 * NULL). Returns its length in bytes, 1 to 4, or 0 for an invalid, overlong or cut sequence or a NULL
 * or empty range. */
IMA_API uint32_t Iscsi_CodeSetOldGetUtf8(const uint8_t *string, const uint8_t *end, uint32_t *code_point);
/* The number of code points of the NUL-terminated UTF-8 text, or -1 for NULL or an invalid sequence. */
IMA_API int32_t Iscsi_CodeSet_LengthInCodePoints(const char *utf8);
/* The UTF-32 form of the UTF-8 text, terminated by a 0 unit, as a block from the system allocator into
 * *out (the caller releases it with free). Returns 1 (also for a NULL text, with *out NULL), or 0 with
 * *out NULL for an invalid text, no memory or a NULL out. */
IMA_API uint32_t Iscsi_CodeSet_UTF8ToUTF32(const char *utf8, uint32_t **out);
/* The UTF-8 form of the 0-terminated UTF-32 text, as a block from the system allocator into *out (the
 * caller releases it with free). Returns 1 (also for a NULL text, with *out NULL), or 0 with *out NULL
 * for a unit that is no scalar value, no memory or a NULL out. */
IMA_API uint32_t Iscsi_CodeSet_UTF32ToUTF8(const uint32_t *wide, char **out);

/* The UTF-8 text into `dest` of `len` wide units, zero-filled; the text must fit with its terminator.
 * Returns IMA_STATUS_SUCCESS, or IMA_ERROR_UNEXPECTED_OS_ERROR for a NULL buffer, a length of 0, an
 * invalid text or one that does not fit (dest then untouched). */
IMA_API IMA_STATUS Sample_Iscsi_ToWide(IMA_WCHAR *dest, const char *utf8, uint32_t len);
/* The wide text into `dest` of `len` bytes as UTF-8, zero-filled; the text must fit with its
 * terminator. Returns as Sample_Iscsi_ToWide does. */
IMA_API IMA_STATUS Sample_Iscsi_ToUtf8(char *dest, const IMA_WCHAR *wide, uint32_t len);
/* The number of code points of the wide text, or 0xFFFFFFFF for NULL or a unit that is no scalar value. */
IMA_API uint32_t Sample_Iscsi_WideLength(const IMA_WCHAR *wide);
/* Compares the wide text, as UTF-8, with the UTF-8 text over at most 4 x len bytes. Returns
 * IMA_STATUS_SUCCESS when equal, IMA_ERROR_INVALID_PARAMETER when not, IMA_ERROR_UNEXPECTED_OS_ERROR for a
 * NULL text, a length of 0 or a wide text that does not convert. */
IMA_API IMA_STATUS Sample_Iscsi_WideAndUtf8Cmp(const IMA_WCHAR *wide, const char *utf8, uint32_t len);
/* Compares two wide texts, as UTF-8, over at most 4 x len bytes: 0 equal, else below or above 0 as
 * strncmp orders them; 1 when either is NULL or does not convert. */
IMA_API int32_t Sample_Iscsi_WideCmp(const IMA_WCHAR *a, const IMA_WCHAR *b, uint32_t len);

/* The system's locale conversions of at most `count` units of `src` into `dest` of `len` units, always
 * terminated (at most len - 1 converted). Return IMA_STATUS_SUCCESS, or IMA_ERROR_UNEXPECTED_OS_ERROR for
 * a NULL buffer, a length of 0, or a text the locale cannot convert (a line then goes to standard
 * output). */
IMA_API IMA_STATUS Iscsi_Wcsnrtombs(char *dest, const wchar_t *src, uint32_t count, uint32_t len);
IMA_API IMA_STATUS Iscsi_Mbsnrtowcs(wchar_t *dest, const char *src, uint32_t count, uint32_t len);

#ifdef __cplusplus
}
#endif

#endif /* TOKA_IMA_FRAME_H */
