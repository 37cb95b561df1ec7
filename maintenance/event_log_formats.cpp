/*
 * Turns a firmware event code and its raw argument words into a line of text. The code picks a
 * constant format, which is walked once from left to right: plain characters are copied, and each
 * conversion takes the next argument. Snprintf only ever renders a single number into a small
 * local field, which is then copied under the same bound as the plain characters. A code outside
 * the table gives an empty string, so a caller has to find its own text for it. Calls share
 * nothing but the constant table.
 */
#include "maintenance/event_log_formats.h"

#include <cstdio>

namespace toka::maintenance {

// An entry's position is its event code, so entries must not be moved or removed. Code 7 has five
// conversions, as many as there are arguments. The size and the list must grow together: a slot
// without an initializer would be a null pointer, which format_event would read unchecked.
const char *const qm_event_desc[kEventFormats] = {
    "Management firmware load successful",
    "Management firmware out of pre allocated resources",
    "Management firmware out of dynamic memory",
    "Invalid IRB:%x",
    "Invalid CIB:%x",
    "Ioctl with page code:%x timed out, IRB:%x",
    "Session with session_id:%x is in recovery",
    "Ioctl failed: page code:%x, subsystem:%x, IRB:%x, status:%x, addnl status:%x",
    "CRC mismatch stored:%x, calc:%x",
    "Configuration area in flash erased",
    "Multiple spare sector",
    "Missing spare sector",
    "Invalid Sector #:%x",
    "Invalid State #:%x",
    "Invalid Entry",
    "Session count mismatch Error stored:%x, calculated:%x",
    "Config Data Initialized",
    "ISNS initialization error",
    "ISNS resume failed",
    "ISNS terminate failed",
    "Server add failed ip address:%x",
    "Initialization Success",
    "Target redirected to new portal ip Address:%x, port:%x",
    "Initiator Error in Login Response Status Class:%x, Status Detail:%x",
    "Target Error in Login Response Status Class:%x, Status Detail:%x",
    "Check Condition received from target for SCSI CMD opcode:%x",
    "CHAP Negotiation Failed for Target Ip Address:%x, port:%x",
    "ISCSI PDU Format Error for session id:%x",
    "Connection closed unexpectedly for session id:%x",
    "iSCSI Protocol Error, Connection Reset",
    "No reference to this command:%x",
    "Invalid URL in SLP request",
    "SLP Registration failed, error code:%x",
    "SLP DeRegistration failed, error code:%x",
    "SLP FindAttr command failed, error code:%x",
    "SLP FindSrvs command failed, error code:%x",
    "Nucleus failed to create Task",
    "Nucleus failed to create Queue",
    "Send message to queue failed",
    "Receive message from queue failed",
    "Ethernet link is down on Port :%d",
    "Ethernet link is up on Port :%d",
    "No more NET Buffer",
    "DHCP Renew request was NAK'd; But, continue to use current IP",
    "DHCP IP Lease expired; But, continue to use current IP",
    "Port failover to %d success",
    "Port failover to %d failed",
    "Port failover info: 0x%x %d %d %d",
    "QuilSec: XML Loaded: %d bytes",
    "QuilSec: Policy rules loaded",
    "QuilSec: Reconfiguration failed",
    "QuilSec: XML: Could not query EK providers",
    "QuilSec: XML: Unknown IKE algorithm",
    "QuilSec: XML: Unsupported transform option",
    "QuilSec: XML: Unknown transform flag",
    "QuilSec: XML: Could not create tunnel object",
    "QuilSec: XML: Could not allocate tunnel object",
    "QuilSec: XML: Unknown algorithm",
    "QuilSec: XML: Could not set algorithm properties",
    "QuilSec: XML: Could not create policy rule",
    "QuilSec: XML: Invalid IKE group specified",
    "QuilSec: Diffie-Hellman group %u (%u bits)",
    "QuilSec: Lifetime: %u seconds",
    "QuilSec: IKE SA Destroyed",
    "QuilSec: IPSec SA destroyed:",
    "QuilSec: AH inbound [%08x] | outbound [%08x]",
    "QuilSec: ESP inbound [%08x] | outbound [%08x]",
    "QuilSec: Rule selection failure, mask[%04x]",
    "QuilSec: SA selection failure, mask[%04x]",
    "QuilSec: CMI selection failure, mask[%04x]",
    "QuilSec: The maximum number of active Phase-1 SAs reached",
    "QuilSec: The maximum number of active Phase-1 negotiations reached",
    "QuilSec: Maximum QMode negotiations reached, rekey not done",
    "QuilSec: Maximum QMode negotiations reached, incoming rejected",
    "QuilSec: IPSec SA negotiations: %u done, %u successful, %u failed",
    "QuilSec: Rule commit fail",
    "QuilSec: Removing unused rules failed",
    "QuilSec: Overlapping policy block",
    "QuilSec: Too large policy block: size=%u, available size=%u",
    "QuilSec: Could not create service object",
    "QuilSec: Could not allocate service object",
    "QuilSec: Unknown CA flag",
    "QuilSec: Could not store certificate name",
    "QuilSec: Get certificate failed",
    "QuilSec: Get certificate o.k.",
    "QuilSec: Error adding certificate",
    "QuilSec: Error adding CRL",
    "QuilSec: Could not set certificate for tunnel",
    "QuilSec: Could not add aggressive mode secret",
    "QuilSec: Too many active aggressive mode negotiations",
    "QuilSec: Could not store certificate request result",
    "QuilSec: No more authentication keys available",
    "QuilSec: Out of memory while allocating local Phase-1 responder ID",
    "QuilSec: Aborting negotiation",
    "QuilSec: Could not start certificate request operation",
};

// With code 5 and the arguments 0x1f and 0x2a, the result is "Ioctl with page code:1f timed out,
// IRB:2a". Text that does not fit is cut off without any report to the caller.
void format_event(uint32_t code, const uint32_t args[5], char *out, size_t out_size) {
    // Without a buffer there is no room even for the terminator, so this test comes before the
    // first write.
    if (out == nullptr || out_size == 0) return;
    out[0] = '\0';
    if (code >= kEventFormats) return;
    size_t used = 0;
    size_t next = 0;
    // Adding 1 keeps the last byte free for the terminator. The plain characters in the loop below
    // obey the same limit, so used never passes out_size - 1.
    auto put = [&](const char *text) {
        for (; *text != '\0' && used + 1 < out_size; ++text) out[used++] = *text;
    };
    for (const char *p = qm_event_desc[code]; *p != '\0'; ++p) {
        if (*p != '%') {
            if (used + 1 < out_size) out[used++] = *p;
            continue;
        }
        // "%%" never occurs in these formats; a conversion is [0][width](x|d|u).
        const char *spec = p + 1;
        // For "%08x" the leading 0 sets the flag and the 8 becomes the width, so 0x1a2b prints as
        // 00001a2b. A plain "%x" leaves the width at 0, which means no padding.
        bool zero = false;
        int width = 0;
        if (*spec == '0') zero = true, ++spec;
        while (*spec >= '0' && *spec <= '9') width = width * 10 + (*spec++ - '0');
        // A conversion beyond the fifth argument would print 0 and not read past the array.
        const uint32_t arg = next < 5 ? args[next] : 0;
        ++next;
        // The widest output of the present formats is a signed 32-bit number of 11 characters,
        // well within the field; a format with a width above 23 would be cut.
        char field[24];
        switch (*spec) {
            case 'x':
                std::snprintf(field, sizeof field, zero ? "%0*x" : "%*x", width, arg);
                break;
            case 'd':
                // The words arrive unsigned, and the cast lets 0xffffffff print as -1.
                std::snprintf(field, sizeof field, "%*d", width, static_cast<int32_t>(arg));
                break;
            case 'u':
                std::snprintf(field, sizeof field, "%*u", width, arg);
                break;
            default:
                // An unknown conversion prints nothing but has still used up its argument.
                field[0] = '\0';
                break;
        }
        put(field);
        // If the format ends inside a conversion, the walk must stop here: moving p to the
        // terminator and letting the loop advance would step past the end of the string.
        if (*spec == '\0') break;
        p = spec;
    }
    // The early terminator was overwritten by the first character, so the text is closed again at
    // its real end.
    out[used] = '\0';
}

}  // namespace toka::maintenance
