// A power cycle of the simulated adapters: what they start with when they come up from their flash.
#include "sim/answers.h"
#include "sim/state.h"

namespace toka::sim {

void power_on(Host &host) {
    for (Adapter &a : host.adapters) {
        a.firmware_version = a.flash_firmware_version;
        ProfileState &p = a.settings.profile;
        if (p.built && p.reset_needed) {
            p.current = p.configured;
            p.active_id = p.next_id;
            p.reset_needed = false;
        }
        LinkConfigurations &links = a.settings.factory.links;
        if (links.next != 0) {
            links.active = links.next;
            links.next = 0;
        }
        AriSettings &ari = a.settings.factory.ari;
        ari.active = ari.next;
        for (Function &f : a.functions) {
            if (f.kind != Kind::Iscsi) continue;
            rebuild_targets(a, f);
            log_in_persistent_entries(f);
        }
    }
}

}  // namespace toka::sim
