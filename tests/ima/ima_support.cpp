/*
 * Builds ids, addresses and texts for the plug-in's suites and brings the plug-in to a known state
 * around each test. Both fixtures run the base SetUp first, close the plug-in, clear the
 * rediscovery flag and initialise with kOwner; teardown closes the plug-in before the base tears
 * down. FakeTest works on the hand-made TypedTree, while SimImaTest loads a scenario, lets tweak()
 * alter it, installs it and adds missing logical HBAs after init. The open count and the
 * rediscovery flag outlive a single test, hence the resets.
 */
#include "ima_support.h"

#include "host/host.h"
#include "support/files.h"

namespace ima_test {

IMA_OID oid(uint32_t type, uint32_t tag, uint32_t serial, uint32_t owner) {
    IMA_OID id{};
    id.objectType = type;
    id.ownerId = owner;
    // Serial in the upper half, tag in the lower: serial 3 and tag 5 give 0x300000005. The cast
    // has to come before the shift, since shifting a 32-bit value by 32 is undefined.
    id.objectSequenceNumber = (static_cast<uint64_t>(serial) << 32) | tag;
    return id;
}

// Cleanup is repeated until open_count is 0, since a test may have initialised more than once. On
// a closed plug-in nothing is called.
void close_plugin() {
    while (open_count > 0) IMA_VMW_PluginCleanup();
}

std::vector<IMA_WCHAR> wide(const std::string &text) {
    std::vector<IMA_WCHAR> w;
    for (unsigned char c : text) w.push_back(c);
    w.push_back(0);
    return w;
}

IMA_IP_ADDRESS v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    IMA_IP_ADDRESS ip{};
    ip.ipv4Address = 1;
    ip.ipAddress[0] = a, ip.ipAddress[1] = b, ip.ipAddress[2] = c, ip.ipAddress[3] = d;
    return ip;
}

IMA_TARGET_ADDRESS target_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
    IMA_TARGET_ADDRESS t{};
    t.hostnameIpAddress.id.ipAddress = v4(a, b, c, d);
    t.portNumber = port;
    return t;
}

std::string narrow(const IMA_WCHAR *text, size_t units) {
    std::string s;
    // Ends at a zero or after units, so a field without a terminator is read no further than its
    // length.
    for (size_t i = 0; i < units && text[i] != 0; ++i) s += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return s;
}

std::vector<uint32_t> tags_of(const IMA_OID_LIST *list, uint32_t type) {
    std::vector<uint32_t> tags;
    if (list == nullptr) return tags;
    const auto *entries = reinterpret_cast<const unsigned char *>(list) + 4;
    for (uint32_t i = 0; i < list->oidCount; ++i) {
        IMA_OID id;
        // Entries start behind the 4-byte count, 16 bytes apart; copying avoids reading a 64-bit
        // field at an unsuitable address.
        std::memcpy(&id, entries + 16 * i, sizeof id);
        EXPECT_EQ(id.objectType, type);
        EXPECT_EQ(id.ownerId, MyOwnerId);
        EXPECT_NE(id.objectSequenceNumber >> 32, 0u) << "an id without its node's serial";
        tags.push_back(static_cast<uint32_t>(id.objectSequenceNumber));
    }
    return tags;
}

// Parents are made before their children, because each group() call takes the tag an earlier one
// returned.
TypedTree::TypedTree() {
    adapter = tree.group(0, "Quilmar", 0);
    phba = tree.group(adapter, "iSCSIPhysicalHBA", 0);
    network = tree.group(phba, "Network");
    tcpip = tree.group(network, "TCPIPConfiguration");
    nic = tree.group(network, "NICConfiguration");
    lhba = tree.group(phba, "LogicalHBA", 0);
    node = tree.group(lhba, "InitiatoriSCSIName");
    target = tree.group(lhba, "Target", 0);
    portal = tree.group(target, "TargetPortal", 0);
    lun = tree.group(target, "LUN", 0);
    session = tree.group(target, "Session", 0);
    connection = tree.group(session, "Connection", 0);
    discovery = tree.group(lhba, "Discovery");
    stp = tree.group(discovery, "SendTargetPortal", 0);
}

uint32_t TypedTree::tag_for(uint32_t type) const {
    switch (type) {
        case IMA_OBJECT_TYPE_NODE:
            return node;
        case IMA_OBJECT_TYPE_LHBA:
            return lhba;
        case IMA_OBJECT_TYPE_NETWORK_PORTAL:
            return tcpip;
        case IMA_OBJECT_TYPE_PNP:
            return nic;
        // Ids of both target types carry the portal's tag, not that of the Target group above it.
        case IMA_OBJECT_TYPE_TARGET:
        case IMA_OBJECT_TYPE_STATIC_DISCOVERY_TARGET:
            return portal;
        case IMA_OBJECT_TYPE_LU:
            return lun;
        case IMA_OBJECT_TYPE_DISCOVERY_ADDRESS:
            return stp;
        case IMA_OBJECT_TYPE_CONNECTION:
            return connection;
        case IMA_OBJECT_TYPE_SESSION:
            return session;
        default:
            return phba;
    }
}

void FakeTest::SetUp() {
    LibraryTest::SetUp();
    close_plugin();
    discover_status = 0;  // the rediscovery failure flag outlives a test otherwise
    ASSERT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_SUCCESS);
}

void FakeTest::TearDown() {
    close_plugin();
    LibraryTest::TearDown();
}

std::string plugin_log(const toka::test::LibraryTest &test) {
    (void)test;
    return toka::test::file_text(toka::host::root() + "/tmp/ima.log");
}

}  // namespace ima_test

#include "engine/tree.h"
#include "schema/constructors_iscsi.h"

namespace ima_test {

void SimImaTest::install_host() {
    ASSERT_TRUE(sim.load(scenario_));
    // Has to stand between load and install, so that the changes are part of what gets installed.
    tweak(sim.host());
    sim.install();
}

void SimImaTest::SetUp() {
    SimTest::SetUp();
    close_plugin();
    discover_status = 0;
    ASSERT_EQ(IMA_VMW_PluginInit(kOwner), IMA_STATUS_SUCCESS);
    ensure_logical_hbas();
}

void SimImaTest::TearDown() {
    close_plugin();
    SimTest::TearDown();
}

void SimImaTest::ensure_logical_hbas() {
    toka_node *root = get_node(0);
    // Sibling lists are circular through the parent: the last child's next leads back to it, so
    // the loop stops at root and not at null. The inner loop stops at its adapter the same way.
    for (toka_node *a = group_of(root)->first_child; a != root; a = a->next) {
        if (a->kind != NODE_GROUP || std::strcmp(a->name, "Quilmar") != 0) continue;
        for (toka_node *p = group_of(a)->first_child; p != a; p = p->next) {
            if (p->kind != NODE_GROUP || std::strcmp(p->name, "iSCSIPhysicalHBA") != 0) continue;
            if (internal_get_node(p, "LogicalHBA0", NODE_GROUP) == nullptr) {
                ASSERT_NE(initialize_LogicalHBA(p, nullptr, nullptr, nullptr), nullptr);
            }
        }
    }
}

uint32_t SimImaTest::tag(const std::string &path) {
    const int32_t t = toka::test::find_tag(path);
    EXPECT_GE(t, 0) << path;
    return static_cast<uint32_t>(t);
}

IMA_OID SimImaTest::id(uint32_t type, const std::string &path) {
    const uint32_t t = tag(path);
    // The serial is read from the node now holding the tag, so the id matches the current tree.
    return oid(type, t, get_node(static_cast<int32_t>(t))->serial);
}

void SimImaTest::store(const std::string &path, const std::string &value) {
    toka_node *n = toka::test::find_node(path);
    // Returns before prop_of() is given a null node; the calling test itself goes on.
    ASSERT_NE(n, nullptr) << path;
    store_value(prop_of(n), value.c_str());
}

}  // namespace ima_test
