// What the plug-in's suites share: a fixture that leaves the plug-in closed, a fake tree with one node
// of every object type, ids, records with guard bytes behind them, and the plug-in log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_tree.h"
#include "support/fixture.h"
#include "support/scenario_suite.h"
#include "support/sim_fixture.h"
#include "toka/ima.h"

namespace ima_test {

constexpr uint32_t kOwner = 0x51;

// An id as the plug-in would hand it out for a node of the fake tree (or any serial given).
IMA_OID oid(uint32_t type, uint32_t tag, uint32_t serial, uint32_t owner = kOwner);

// The plug-in closed however a test left it.
void close_plugin();

// A record followed by guard bytes; intact() tells whether anything was written past the record.
template <typename T>
struct Guarded {
    static constexpr size_t kGuard = 64;
    alignas(8) unsigned char bytes[sizeof(T) + kGuard];
    explicit Guarded(unsigned char fill = 0xA5) {
        std::memset(bytes, fill, sizeof(T));
        std::memset(bytes + sizeof(T), 0xA5, kGuard);
    }
    T *get() { return reinterpret_cast<T *>(bytes); }
    bool intact() const {
        for (size_t i = sizeof(T); i < sizeof bytes; ++i)
            if (bytes[i] != 0xA5) return false;
        return true;
    }
    uint32_t u32(size_t offset) const {
        uint32_t v;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    }
    uint16_t u16(size_t offset) const {
        uint16_t v;
        std::memcpy(&v, bytes + offset, 2);
        return v;
    }
    std::string wide(size_t offset, size_t units) const;
};

// A wide text of the ASCII text.
std::vector<IMA_WCHAR> wide(const std::string &text);
// The IPv4 address a.b.c.d as a record holds it.
IMA_IP_ADDRESS v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
// An IPv4 target address with its port.
IMA_TARGET_ADDRESS target_address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// The ASCII text of a wide field (units above 0x7F as '?').
std::string narrow(const IMA_WCHAR *text, size_t units);

template <typename T>
std::string Guarded<T>::wide(size_t offset, size_t units) const {
    std::vector<IMA_WCHAR> w(units);
    std::memcpy(w.data(), bytes + offset, units * 4);
    return narrow(w.data(), units);
}

// The tags a list carries, checking its owner words and that its size is the one a list of that many
// entries has (the allocation is not inspected further).
std::vector<uint32_t> tags_of(const IMA_OID_LIST *list, uint32_t type);

// One node of every object type in a fake tree.
struct TypedTree {
    FakeTree tree;
    uint32_t adapter, phba, lhba, network, tcpip, nic, target, portal, lun, session, connection, discovery,
        stp, node;
    TypedTree();
    // The node an id of the type names; PHBA for the types no node stands for.
    uint32_t tag_for(uint32_t type) const;
    IMA_OID id(uint32_t type) const { return oid(type, tag_for(type), tree.serial(tag_for(type))); }
};

// A fixture for suites on the fake tree: a fresh host root, the plug-in initialised on the fake.
class FakeTest : public toka::test::LibraryTest {
  protected:
    FakeTest() { defer_init(); }
    void SetUp() override;
    void TearDown() override;
    TypedTree t;
};

// The plug-in log under the host root.
std::string plugin_log(const toka::test::LibraryTest &test);

}  // namespace ima_test

namespace ima_test {

// A fixture for suites against the simulated adapter: the plug-in opens the library (its first init
// builds the tree); tweak() changes the scenario's model before the host files are written.
class SimImaTest : public toka::test::SimTest {
  protected:
    explicit SimImaTest(std::string scenario) : SimTest(scenario), scenario_(std::move(scenario)) {
        defer_init();
    }
    void install_host() override;
    void SetUp() override;
    void TearDown() override;
    virtual void tweak(toka::sim::Host &) {}
    // Every iSCSI function gets its LogicalHBA0 where start-up made none.
    void ensure_logical_hbas();
    // The tag of a path below ROOT ("Quilmar0/iSCSIPhysicalHBA1").
    uint32_t tag(const std::string &path);
    IMA_OID id(uint32_t type, const std::string &path);
    // Stores a property's value as its record holds it.
    void store(const std::string &path, const std::string &value);

  private:
    std::string scenario_;
};

// Suites over these scenarios are OnScenario<SimImaTest> (or of a fixture built on it), named by
// scenario_test_name.
using toka::test::OnScenario;
using toka::test::scenario_test_name;

// Scenarios of one adapter: one of each generation, those without IPv6 and those with it, and every one
// with two iSCSI functions.
inline const std::vector<std::string> kGenerations = {"qm2", "qm3", "vondrel", "ferrox"};
inline const std::vector<std::string> kWithoutIpv6 = {"qm2", "qm3"};
inline const std::vector<std::string> kWithIpv6 = {"vondrel", "ferrox"};
inline const std::vector<std::string> kTwoIscsiFunctions = {"qm2", "qm3", "vondrel", "ferrox", "iscsi-only"};

}  // namespace ima_test
