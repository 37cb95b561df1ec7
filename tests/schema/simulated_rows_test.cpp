// The rows of the groups only a site fills (logical units, event-log entries, virtual functions), as the
// instances of a simulated tree hold them: every row of the template in its order, with its kind,
// value type, bounds and description, and every property read through the tag API.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/tree.h"
#include "schema/constructors_adapter.h"
#include "schema/constructors_iscsi.h"
#include "schema/constructors_port.h"
#include "support/sim_fixture.h"
#include "support/tree_helpers.h"
#include "toka/toka.h"

namespace toka::test {
namespace {

constexpr char kLhba[] = "Quilmar0/iSCSIPhysicalHBA0/LogicalHBA0";

struct Row {
    std::string name;
    uint8_t kind = 0, type = 0;
    int32_t min = 0, max = 0;
    std::string description;
    bool operator==(const Row &) const = default;
};

std::vector<Row> rows_of(uint32_t group) {
    std::vector<Row> rows;
    for (const std::string &name : children(get_node(static_cast<int32_t>(group)))) {
        uint32_t tag = kNoTag;
        EXPECT_EQ(TOKA_get_node_tag(static_cast<int32_t>(group), name.c_str(), &tag, 0), 0u) << name;
        const std::optional<node_desc_info> d = description_of(tag);
        EXPECT_TRUE(d.has_value()) << name;
        if (!d) continue;
        rows.push_back({name, d->kind, d->value_type, d->min, d->max, d->description});
    }
    return rows;
}

class SimulatedRowsTest : public SimTest {
  protected:
    SimulatedRowsTest() : SimTest("ferrox-sriov") {}

    // An action run through the tag API; kAbsent marks a parameter not given.
    static uint32_t act(const std::string &group, const char *action,
                        const std::vector<std::string> &params) {
        return run_action(tag_at(group), tag_at(group + "/" + action), params).result;
    }
    inline static const std::string kAbsent = std::string(1, '\xFF');

    // The instance at the path against one the template's constructor makes fresh beside it.
    void expect_template_rows(const std::string &instance, Constructor constructor) {
        SCOPED_TRACE(instance);
        const uint32_t tag = tag_at(instance);
        ASSERT_NE(tag, kNoTag);
        toka_node *fresh = make(constructor, node_at(instance.substr(0, instance.rfind('/'))));
        ASSERT_NE(fresh, nullptr);
        const std::vector<Row> reached = rows_of(tag), templated = rows_of(static_cast<uint32_t>(fresh->tag));
        ASSERT_EQ(delete_node(fresh), 0u);
        ASSERT_FALSE(templated.empty());
        EXPECT_EQ(reached, templated);
        for (const Row &r : reached) {
            if (r.kind != TOKA_KIND_PROPERTY) continue;
            const Read read = client_read(tag, tag_at(instance + "/" + r.name));
            EXPECT_EQ(read.result, 0u) << r.name << ": " << last_status().text;
        }
    }
};

TEST_F(SimulatedRowsTest, LogicalUnitsEventLogEntriesAndVirtualFunctionsShowEveryRowOfTheirTemplate) {
    const std::string discovery = std::string(kLhba) + "/Discovery";
    ASSERT_EQ(act(discovery, "AddSendTargetPortal", {"192.168.100.10", "3260"}), 0u) << last_status().text;
    ASSERT_EQ(act(discovery, "RefreshAvailableTargets", {}), 0u) << last_status().text;
    ASSERT_EQ(act(std::string(kLhba) + "/Target0", "Login", {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}),
              0u)
        << last_status().text;
    ASSERT_EQ(act("Quilmar0/EventLog", "RefreshEventLog", {}), 0u) << last_status().text;

    for (const char *lun : {"LUN0", "LUN1"})
        expect_template_rows(std::string(kLhba) + "/Target0/" + lun, initialize_LUN);
    for (int entry = 0; entry < 7; ++entry)
        expect_template_rows("Quilmar0/EventLog/EventLogEntry" + std::to_string(entry),
                             initialize_EventLogEntry);
    for (const char *function : {"NICPhysicalHBA0", "NICPhysicalHBA1"})
        for (int vf = 0; vf < 4; ++vf)
            expect_template_rows(std::string("Quilmar0/") + function + "/NICLogicalHBA" + std::to_string(vf),
                                 initialize_NICLogicalHBA);
}

}  // namespace
}  // namespace toka::test
