// Every entry point that checks an id, run with an id of every object type 0 to 17: the types outside
// the table are invalid, the types outside the entry point's mask incorrect, the others pass the check.
#include <functional>
#include <string>
#include <vector>

#include "ima/frame.h"
#include "ima_support.h"

namespace ima_test {
namespace {

using ima::bit;

// A table pairs each call under test with the mask of object types it accepts and a closure that
// takes the call's other arguments from one shared Scratch. The test runs the whole table against
// the types and derives the expected status from the mask, so another entry point needs only
// another row. The closures refer to the Scratch without owning it, so it has to outlive the
// table.
struct EntryPoint {
    const char *name;
    uint32_t allowed;
    std::function<IMA_STATUS(IMA_OID)> call;
};

constexpr uint32_t LHBA = bit(IMA_OBJECT_TYPE_LHBA), PHBA = bit(IMA_OBJECT_TYPE_PHBA);

// Records large enough for any entry point, arguments that pass every check made before the id's.
struct Scratch {
    // Zeroed, and aligned to 8 because as() lays different record types over the same bytes.
    alignas(8) unsigned char record[16384] = {};
    std::vector<IMA_WCHAR> name = wide("iqn.2001-04.com.example:a");
    IMA_OID_LIST *list = nullptr;
    IMA_OID new_id{};
    IMA_IP_ADDRESS ip{1, {10, 0, 0, 1}};
    IMA_TARGET_ADDRESS address{};
    IMA_STATIC_DISCOVERY_TARGET target{};
    IMA_UINT count = 2;
    IMA_AUTHMETHOD methods[1] = {IMA_AUTHMETHOD_CHAP};
    IMA_DIGEST_TYPE digests[1] = {IMA_DIGEST_CRC32C};
    IMA_INITIATOR_AUTHPARMS parms{};
    IMA_BOOL flag = 0;
    ~Scratch() { IMA_FreeMemory(list); }
    // Frees the previous list and clears the pointer before handing out its address, so a call
    // that fails without writing cannot leave a freed pointer for the destructor to free again.
    IMA_OID_LIST **fresh_list() {
        IMA_FreeMemory(list);
        list = nullptr;
        return &list;
    }
    template <typename T>
    T *as() {
        // T must fit in 16384 bytes and need no alignment above 8. The records share the bytes, so
        // one call's result lasts only until the next call that fills a record.
        return reinterpret_cast<T *>(record);
    }
};

std::vector<EntryPoint> entry_points(Scratch &s) {
    return {
        {"IMA_GetPhbaProperties", PHBA,
         [&](IMA_OID id) { return IMA_GetPhbaProperties(id, s.as<IMA_PHBA_PROPERTIES>()); }},
        {"IMA_VMW_GetPhbaProperties", PHBA,
         [&](IMA_OID id) { return IMA_VMW_GetPhbaProperties(id, s.as<IMA_VMW_PHBA_PROPERTIES>()); }},
        {"IMA_GetPhbaStatus", PHBA,
         [&](IMA_OID id) { return IMA_GetPhbaStatus(id, s.as<IMA_PHBA_STATUS>()); }},
        {"IMA_VMW_GetLhbaOidList", PHBA,
         [&](IMA_OID id) {
             // The closure runs once for each type with the same pointer, so the old list is
             // released and cleared first.
             IMA_FreeMemory(s.list);
             s.list = nullptr;
             return IMA_VMW_GetLhbaOidList(id, &s.list);
         }},
        {"IMA_PhbaDownload", PHBA, [&](IMA_OID id) { return IMA_PhbaDownload(id, 0, s.name.data()); }},
        {"IMA_VMW_SetMtu", PHBA, [&](IMA_OID id) { return IMA_VMW_SetMtu(id, 1500); }},
        {"IMA_GetLhbaProperties", LHBA,
         [&](IMA_OID id) { return IMA_GetLhbaProperties(id, s.as<IMA_LHBA_PROPERTIES>()); }},
        {"IMA_VMW_GetLhbaProperties", LHBA,
         [&](IMA_OID id) { return IMA_VMW_GetLhbaProperties(id, s.as<IMA_LHBA_PROPERTIES>()); }},
        {"IMA_VMW_GetNodeProperties", LHBA | PHBA,
         [&](IMA_OID id) { return IMA_VMW_GetNodeProperties(id, s.as<IMA_NODE_PROPERTIES>()); }},
        {"IMA_VMW_SetNodeName", LHBA | PHBA,
         [&](IMA_OID id) { return IMA_VMW_SetNodeName(id, s.name.data()); }},
        {"IMA_VMW_SetNodeAlias", LHBA | PHBA,
         [&](IMA_OID id) { return IMA_VMW_SetNodeAlias(id, s.name.data()); }},
    };
}

class AllowedTypes : public FakeTest {};

TEST_F(AllowedTypes, EveryEntryPointAgainstEveryType) {
    Scratch scratch;
    for (const EntryPoint &e : entry_points(scratch)) {
        // 0 and 17 lie just outside the valid range of 1 to 16.
        for (uint32_t type = 0; type <= 17; ++type) {
            const IMA_STATUS s = e.call(t.id(type));
            if (type < 1 || type > 16) {
                EXPECT_EQ(s, IMA_ERROR_INVALID_OBJECT_TYPE) << e.name << " type " << type;
            } else if ((e.allowed & bit(type)) == 0) {
                // An LHBA id given to IMA_VMW_SetMtu, whose mask is PHBA alone, ends here.
                EXPECT_EQ(s, IMA_ERROR_INCORRECT_OBJECT_TYPE) << e.name << " type " << type;
            } else {
                // Success is not demanded, because a call may still fail for reasons of its own
                // after the id has passed.
                EXPECT_NE(s, IMA_ERROR_INVALID_OBJECT_TYPE) << e.name << " type " << type;
                EXPECT_NE(s, IMA_ERROR_INCORRECT_OBJECT_TYPE) << e.name << " type " << type;
                EXPECT_NE(s, IMA_ERROR_OBJECT_NOT_FOUND) << e.name << " type " << type;
            }
        }
    }
}

}  // namespace
}  // namespace ima_test
