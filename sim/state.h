// The state file of a simulated host: what its adapters keep in flash and NVRAM, as text.
//
// The first line names the format and its version ("toka-sim-state 1"), the last one carries the CRC-32
// of every byte before it ("checksum 1a2b3c4d"). Between them stands one section per adapter, opened by
// "adapter SERIAL", with the adapter's own lines and then a subsection per PCI function ("function PF
// nic|iscsi"). Each line is a key and its values: decimal numbers, texts with every byte outside '!' to
// '~' and every '%' written as %XX ("%" alone for an empty text), and byte records in hexadecimal without
// their trailing zero bytes ("-" for none). A section whose adapter the host does not have is carried
// over as it stands, so a root keeps the state of an adapter while another scenario runs on it.
//
// What a power cycle loses (open sessions, caches, diagnostics under way, the ARP cache) is not in the
// file; what waits for a reboot is, and takes effect when the host powers on from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/model.h"

namespace toka::sim {

// The host path of the state file, in a directory of the simulator's own that the library never uses.
inline constexpr char kStateDirectory[] = "/var/lib/toka-sim";
inline constexpr char kStateFile[] = "/var/lib/toka-sim/host.state";

// Makes the lazily built parts of the model (profile views, the iSCSI functions' networks) as the first
// command that needs them would, so that the file describes them the same way whenever it is written.
void settle_state(Host &host);

// The whole file for the host, with the carried sections of adapters it does not have; the same file
// from each adapter's section as render_adapter made it.
std::string render_state(const Host &host, const std::vector<std::string> &carried);
std::string render_adapter(const Adapter &adapter);
std::string join_state(const std::vector<std::string> &adapters, const std::vector<std::string> &carried);
// A fingerprint of what the file holds of one adapter: it changes whenever the adapter's lines would.
uint64_t state_fingerprint(const Adapter &adapter);

// Applies a state file to the host: true with the host changed and the sections of unknown adapters in
// `carried`; false with the host as it was and the reason in `problem` when the file is damaged, of
// another version or larger than kMaxStateFile.
bool apply_state(Host &host, std::string_view file, std::vector<std::string> *carried, std::string *problem);
constexpr size_t kMaxStateFile = 64u << 20;

// What the adapters do when they power on from their flash: the firmware in flash runs, a configuration
// that waited for a reboot takes effect, and every persistent login entry is logged in again.
void power_on(Host &host);

}  // namespace toka::sim
