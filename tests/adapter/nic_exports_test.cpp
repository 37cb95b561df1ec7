// What the library exports for clients about NIC functions and nothing inside it calls: the count of a
// port's NIC functions, the refresh of their interface names, and the handlers of a NIC function's IP
// endpoint, which a client binds to properties of its own.
#include <string>

#include "adapter/adapter_test.h"
#include "adapter/bandwidth.h"
#include "adapter/handlers.h"
#include "adapter/oem.h"
#include "backend/tree_helpers.h"
#include "engine/tree.h"
#include "schema/template.h"

namespace toka::test {
namespace {

using NicExportsTest = AdapterTest;

// ---- NIC functions of a port ----------------------------------------------------------------------

TEST_F(NicExportsTest, NicCountIsTheNumberOfNicFunctionsOnTheFunctionsPort) {
    // The callback edits the simulated host before the checks below, and the copied function then
    // shows up in the tree as NICPhysicalHBA2.
    start("qm3", [](sim::Host &h) {
        // A third NIC function, on port 1 beside the one the scenario has there.
        sim::Function f = h.adapters[0].functions[1];
        // The copy needs a function number, interface name and MAC address of its own, or it would
        // be a duplicate of function 1. The cast keeps the changed last byte within eight bits, so
        // a large value wraps instead of overflowing.
        f.function = 6;
        f.ifname = "vmnic9";
        f.mac[5] = static_cast<uint8_t>(f.mac[5] + 0x40);
        f.permanent_mac = f.mac;
        h.adapters[0].functions.push_back(f);
    });
    // The counts below rest on this layout of ports 0, 1 and 1, so the test stops here if the
    // nodes came out otherwise.
    ASSERT_EQ(stored("Quilmar0/NICPhysicalHBA0/PortNumber"), "0");
    ASSERT_EQ(stored("Quilmar0/NICPhysicalHBA1/PortNumber"), "1");
    ASSERT_EQ(stored("Quilmar0/NICPhysicalHBA2/PortNumber"), "1");
    // A function counts itself: port 0 gives 1, and port 1 gives 2 whichever of its two functions
    // is asked.
    EXPECT_EQ(get_nic_count(find_node("Quilmar0/NICPhysicalHBA0")), 1u);
    EXPECT_EQ(get_nic_count(find_node("Quilmar0/NICPhysicalHBA1")), 2u);
    EXPECT_EQ(get_nic_count(find_node("Quilmar0/NICPhysicalHBA2")), 2u);
}

TEST_F(NicExportsTest, NicCountIsOneWhenSomethingItNeedsIsMissing) {
    start("qm3");
    toka_node *nic1 = find_node("Quilmar0/NICPhysicalHBA1");
    // The fallback for unusable input is 1, the same answer as for a function alone on its port,
    // so a caller cannot tell the two apart.
    EXPECT_EQ(get_nic_count(nullptr), 1u);
    EXPECT_EQ(get_nic_count(find_node("Quilmar0")), 1u) << "above the adapter there are no NIC functions";
    // The unreadable number is put into the neighbouring function, not into the one that is asked
    // about.
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA0"), "PortNumber", "one");
    EXPECT_EQ(get_nic_count(nic1), 1u) << "a port number that is no number ends the count";
    // The node's own port number goes last, because the earlier checks on nic1 need it in place.
    ASSERT_EQ(delete_node(internal_get_node(nic1, "PortNumber", NODE_PROPERTY)), 0u);
    EXPECT_EQ(get_nic_count(nic1), 1u) << "without its own port number";
}

// ---- interface names ------------------------------------------------------------------------------

TEST_F(NicExportsTest, InterfaceNamesAreStoredAgainFromTheHostsNames) {
    // Two adapters are used so that the refresh has to go on past the first one.
    start("two-qm3");
    const char *const functions[] = {"Quilmar0/NICPhysicalHBA0", "Quilmar0/NICPhysicalHBA1",
                                     "Quilmar1/NICPhysicalHBA0", "Quilmar1/NICPhysicalHBA1"};
    for (const char *f : functions) {
        // An empty name here would mean that start had stored none, and the overwrite below would
        // then prove nothing about a refresh.
        ASSERT_FALSE(stored(std::string(f) + "/IfName").empty()) << f;
        // This value differs from the host's names, so the comparisons after the refresh can only
        // hold if each property was written again.
        set_prop_val(find_node(f), "IfName", "stale");
    }
    EXPECT_EQ(update_nic_ifname(), 0u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/IfName"), adapter(0).functions[0].ifname);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA1/IfName"), adapter(0).functions[1].ifname);
    EXPECT_EQ(stored("Quilmar1/NICPhysicalHBA0/IfName"), adapter(1).functions[0].ifname);
    EXPECT_EQ(stored("Quilmar1/NICPhysicalHBA1/IfName"), adapter(1).functions[1].ifname);
}

TEST_F(NicExportsTest, InterfaceNamesWithoutAdaptersAreNoFailure) {
    start("qm3");
    // This takes the adapter nodes out from under the root, which leaves the refresh with nothing
    // to walk. It still has to return 0.
    ASSERT_EQ(purge_nodes_within(get_node(0), "Quilmar"), 0u);
    EXPECT_EQ(update_nic_ifname(), 0u);
}

// ---- a NIC function's IP endpoint -----------------------------------------------------------------

// The interface type the host's query is taken to give; empty: what this host's query stores.
std::string host_interface_type;

// Answers a read with the type the test has chosen, cut to TOKA_VALUE_LEN if need be. With no type
// chosen it behaves like the other endpoint properties, which read back what was stored in them.
uint32_t interface_type_of_host(toka_node *property, char buffer[TOKA_VALUE_LEN], uint32_t op) {
    // Operations other than a read go to the internal handler even while a type is chosen, so they
    // are not answered with the test's value.
    if (op == TOKA_OP_GET && !host_interface_type.empty()) {
        snprintf(buffer, TOKA_VALUE_LEN, "%s", host_interface_type.c_str());
        return 0;
    }
    return handle_internal_property(property, buffer, op);
}

// The handler defaults to the plain stored value, so in the table below only the interface type
// has to name another one.
constexpr schema::Child endpoint_property(const char *name, prop_handler handler = handle_internal_property) {
    return schema::prop(name, ACCESS_RO, VT_STRING, "", "", 0, 255, handler, "An IP endpoint value.");
}

// The properties a client gives the endpoint handlers: each handler stores into the property of its own
// name, which reads back its stored value.
constexpr schema::Child kEndpoint[] = {
    endpoint_property("IfName"),
    endpoint_property("IPProtocolIfType", interface_type_of_host),
    endpoint_property("IPProtocolEndPointName"),
    endpoint_property("IPv4Address"),
    endpoint_property("SubnetMask"),
    endpoint_property("Gateway"),
    endpoint_property("IPv6Address"),
    endpoint_property("IPv6GateWay"),
    endpoint_property("AddressOrigin"),
};
// The template's name and the instance number 0 make up "Endpoint0", the path under which run
// looks up stored values.
constexpr schema::InstanceTemplate kEndpointTemplate{"Endpoint", "A client's IP endpoint.", nullptr, 1, "",
                                                     kEndpoint};

// Hangs a client's endpoint under the root of a started qm3 tree and runs the exported handlers
// directly on its properties, without going through the tag API.
class IpEndpointTest : public AdapterTest {
  protected:
    // The library is started before the endpoint is built, because build_instance is given the
    // tree's root node as the parent.
    void SetUp() override {
        AdapterTest::SetUp();
        start("qm3");
        endpoint_ = schema::build_instance(kEndpointTemplate, get_node(0), nullptr, nullptr, nullptr);
        ASSERT_NE(endpoint_, nullptr);
    }
    void TearDown() override {
        // The chosen type is a global that outlives the fixture. Left alone, the "IPv6" of the
        // last table run would carry over into the next test.
        host_interface_type.clear();
        AdapterTest::TearDown();
    }

    // The handler run on the endpoint's property of that name: its result, answer and stored value.
    struct Answer {
        // 0 means the handler succeeded; a refused property gives 1.
        uint32_t result;
        std::string value;
        std::string stored;
    };
    // The buffer begins as "junk", so a handler that succeeds without writing an answer is
    // noticed. A property with no stored value reads as "<missing>", which keeps it apart from one
    // that holds an empty string.
    Answer run(prop_handler handler, const char *name) {
        toka_node *property = internal_get_node(endpoint_, name, NODE_PROPERTY);
        EXPECT_NE(property, nullptr) << name;
        char buffer[TOKA_VALUE_LEN] = "junk";
        const uint32_t result = handler(property, buffer, TOKA_OP_GET);
        return {result, buffer, stored_value("Endpoint0/" + std::string(name)).value_or("<missing>")};
    }

    toka_node *endpoint_ = nullptr;
};

// One handler with the property it is run on and the answer expected for each of the three
// interface types.
struct EndpointCase {
    prop_handler handler;
    const char *property;
    const char *any_type;   // what the host's own queries give
    const char *ipv4_only;  // on an interface of type "IPv4"
    const char *ipv6_only;  // on an interface of type "IPv6"
};

TEST_F(IpEndpointTest, EachHandlerStoresWhatTheHostsQueriesGiveOrTheZeroAddressOfAnExcludedFamily) {
    const EndpointCase cases[] = {
        {handle_CIM_IPv4Address, "IPv4Address", "N/A", "N/A", "0.0.0.0"},
        {handle_NICPhysicalHBA_CIM_SubnetMask, "SubnetMask", "N/A", "N/A", "0.0.0.0"},
        {handle_CIM_GateWay, "Gateway", "N/A", "N/A", "0.0.0.0"},
        {handle_CIM_IPv6Address, "IPv6Address", "N/A", "0000:0000:0000:0000", "N/A"},
        {handle_CIM_IPv6GateWay, "IPv6GateWay", "N/A", "0000:0000:0000:0000", "N/A"},
        {handle_CIM_AddressOrigin, "AddressOrigin", "N/A", "N/A", "N/A"},
        {handle_CIM_IPProtocolIfType, "IPProtocolIfType", "N/A", "IPv4", "IPv6"},
    };
    for (const EndpointCase &c : cases) {
        // The three runs share one property, so each must replace what the run before it stored:
        // IPv4Address goes from N/A to N/A to 0.0.0.0.
        const std::pair<const char *, const char *> types[] = {
            {"", c.any_type}, {"IPv4", c.ipv4_only}, {"IPv6", c.ipv6_only}};
        for (const auto &[type, expected] : types) {
            // The handlers see this through the endpoint's IPProtocolIfType property, whose read
            // calls interface_type_of_host. The empty string lets the stored value through.
            host_interface_type = type;
            const Answer a = run(c.handler, c.property);
            EXPECT_EQ(a.result, 0u) << c.property << " on " << type;
            EXPECT_EQ(a.value, expected) << c.property << " on " << type;
            EXPECT_EQ(a.stored, expected) << c.property << " on " << type;
        }
    }
}

TEST_F(IpEndpointTest, EndpointNameIsTheInterfaceName) {
    // The handler takes the name from the IfName property beside its own, so setting that property
    // is enough to change the answer.
    set_prop_val(endpoint_, "IfName", "vmnic7");
    const Answer named = run(handle_CIM_IPProtocolEndPointName, "IPProtocolEndPointName");
    EXPECT_EQ(named.result, 0u);
    EXPECT_EQ(named.value, "vmnic7");
    EXPECT_EQ(named.stored, "vmnic7");
    // With its source gone the handler answers N/A instead of keeping the "vmnic7" it stored a
    // moment ago.
    ASSERT_EQ(delete_node(internal_get_node(endpoint_, "IfName", NODE_PROPERTY)), 0u);
    EXPECT_EQ(run(handle_CIM_IPProtocolEndPointName, "IPProtocolEndPointName").value, "N/A")
        << "without an interface name";
}

TEST_F(IpEndpointTest, APropertyOutsideAnyGroupIsRefused) {
    char buffer[TOKA_VALUE_LEN] = "";
    // A null property has no group in which the handler could find neighbours or store a result,
    // so each handler must return 1.
    for (prop_handler handler :
         {handle_CIM_IPProtocolEndPointName, handle_CIM_IPProtocolIfType, handle_CIM_IPv4Address,
          handle_NICPhysicalHBA_CIM_SubnetMask, handle_CIM_GateWay, handle_CIM_IPv6GateWay,
          handle_CIM_IPv6Address, handle_CIM_AddressOrigin})
        EXPECT_EQ(handler(nullptr, buffer, TOKA_OP_GET), 1u);
}

}  // namespace
}  // namespace toka::test
