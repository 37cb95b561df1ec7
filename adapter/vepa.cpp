// The forwarding mode of the adapter's embedded switch for a NIC function's virtual functions: VEPA
// sends their traffic out to the external switch, VEB switches it inside the adapter.
#include "adapter/common.h"
#include "adapter/handlers.h"
#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "engine/status.h"
#include "firmware/codec.h"
#include "firmware/pci_ids.h"
#include "firmware/state.h"
#include "firmware/wrappers.h"

namespace {

using namespace toka;
using codec::View;

// hsw_config and hsw_config_set: the u16 port, the flag byte, and the u16 forwarding mode (bits 6 to 8)
// in a reply at 0, in a write at 4.
constexpr size_t kHswPort = 0, kHswFlags = 3, kHswReplyMode = 0, kHswSetMode = 4;
constexpr uint8_t kHswFlag = 0x80;
constexpr uint16_t kVepa = 3, kVeb = 2;

bool enabled(const char *text) {
    return backend::same_text(text, "Enabled");
}

// The switch record of the function's port, read or written as the request's flag asks.
template <typename Record>
View switch_request(Record &request, const backend::Address &a) {
    View r = request.view();
    r.put_u16(kHswPort, a.phba_port);
    r.put_u8(kHswFlags, kHswFlag);
    return r;
}

}  // namespace

uint32_t handle_VEPAState(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    if (vm_flag != 0) return backend::refuse_on_virtual_function(buffer);
    adapter::FunctionProperty of;
    if (!adapter::function_property(property, &of)) return 1;
    toka_node *function = of.function;
    const uint32_t type = of.qm_type;
    if (type == pci::kQmTypeQM2 || type == pci::kQmTypeQM3 || type == pci::kQmTypeVondrel) {
        if (op == TOKA_OP_SET) return toka::backend::fail(status::VepaUnsupported);
        return op == TOKA_OP_GET ? backend::store_and_answer(property, buffer, "N/A") : 0;
    }
    const backend::Address a = backend::address_of(function);
    if (!a.has_device) return 1;
    if (op == TOKA_OP_GET) {
        fw::hsw_config request{};
        View r = switch_request(request, a);
        const uint32_t status = ioctl_get_hsw_config(a.qm_port_number, request, a.domain, a.phba_port);
        if (status == fw::result::kNotSupported) {
            backend::store_and_answer(property, buffer, "N/A");
            return 1;
        }
        if (status != 0) return 1;
        const uint16_t forwarding = static_cast<uint16_t>((r.u16(kHswReplyMode) >> 6) & 0x7);
        return backend::store_and_answer(property, buffer, forwarding == kVepa ? "Enabled" : "Disabled");
    }
    if (op != TOKA_OP_SET) return 0;
    char sriov[TOKA_VALUE_LEN], current[TOKA_VALUE_LEN];
    if (!backend::read_property(function, "SRIOVState", sriov)) return 1;
    if (!enabled(sriov)) return toka::backend::fail(status::VepaUnsupported);
    if (!backend::read_property(function, property->name, current)) return 1;
    if (backend::same_text(current, buffer)) return 0;
    fw::hsw_config_set request{};
    View r = switch_request(request, a);
    r.put_u16(kHswSetMode, static_cast<uint16_t>((enabled(buffer) ? kVepa : kVeb) << 6));
    return ioctl_set_hsw_config(a.qm_port_number, request, a.domain, a.phba_port) == 0 ? 0 : 1;
}
