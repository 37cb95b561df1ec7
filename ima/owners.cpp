/*
 * Turns an id's type and tag into the tag of a related group by walking the object tree with
 * parent_of, find_group and children. The single-group lookups switch on the type, since it
 * decides where in the tree the tag sits, and return 1 for a type they have no route for. Results
 * go through out, and a non-zero return is the first step's failure, so callers test it before
 * using out.
 */
#include "ima/owners.h"

#include "ima/frame.h"

namespace ima {

uint32_t logical_hba_of(uint32_t type, uint32_t tag, uint32_t *out) {
    switch (type) {
        case IMA_OBJECT_TYPE_LHBA:
            *out = tag;
            return 0;
        case IMA_OBJECT_TYPE_TARGET:
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET:
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS: {
            // A portal's Target, or a SendTargets portal's Discovery group, sits right below the
            // logical HBA.
            uint32_t middle = 0;
            const uint32_t r = parent_of(tag, &middle);
            // Two levels up for these types: a target portal goes through its Target, a discovery
            // address through its Discovery group.
            return r != 0 ? r : parent_of(middle, out);
        }
        default:
            return 1;
    }
}

uint32_t login_options_of(uint32_t type, uint32_t tag, uint32_t *out) {
    switch (type) {
        case IMA_OBJECT_TYPE_LHBA:
            return find_group(tag, "InitiatorLoginOptions", out);
        case IMA_OBJECT_TYPE_TARGET:
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET: {
            uint32_t target = 0;
            // The tag is a TargetPortal, while the login options belong to the Target above it, so
            // portals of one target share them.
            const uint32_t r = parent_of(tag, &target);
            return r != 0 ? r : find_group(target, "TargetLoginOptions", out);
        }
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS:
            return find_group(tag, "SendTargetPortalLoginOptions", out);
        default:
            return 1;
    }
}

uint32_t lhba_for(uint32_t type, uint32_t tag, uint32_t *out) {
    switch (type) {
        case IMA_OBJECT_TYPE_LHBA:
            *out = tag;
            return 0;
        case IMA_OBJECT_TYPE_PHBA:
        case IMA_OBJECT_TYPE_LNP:
            return find_group(tag, "LogicalHBA0", out);
        case IMA_OBJECT_TYPE_PNP: {
            uint32_t network = 0, phba = 0;
            uint32_t r = parent_of(tag, &network);
            if (r == 0) r = parent_of(network, &phba);
            return r != 0 ? r : find_group(phba, "LogicalHBA0", out);
        }
        default:
            return 1;
    }
}

uint32_t network_of(uint32_t type, uint32_t tag, uint32_t *out) {
    switch (type) {
        case IMA_OBJECT_TYPE_PHBA:
        case IMA_OBJECT_TYPE_LNP:
            return find_group(tag, "Network", out);
        case IMA_OBJECT_TYPE_PNP:
        // NICConfiguration and TCPIPConfiguration are both direct children of Network, so one step
        // up serves both types.
        case IMA_OBJECT_TYPE_NETWORK_PORTAL:
            return parent_of(tag, out);
        case IMA_OBJECT_TYPE_LHBA: {
            uint32_t phba = 0;
            const uint32_t r = parent_of(tag, &phba);
            return r != 0 ? r : find_group(phba, "Network", out);
        }
        default:
            return 1;
    }
}

uint32_t targets_covered(uint32_t type, uint32_t tag, std::vector<uint32_t> &out) {
    if (type == IMA_OBJECT_TYPE_LHBA) return children(tag, "Target", out);
    // Types other than LHBA are taken as a portal tag. The parent is appended whether or not the
    // lookup worked, so the return code must be tested before the list is used.
    uint32_t target = 0;
    const uint32_t r = parent_of(tag, &target);
    out.push_back(target);
    return r;
}

uint32_t target_portals(uint32_t lhba, bool first_only, std::vector<uint32_t> &out) {
    std::vector<uint32_t> targets;
    uint32_t r = children(lhba, "Target", targets);
    if (r != 0) return r;
    for (uint32_t target : targets) {
        std::vector<uint32_t> own;
        if ((r = children(target, "TargetPortal", own)) != 0) return r;
        // With first_only, a target with three portals gives one; a target without portals gives
        // none, as the count is then 0.
        const size_t taken = first_only && own.size() > 1 ? 1 : own.size();
        out.insert(out.end(), own.begin(), own.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    return 0;
}

}  // namespace ima
