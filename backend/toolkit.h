// The handler toolkit: what the handlers of every subsystem do alike. Walking up from a node to the
// group it sits in, the firmware address of a command, the one way a handler reads a number, the
// stored value of a property, the refusal on an SR-IOV virtual function, counted firmware buffers and
// the read of a record whose size the firmware tells first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/node.h"
#include "engine/status.h"
#include "toka/toka.h"

namespace toka::backend {

// ---- walking up ---------------------------------------------------------------------------------------
// The nearest group at or above the node whose name is `name` (without regard to case); NULL when ROOT
// is reached first. The walk is bounded, so a damaged parent chain cannot hold it.
toka_node *enclosing_group(toka_node *node, const char *name);
// The node `levels` steps up (0: the node itself); NULL where the chain ends sooner.
toka_node *ancestor(toka_node *node, unsigned levels);
// The adapter group ("Quilmar<n>") at or above the node; NULL when there is none.
toka_node *adapter_of(toka_node *node);
// The ASIC generation (qm_type) of the node's adapter; 1, with status 163, when there is none or it
// cannot be read.
uint32_t generation_of(toka_node *node);
// The function adapter-wide commands go through: the adapter's lowest iSCSI physical function, else its
// lowest NIC physical function; NULL when it has neither.
toka_node *first_function(toka_node *adapter);

// The PCI FunctionNumber text of a physical function group, read through its handler; false without
// the PCI group or when the read fails.
bool function_number_text(toka_node *function, char out[TOKA_VALUE_LEN]);

// ---- command address ----------------------------------------------------------------------------------
// What addresses a firmware command: the device index (qm_port_number), the logical HBA, the physical
// port and the transport.
struct Address {
    uint32_t qm_port_number = 0;
    uint8_t domain = 0;
    uint8_t phba_port = 0;
    uint32_t transport = 4;
    bool has_device = false;  // an enclosing group carries a device index
};
// The node's own address: the device index of the nearest group that carries one (0 and has_device
// false when none does), its logical HBA and physical port, and that port's transport from the port map.
Address address_of(toka_node *node);
// The device index from one node, and the logical HBA, physical port and transport from another (the
// node an action runs on, say).
Address address_of(toka_node *device_node, toka_node *domain_node);
// The logical HBA, physical port and transport of the node with a device index the caller knows (the
// start-up fills run before a port group carries its function's record).
Address address_with_index(toka_node *node, uint32_t qm_port_number);
// An adapter-wide command: the device index of the adapter's first function, the logical HBA and physical
// port of `node` and the transport of the adapter's protocol mask; false without a function that carries a
// device index.
bool adapter_address(toka_node *adapter, toka_node *node, Address *out);
// As adapter_address, with the logical HBA and physical port of the first function itself.
bool first_function_address(toka_node *adapter, Address *out);

// ---- numbers ------------------------------------------------------------------------------------------
// The one number rule of every handler, the engine's integer check's: leading blanks, a sign, then
// decimal, 0x hexadecimal or leading-0 octal (or the digits of the given base, 16 with or without 0x),
// with nothing after the last digit. So a text the check accepted reads as the number the check read,
// whether it came from a client, a restored file or the tree. False, with the output untouched, for an
// empty text, a character left over, a negative number (-0 is 0) or a value beyond 32 bits (64 bits for
// read_number64): a refused number never stands in as another one.
[[nodiscard]] bool read_number(const char *text, uint32_t *out);
[[nodiscard]] bool read_number(const char *text, int base, uint32_t *out);
[[nodiscard]] bool read_number64(const char *text, int base, uint64_t *out);
// A number a client gave (an action's parameter, a value to write), read as read_number reads it and
// left in its buffer as plain decimal, the form the engine's check hands on, so that what is stored or
// recorded of the buffer holds the number read. False, with the text and the output untouched, when
// read_number refuses the text or the number lies outside min..max, the range the value is declared with:
// a text that did not pass the engine's check (a restored one) meets the same bounds.
[[nodiscard]] bool read_number_in_place(char text[TOKA_VALUE_LEN], uint32_t min, uint32_t max, uint32_t *out);
// The instance of `class_name` below the group whose number the text gives as read_number reads it, so
// that "3", "03", "0x3" and " 3" name Target3 alike; NULL when the text is no number or names none.
toka_node *numbered_instance(toka_node *group, const char *class_name, const char *text);

// ---- values -------------------------------------------------------------------------------------------
// The named child property's value read through its handler (links followed), terminated within the
// buffer: true on success; the text is empty when the property is missing or its handler fails. `result`,
// when given, receives the read's result to pass on: 0, 1 for a missing property, or the handler's code.
bool read_property(toka_node *group, const char *name, char out[TOKA_VALUE_LEN], uint32_t *result = nullptr);
bool read_property(toka_node *group, const char *name, std::string &out);
// The named child property's stored value, without its handler (links followed): false, with "" in `out`,
// when the group has no such property.
bool stored_value(toka_node *group, const char *name, std::string &out);
// Stores the text as the named child property's value, without its handler; false when there is none.
bool store_text(toka_node *group, const char *name, std::string_view text);
// Copies the property's stored value into a handler's buffer (links followed); "" for a node that is not
// a property. Returns 0, what a getter answering from its stored value returns.
uint32_t copy_stored(toka_node *property, char buffer[TOKA_VALUE_LEN]);
// Stores the text as the property's value and copies it into the buffer: 0, or 1 when it cannot be stored.
uint32_t store_and_answer(toka_node *property, char buffer[TOKA_VALUE_LEN], const char *text);
// Copies a text into a value buffer, cut to 255 characters and terminated.
void copy_value(char out[TOKA_VALUE_LEN], std::string_view text);
// Whether two texts are equal without regard to case; false when either is NULL.
bool same_text(const char *a, const char *b);
bool same_text(std::string_view a, std::string_view b);
// One text compared as same_text does with many others, as a walk over hundreds of groups compares a
// name: a text of another length, or one that differs in its last character, is told apart at once.
class SameTextAs {
  public:
    explicit SameTextAs(const char *wanted);
    bool operator()(const char *text) const;
    bool operator()(std::string_view text) const;

  private:
    bool same_end(const char *text) const;
    const char *wanted_;
    size_t length_ = 0;
    int last_ = 0;  // the wanted text's last character as the comparison folds it
};

// ---- failing ------------------------------------------------------------------------------------------
// The rule every handler, action and exported call keeps: a call that returns non-zero always leaves a
// status that names its failure, set by the layer that failed or, where that layer names none (a
// firmware status the mapping leaves without a message, a file that cannot be rewritten, a missing
// group), by the caller that reports the failure. A failure never reads as status 0.
//
// The one way a handler or an action fails: sets the catalogued status and returns the result, 1 unless
// the handler's result is another code (some answer the status's own code, some a firmware result).
uint32_t fail(const status::Entry &status, uint32_t result = 1);
// Passes on the non-zero result of a layer below that may have left its failure unnamed: sets `status`
// when no status stands, and returns `result` (0 passes through and sets nothing).
uint32_t name_failure(uint32_t result, const status::Entry &status);

// ---- refusals -----------------------------------------------------------------------------------------
// Status 256 for an operation on an SR-IOV virtual function, with "N/A" in the buffer when one is given,
// as a read on a virtual function shows. Returns 1.
uint32_t refuse_on_virtual_function(char buffer[TOKA_VALUE_LEN] = nullptr);
// The refusal of an operation the Vondrel controller does not offer, on the adapter's generation as
// get_qm_type or generation_of read it: 0 for another generation; 1 for an unknown one (the read set its
// status), and 1 with status 259 for Vondrel.
uint32_t refuse_on_vondrel(uint32_t qm_type);
// Status 16 for a failed allocation. Returns 1.
uint32_t allocation_failed();

// ---- firmware buffers ---------------------------------------------------------------------------------
// A buffer from the counted allocator, or one it adopts, released when it goes out of scope. A buffer it
// allocates is a payload buffer of the command channel, so a command sent with it travels in place,
// without a copy in or out. It is zeroed unless the caller says that it writes every byte the firmware
// reads (kNotZeroed): what a request must carry as zeros is the caller's to know.
class FwBuffer {
  public:
    enum Fill { kZeroed, kNotZeroed };
    FwBuffer() = default;
    explicit FwBuffer(size_t size, Fill fill = kZeroed);
    // Takes over a block of toka_dmalloc (NULL holds nothing); `size` is what the caller knows of it.
    explicit FwBuffer(uint8_t *adopted, size_t size = 0) : data_(adopted), size_(adopted ? size : 0) {}
    ~FwBuffer();
    FwBuffer(FwBuffer &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(other.size_), payload_(other.payload_) {}
    FwBuffer &operator=(FwBuffer &&other) noexcept;
    FwBuffer(const FwBuffer &) = delete;
    FwBuffer &operator=(const FwBuffer &) = delete;

    bool ok() const { return data_ != nullptr; }
    explicit operator bool() const { return ok(); }
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

  private:
    void release();
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
    bool payload_ = false;  // a payload buffer of the channel, not a plain counted block
};

// ---- records the firmware sizes first ---------------------------------------------------------------
// Reads a record in the firmware's two steps. `query(uint16_t *size)` asks for the record's size and
// returns 0 on success; a buffer of that size is allocated and zeroed; `fetch(uint8_t *buffer, uint16_t
// size)` writes its request fields into it and reads the record, returning 0 on success. The record is
// left in `out`. The result is 0, or 1 with one status for each kind of failure: 31 (InsufficientBuffer)
// when the size cannot be read or is below `min_size` (at least one byte), 16 when the buffer cannot be
// had, and `fetch_failed` when the read fails.
template <typename Query, typename Fetch>
uint32_t sized_fetch(FwBuffer &out, Query &&query, Fetch &&fetch, const status::Entry &fetch_failed,
                     size_t min_size = 1) {
    uint16_t size = 0;
    if (query(&size) != 0 || size == 0 || size < min_size) return fail(status::InsufficientBuffer);
    FwBuffer buffer(size);
    if (!buffer) return allocation_failed();
    if (fetch(buffer.data(), size) != 0) return fail(fetch_failed);
    out = std::move(buffer);
    return 0;
}

// ---- steps of an action -------------------------------------------------------------------------------
// A step of a multi-step action that must not pass as done when it failed. Made where the step begins;
// failed() ends the action with the status a layer below set, or with 16 when no status was set but an
// allocation failed since the step began, or else with `fallback`; it returns 1.
class Step {
  public:
    Step() : failed_allocations_(toka_failed_allocations()) {}
    uint32_t failed(const status::Entry &fallback) const;

  private:
    uint32_t failed_allocations_;
};

// The last status as it stands, to be put back after a step whose failure the action tolerates, so that
// a success does not carry the status of a failure it recovered from.
class SavedStatus {
  public:
    SavedStatus();
    void restore() const;

  private:
    uint32_t code_ = 0;
    char text_[sizeof toka_last_status_string] = {};
};

}  // namespace toka::backend
