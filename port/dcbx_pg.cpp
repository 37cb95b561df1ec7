// ConfigurePGSettings: moves priorities into one administrator priority group and sets its bandwidth,
// taking the moved priorities out of every other group.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backend/addressing.h"
#include "backend/toolkit.h"
#include "backend/tree_helpers.h"
#include "engine/log.h"
#include "engine/status.h"
#include "engine/tree.h"
#include "firmware/codec.h"
#include "port/dcbx_features.h"
#include "port/dcbx_record.h"
#include "port/handlers.h"

using toka::backend::Address;
using toka::backend::address_of;
using toka::backend::fail;
using toka::backend::read_number;
using toka::backend::read_property;
using toka::codec::View;
using namespace toka::port;
using namespace toka::port::dcbx;

// Starts from a fresh administrator record, changes its priority-to-group table and one group's
// bandwidth byte, and sends the record back whole. The stored PriorityMembership texts carry the
// state between the steps: the other groups are read first, the memberships are then rewritten,
// and the table is built from those stored texts instead of from the parameters. A bandwidth of
// 255 stays outside the 100 percent check, both for the group being set and for the others.
uint32_t do_ConfigurePGSettings(toka_node *group, toka_node *action,
                                char params[TOKA_PARAM_COUNT][TOKA_VALUE_LEN]) {
    uint32_t membership = 0, bandwidth = 0;
    if (!read_number(params[0], &membership)) return fail(toka::status::ValueNotValid);
    if (!toka::backend::read_number_in_place(params[1], 0, 255, &bandwidth))
        return fail(toka::status::InvalidValue);
    toka_node *setting = group ? group->parent : nullptr;
    Address a = address_of(action);
    a.transport = get_port_bitmap(get_qm_instance(group), a.phba_port);
    Edit<V0> edit;
    // With a delta of 0 the TLV count goes back as it was read; begin_edit also copies the tables,
    // so a byte not touched below keeps its value.
    const uint32_t status = begin_edit(a, 0, edit);
    if (status != 0) {
        pdebug(LOG_BACKEND, 3, "%s:Get DCBX CFG params failed.\n", __func__);
        return fail(toka::status::DcbxReadFailed, status);
    }
    const int32_t self = toka::backend::instance_number(group);
    int32_t sum = 0;
    bool missing = false;
    // Both reads refresh the PG's two values, so the bandwidth is read first and the trimmed membership
    // stored last. Every other PG is read before anything changes: a value that cannot be read would
    // be written back as 0.
    struct Other {
        toka_node *pg;
        uint32_t membership;
        int32_t bandwidth;
    };
    std::vector<Other> others;
    toka::backend::for_each_instance(setting, "PG", [&](toka_node *pg) {
        // The group's own membership and bandwidth come from the parameters, so its old values
        // must not enter the sum.
        if (toka::backend::instance_number(pg) == self) return true;
        char old[TOKA_VALUE_LEN] = {}, bw[TOKA_VALUE_LEN] = {};
        if (!read_property(pg, "Bandwidth", bw) || !read_property(pg, "PriorityMembership", old)) {
            missing = true;
            return false;
        }
        others.push_back({pg, static_cast<uint32_t>(strtoul(old, nullptr, 16)),
                          static_cast<int32_t>(strtol(bw, nullptr, 10))});
        return true;
    });
    if (missing) return toka::backend::Step().failed(toka::status::DcbxReadFailed);
    set_prop_val(group, "PriorityMembership", "0x%02x", membership);
    sum += static_cast<int32_t>(bandwidth);
    for (const Other &o : others) {
        // Clears the moved priorities from the other group: 0x0F with 0x06 moved away leaves 0x09.
        set_prop_val(o.pg, "PriorityMembership", "0x%02x", o.membership & 0xFF & ~(membership & 0xFF));
        if (o.bandwidth != 255) sum += o.bandwidth;
    }
    View w = edit.write.view();
    // Each priority starts at 15, so one that no group claims ends as 15 and not as the group it
    // had in the record read.
    for (size_t i = 0; i < 8; ++i) w.put_u8(kPriorityPg + kPriorityPgStride * i, 15);
    toka::backend::for_each_instance(setting, "PG", [&](toka_node *pg) {
        std::string stored;
        if (!toka::backend::stored_value(pg, "PriorityMembership", stored)) {
            missing = true;
            return false;
        }
        const uint32_t bits = static_cast<uint32_t>(strtoul(stored.c_str(), nullptr, 16));
        // Bit i stands for priority i: membership 0x09 in group 2 writes 2 for priorities 0 and 3.
        for (size_t i = 0; i < 8; ++i)
            if ((bits >> i) & 1)
                w.put_u8(kPriorityPg + kPriorityPgStride * i,
                         static_cast<uint8_t>(toka::backend::instance_number(pg)));
        return true;
    });
    if (missing) return 1;
    // Others of 30, 50 and 255 with a new 30 give 110 and are refused; the 255 was not added.
    if (bandwidth != 255 && sum > 100) return fail(toka::status::BandwidthAbove100);
    // The bandwidth bytes are indexed by instance number, and only 0 to 7 have one here.
    if (self >= 0 && self < 8)
        w.put_u8(kPgBandwidth + static_cast<size_t>(self), static_cast<uint8_t>(bandwidth));
    const uint32_t written = dcbx::write(a, edit.write);
    if (written != 0) {
        pdebug(LOG_BACKEND, 3, "In %s, ioctl_set_dcbx_cfg_params failed.\n", __func__);
        return fail(toka::status::DcbxWriteFailed, written);
    }
    return 0;
}
