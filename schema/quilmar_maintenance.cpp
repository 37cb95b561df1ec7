// The adapter's maintenance face: the NC-SI sideband interface, the firmware's extended activity trace,
// the firmware event log, the failure-analysis data in flash and the host-side diagnostics. Each
// subgroup exists once per adapter; its instance groups are made later by the fillers.
#include "adapter/handlers.h"
#include "maintenance/handlers.h"
#include "port/handlers.h"
#include "schema/quilmar_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

namespace {

// Parameters that several actions share.
constexpr action_param kUARTMode =
    parameter("UARTMode", false, VT_LIST, "Yes,No", 2, 3,
              "No leaves the UART trace modes unchanged; without a value they are changed.");
// Leaving the mode out counts as Yes, so a caller who wants to spare it has to say No. With
// UARTMode No and RAMMode absent, only the RAM modes change.
constexpr action_param kRAMMode =
    parameter("RAMMode", false, VT_LIST, "Yes,No", 2, 3,
              "No leaves the RAM trace modes unchanged; without a value they are changed.");
// Eight bytes at two hexadecimal digits each make the 16 characters of the upper bound.
constexpr action_param kPattern =
    parameter("Pattern", true, VT_STRING, "", 3, 16, "An 8-byte data pattern in hexadecimal.");
// The 4096 is also the highest value of the three error counters in quilmar_diagnostics; a larger
// limit would let a test run more loops than the range of those counters reaches.
constexpr action_param kLoopCount =
    parameter("LoopCount", true, VT_INTEGER, "", 1, 4096, "How many times the test runs.");
constexpr action_param kSourcePort =
    parameter("SourcePortNumber", true, VT_INTEGER, "", 0, 3, "Number of the port the loopback starts from.");
// The relation to the source port does not fit in a range: source 1 with destination 1 suits
// OnePortLoopBack, source 1 with destination 2 suits TwoPortLoopBack, and both destinations lie
// within 0 to 3.
constexpr action_param kDestinationPort = parameter(
    "DestinationPortNumber", true, VT_INTEGER, "", 0, 3,
    "Number of the port the loopback returns to: the source port for MacLoopBack, PhyLoopBack and OnePortLoopBack, another port for TwoPortLoopBack.");
// The bounds are the lengths of the names, 11 for MacLoopBack and 15 for OnePortLoopBack, and have
// to move with them.
constexpr action_param kLoopbackType = parameter(
    "LoopbackType", true, VT_LIST, "MacLoopBack,PhyLoopBack,OnePortLoopBack,TwoPortLoopBack", 11, 15,
    "Kind of loopback: MacLoopBack and PhyLoopBack loop inside the controller, OnePortLoopBack and TwoPortLoopBack through a cable on one or across two external ports.");

// The result counters of the last DMA or loopback test.
constexpr toka::schema::Child counter(const char *name, int32_t max, const char *description) {
    // port_rows.h has another counter, in toka::schema and with a handler parameter. Including
    // that header here would hide this one from the tables below, because name lookup stops at the
    // inner namespace. The maximum is a parameter since the error counts end at 4096 and the times
    // at the largest signed 32-bit integer.
    return toka::schema::prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, max, handle_internal_property,
                              description);
}

}  // namespace

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_ExtFATData_RetrieveARMLog_action = action_object_of(
    do_RetrieveARMLog,
    {parameter("ARMLogFileName", true, VT_STRING, "", 3, 255, "Path of the file the ARM log is written to."),
     parameter("SnapshotMode", true, VT_LIST, "RAM,DDR,FLASH", 3, 5,
               "Where the log is taken from: RAM, DDR or FLASH.")});

// TraceLevel is a list whose bounds are the lowest and the highest level, not text lengths. The
// level 255 that turns tracing off is not among its values; DisableLoggingOnAllModules is the
// action for that.
constexpr action_object ROOT_Quilmar_ExtFATData_EnableLoggingOnAllModules_action = action_object_of(
    do_EnableLoggingOnAllModules,
    {parameter(
         "TraceLevel", true, VT_LIST, "0,1,4,5,8,16,32,48,64,128", 0, 128,
         "Trace level to set: 0 all, 1 function entry, 4 verbose, 5 info, 8 test, 16 show, 32 warning, 48 error, 64 fatal, 128 always."),
     kUARTMode, kRAMMode});

constexpr action_object ROOT_Quilmar_ExtFATData_DisableLoggingOnAllModules_action =
    action_object_of(do_DisableLoggingOnAllModules, {kUARTMode, kRAMMode});

// The group's values are read again afterwards, so the properties do not keep showing the settings
// from before the reset.
constexpr action_object ROOT_Quilmar_ExtFATData_SetDefaultLoggingConfiguration_action =
    action_object_of(do_SetDefaultLoggingConfiguration);

constexpr action_object ROOT_Quilmar_EventLog_RefreshEventLog_action = action_object_of(do_RefreshEventLog);

// The log is read again after the clearing, so the entries in the tree follow the firmware without
// a separate RefreshEventLog.
constexpr action_object ROOT_Quilmar_EventLog_ClearEventLog_action = action_object_of(do_ClearEventLog);

constexpr action_object ROOT_Quilmar_FATData_RetrieveFATData_action = action_object_of(
    do_RetrieveFATData, {parameter("FATFileName", true, VT_STRING, "", 3, 255,
                                   "Path of the file the failure-analysis data is written to.")});

// Takes no parameter that could limit the erasure, so data still wanted has to be written to a
// file with RetrieveFATData first.
constexpr action_object ROOT_Quilmar_FATData_ClearFATData_action = action_object_of(do_ClearFATData);

// ByteCount is written out here and again in the loopback test because the ranges differ, 64 to
// 4096 against 1500 to 8192. At the upper limits one test copies 4096 x 4096 = 16,777,216 bytes to
// the adapter and as many back.
constexpr action_object ROOT_Quilmar_Diagnostics_HostToDDRDMATest_action = action_object_of(
    do_HostToDDRDMATest,
    {kPattern, parameter("ByteCount", true, VT_INTEGER, "", 64, 4096, "Number of bytes copied in each loop."),
     kLoopCount});

// NetworkLoopBackTest has these same three parameters of its own, so a caller gives matching ports
// and the same kind of loopback both times.
constexpr action_object ROOT_Quilmar_Diagnostics_EnterLoopBackMode_action =
    action_object_of(do_EnterLoopBackMode, {kSourcePort, kDestinationPort, kLoopbackType});

// Identifies the loopback by its ports; the kind is not asked for again.
constexpr action_object ROOT_Quilmar_Diagnostics_ExitLoopBackMode_action =
    action_object_of(do_ExitLoopBackMode, {kSourcePort, kDestinationPort});

// For MacLoopBack the range of ByteCount is too wide: 5000 bytes lie within it but exceed the 4056
// allowed there. The limit depends on LoopbackType, so one parameter's range cannot express it.
constexpr action_object ROOT_Quilmar_Diagnostics_NetworkLoopBackTest_action = action_object_of(
    do_NetworkLoopBackTest, {kPattern,
                             parameter("ByteCount", true, VT_INTEGER, "", 1500, 8192,
                                       "Number of bytes sent in each loop; at most 4056 for MacLoopBack."),
                             kLoopCount, kSourcePort, kDestinationPort, kLoopbackType});

namespace toka::schema {

// NCSISupport and NCSIQMHandShake share a handler and belong together: N/A for the handshake goes
// with Not Supported, whereas Error tells of a failed initialisation.
constexpr Child quilmar_ncsi[] = {
    prop("NCSIVersion", ACCESS_RO, VT_STRING, "5", "", 5, 32, handle_get_ncsi_version,
         "NC-SI version running on the controller."),
    prop("NCSISupport", ACCESS_RO, VT_LIST, "Not Supported", "Supported,Not Supported", 9, 13,
         handle_ncsi_static_configuration,
         "Whether the controller supports the DMTF Network Controller Sideband Interface (NC-SI)."),
    prop(
        "NCSIQMHandShake", ACCESS_RO, VT_LIST, "Error", "Success,Error,N/A", 6, 9,
        handle_ncsi_static_configuration,
        "Result of the NC-SI initialisation: Success, Error when it failed, N/A where NC-SI is not supported."),
};
static_assert(rows_complete(quilmar_ncsi));

// The properties are all read-only, so within this group the trace configuration is changed
// through the actions. The enabling and the disabling action reach every module at once.
constexpr Child quilmar_ext_fat_data[] = {
    prop("MaxLogEntries", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_internal_property,
         "Most log entries the RAM trace buffer holds."),
    prop("LogEntrySize", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_internal_property,
         "Size of one log entry."),
    prop("LoggingType", ACCESS_RO, VT_LIST, "synchronous", "synchronous,asynchronous", 11, 13,
         handle_internal_property,
         "Logging type set in the firmware; it applies to the UART and flash modes only."),
    prop("MaxLoggingFunctions", ACCESS_RO, VT_INTEGER, "1", "", 1, 8, handle_internal_property,
         "Most PCI functions that can be traced."),
    prop("MaxLoggingPorts", ACCESS_RO, VT_INTEGER, "1", "", 1, 4, handle_internal_property,
         "Most ports that can be traced."),
    prop("SupportedModes", ACCESS_RO, VT_LIST, "UART", "UART,RAM", 3, 15, handle_internal_property,
         "Trace modes the firmware supports, joined by \",\"."),
    prop("NumberOfModules", ACCESS_RO, VT_INTEGER, "0", "", 0, 64, handle_internal_property,
         "Number of firmware modules that can be traced."),
    action("RetrieveARMLog", ROOT_Quilmar_ExtFATData_RetrieveARMLog_action,
           "Writes the firmware's ARM log, taken from the given snapshot location, to the named file."),
    action(
        "EnableLoggingOnAllModules", ROOT_Quilmar_ExtFATData_EnableLoggingOnAllModules_action,
        "Sets the given trace level in every selected trace mode of every module; a mode not given counts as selected."),
    action(
        "DisableLoggingOnAllModules", ROOT_Quilmar_ExtFATData_DisableLoggingOnAllModules_action,
        "Disables tracing (level 255) in every selected trace mode of every module; a mode not given counts as selected."),
    action("SetDefaultLoggingConfiguration", ROOT_Quilmar_ExtFATData_SetDefaultLoggingConfiguration_action,
           "Returns the firmware's trace configuration to its defaults and reads this group's values again."),
};
static_assert(rows_complete(quilmar_ext_fat_data));

// Holds actions only; the log entries are instances added later, and both actions renew them.
constexpr Child quilmar_event_log[] = {
    action("RefreshEventLog", ROOT_Quilmar_EventLog_RefreshEventLog_action,
           "Reads the firmware's current event log and replaces the entries."),
    action("ClearEventLog", ROOT_Quilmar_EventLog_ClearEventLog_action,
           "Discards every entry of the firmware's event log, then reads it again."),
};
static_assert(rows_complete(quilmar_event_log));

// The order of use is to check FATDataValid, save the data with RetrieveFATData and only then call
// ClearFATData, which leaves nothing to retrieve.
constexpr Child quilmar_fat_data[] = {
    prop("FATDataValid", ACCESS_RO, VT_LIST, "Yes", "Yes,No", 2, 3, handle_FATDataValid,
         "Whether failure-analysis data is present in the controller's flash."),
    action("RetrieveFATData", ROOT_Quilmar_FATData_RetrieveFATData_action,
           "Writes the failure-analysis data to the named file."),
    action("ClearFATData", ROOT_Quilmar_FATData_ClearFATData_action,
           "Erases the failure-analysis data from the controller's flash."),
};
static_assert(rows_complete(quilmar_fat_data));

// Both tests store into these counters, so the results of one must be read before the other
// starts. The rows called Cycles hold milliseconds; TotalCompleteCount, not TotalCompleteCycles,
// tells how many loops succeeded. The order of the action rows is not the order of use, which is
// EnterLoopBackMode, NetworkLoopBackTest, ExitLoopBackMode.
constexpr Child quilmar_diagnostics[] = {
    counter("TotalTestCycles", 2147483647,
            "Total time in milliseconds taken by all the loops of the last test."),
    counter("TotalCompleteCycles", 2147483647,
            "Time in milliseconds taken by the loops of the last test that completed successfully."),
    counter("TotalErrorCycles", 2147483647,
            "Time in milliseconds taken by the loops of the last test that completed with an error."),
    counter("SendErrorCount", 4096, "Number of send errors in the last test."),
    counter("ReceiveErrorCount", 4096, "Number of receive errors in the last test."),
    counter("DataMiscompareCount", 4096, "Number of data miscompares in the last test."),
    counter("TotalCompleteCount", 2147483647,
            "Number of loops of the last test that completed successfully."),
    prop("IsLoopbackSupported", ACCESS_RO, VT_LIST, "True", "True,False", 4, 5, handle_internal_property,
         "Whether the adapter supports the loopback tests."),
    action(
        "HostToDDRDMATest", ROOT_Quilmar_Diagnostics_HostToDDRDMATest_action,
        "Copies ByteCount bytes of the pattern from host memory to the adapter's DDR memory and back, LoopCount times, compares the data and stores the result counters."),
    action("EnterLoopBackMode", ROOT_Quilmar_Diagnostics_EnterLoopBackMode_action,
           "Puts the source port into the given loopback mode; the first of the three loopback steps."),
    action("ExitLoopBackMode", ROOT_Quilmar_Diagnostics_ExitLoopBackMode_action,
           "Clears the loopback mode of the port; the last of the three loopback steps."),
    action(
        "NetworkLoopBackTest", ROOT_Quilmar_Diagnostics_NetworkLoopBackTest_action,
        "Sends the pattern through the loopback LoopCount times, checks that it comes back uncorrupted and stores the result counters; run between EnterLoopBackMode and ExitLoopBackMode."),
};
static_assert(rows_complete(quilmar_diagnostics));

}  // namespace toka::schema
