// What the scenarios' adapters meet at a real site.
//
// Every iSCSI function of a scenario is on a storage network with one array: its SendTargets portal at
// 192.168.100.10 port 3260 answers with the three targets of kSiteTargets, reached at 192.168.100.11 and
// .12; the targets hold logical units of 100 GiB and 500 GiB, of 4 TiB (beyond what READ CAPACITY (10)
// can say) and of 10 GiB in 4,096-byte blocks. Every adapter has the events of standard_events in its
// log, and OEM parameters with both serial numbers in their real shape.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/model.h"

namespace toka::sim {

inline Address site_address(uint8_t last) {
    return ipv4(192, 168, 100, last);
}
inline const Address kSitePortal = site_address(10);
constexpr uint16_t kSitePort = 3260;
constexpr const char *kSiteTargets[] = {
    "iqn.2010-04.com.example.storage:array1.db",
    "iqn.2010-04.com.example.storage:array1.backup",
    "iqn.2010-04.com.example.storage:array1.scratch",
};

// Puts the site's discovery portal and storage behind an iSCSI function.
void furnish_site(Function &f);
// The events of a running adapter: firmware load and initialisation, both links up, and port 1 losing
// its link for a few seconds an hour later (a warning).
std::vector<EventEntry> standard_events();
// The firmware command line's answers (RetrieveFwCliData) to "help", "version", "uptime", "ps" and
// "link", as the adapter's firmware prints them.
void furnish_command_line(Adapter &a);
// The OEM parameters of the adapter at the index: the maker's serial (two characters and ten bytes),
// the OEM's serial and the personality management word.
void put_serial_numbers(Adapter &a, size_t index);

}  // namespace toka::sim
