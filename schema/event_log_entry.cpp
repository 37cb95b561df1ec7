// One entry of the firmware event log, as read at start-up or by the last refresh or clear.
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/template.h"

namespace toka::schema {
namespace {

// Defines the shape of a log entry as read-only rows and passes it to build_instance, once per
// entry. No row has a handler of its own, so the code that adds an entry has to fill in its
// values. Severity lists "Unknown" beside the four real levels because the default of a list row
// should be one of its names.
constexpr Child kEventLogEntry[] = {
    prop("SequenceNumber", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_internal_property,
         "Sequence number of the entry."),
    prop("TimeStamp", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_internal_property,
         "Time of the event in seconds since the adapter's ARM processor booted."),
    prop(
        "Severity", ACCESS_RO, VT_LIST, "Unknown", "Fatal,Error,Warning,Informational,Unknown", 1, 255,
        handle_internal_property,
        "Severity of the event: Fatal needs immediate attention to restore normal operation, Error affects important features, Warning suggests a potential problem, Informational reports the completion of an important operation."),
    prop("Description", ACCESS_RO, VT_STRING, "0", "", 1, 255, handle_internal_property,
         "Text of the event."),
    prop("ErrorCode", ACCESS_RO, VT_INTEGER, "1", "", 1, 255, handle_internal_property,
         "Numeric code of the event."),
};

// A log holds at most 1024 entries; the next call returns NULL, which a caller adding entries in a
// loop must expect.
constexpr InstanceTemplate kEventLogEntryTemplate{
    "EventLogEntry", "An entry of the firmware event log.", nullptr, 1024, "Quilmar/EventLog", kEventLogEntry,
};

}  // namespace
}  // namespace toka::schema

toka_node *initialize_EventLogEntry(toka_node *parent, toka_node *creator, toka_node *action,
                                    action_param_block *params) {
    return toka::schema::build_instance(toka::schema::kEventLogEntryTemplate, parent, creator, action,
                                        params);
}
