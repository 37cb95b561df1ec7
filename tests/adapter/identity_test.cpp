// Adapter identity data read through the tag API: the additional controller attributes and the IPL file
// name, VPD and FRU VPD, the OEM serials and factory MAC addresses, PCI Express, FFV, the CIM texts,
// the capability flags and NC-SI.
#include <string>
#include <vector>

#include "adapter/adapter_test.h"
#include "adapter/ipl_prefixes.h"
#include "adapter/oem.h"
#include "adapter/startup.h"
#include "backend/addressing.h"
#include "backend/tree_helpers.h"

namespace toka::test {
namespace {

// Checks identity data against the simulated adapter's model: the text a tag yields, the requests
// behind it and what remains after a failure. stored() shows what the tree already holds, while
// get() lets the property refresh itself first, and several tests depend on that difference. Tests
// that look at start-up's own requests load the scenario, write the host files and call init() by
// hand, because start() leaves no room to inject a failure or clear the journal just before
// init(). Model values that are read only at start-up must be set before it.
constexpr uint8_t kCommon = 1, kVpdSubsystem = 19;
constexpr uint8_t kMacQuery = 0x01, kMacList = 0x93, kAdditional = 0x79, kVpd = 0x5B;
constexpr uint8_t kFru = 0x03, kFfv = 0x02, kNcsiGet = 0x56, kNcsiSet = 0x57;

// OnlyVondrelReadsTheAdditionalAttributesAgain expects one request for each of these eleven names,
// so its number has to change with this list.
const char *const kAdditionalProperties[] = {
    "FCoEUniversalVersion", "FCoEx86BIOSVersion", "FCoEEFIVersion",   "FCoEFCODEVersion",
    "UEFIBIOSVersion",      "UEFINICVersion",     "UEFIFCODEVersion", "UEFISCSIVersion",
    "PHYFirmwareVersion",   "PHYConfigurationId", "IPLFileName"};

using IdentityTest = AdapterTest;

// ---- additional attributes and the IPL file name -------------------------------------------------------

TEST_F(IdentityTest, IplFileNameByGenerationNumberAndSuffix) {
    struct Case {
        const char *scenario;
        uint16_t number;
        uint8_t suffix;
        const char *text;  // the firmware's IPL text
        std::string expected;
    };
    // On qm3 the file number is the table row itself, and 1 to 113 are in range: 0 and 114 give
    // N/A. On ferrox the numbers 256 to 293 map to rows 114 to 151, so the row is the number minus
    // 142.
    const std::string row5 = adapter::kIplPrefixes[5], row113 = adapter::kIplPrefixes[113];
    const std::string row114 = adapter::kIplPrefixes[114], row151 = adapter::kIplPrefixes[151];
    // The suffix is upper-case hex without padding: 0x1A adds 1A, 0x0B adds B and 0 adds 0. A text
    // from the firmware wins over the number, even on pyx, where number 256 alone gives N/A.
    const Case cases[] = {
        {"qm3", 5, 0x1A, "", row5 + "1A"},
        {"qm3", 5, 0x0B, "", row5 + "B"},
        {"qm3", 113, 0, "", row113 + "0"},
        {"qm3", 0, 1, "", "N/A"},
        {"qm3", 114, 1, "", "N/A"},
        {"qm3", 5, 1, "TEXTWINS", "TEXTWINS"},
        {"ferrox", 256, 0x2C, "", row114 + "2C"},
        {"ferrox", 293, 0, "", row151 + "0"},
        {"ferrox", 294, 0, "", "N/A"},
        {"ferrox", 255, 0, "", "N/A"},
        {"ferrox", 5, 0, "", "N/A"},
        {"qm2", 5, 0, "", "N/A"},
        {"vondrel", 5, 0, "", "N/A"},
        {"pyx", 256, 0, "", "N/A"},
        {"pyx", 256, 0, "FROMFW", "FROMFW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + std::to_string(c.number));
        // The values are set before start-up because outside Vondrel a later get() does not send
        // the request again.
        start(c.scenario, [&](sim::Host &h) {
            h.adapters[0].additional.ipl_file_number = c.number;
            h.adapters[0].additional.ipl_suffix = c.suffix;
            h.adapters[0].additional.ipl_file_name = c.text;
        });
        EXPECT_EQ(get("Quilmar0/IPLFileName").value, c.expected);
        TOKA_exit();
    }
}

TEST_F(IdentityTest, PhyVersionsAndBoundedTexts) {
    struct Case {
        const char *scenario;
        std::string phy;
        const char *version, *id;
    };
    // An empty version hides the configuration ID too, although the model always holds 0A1B.
    // Vondrel shows neither value even when both are present. Where the ID is shown it gains the
    // prefix 0x.
    const Case cases[] = {
        {"qm3", "", "N/A", "N/A"},
        {"qm3", "2.4.1", "2.4.1", "0x0A1B"},
        {"vondrel", "2.4.1", "N/A", "N/A"},
        {"ferrox", "3.0", "3.0", "0x0A1B"},
    };
    // 32 characters fill the field completely, so the reader has to stop at its width and cannot
    // rely on a terminating zero.
    const std::string thirty_two(32, 'V');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario + c.phy);
        start(c.scenario, [&](sim::Host &h) {
            h.adapters[0].additional.phy_firmware_version = c.phy;
            h.adapters[0].additional.phy_configuration_id = "0A1B";
            h.adapters[0].additional.uefi_bios_version = thirty_two;
        });
        EXPECT_EQ(get("Quilmar0/PHYFirmwareVersion").value, c.version);
        EXPECT_EQ(get("Quilmar0/PHYConfigurationId").value, c.id);
        EXPECT_EQ(get("Quilmar0/UEFIBIOSVersion").value, thirty_two) << "a full field shows whole";
        TOKA_exit();
    }
}

TEST_F(IdentityTest, OnlyVondrelReadsTheAdditionalAttributesAgain) {
    for (const char *scenario : {"vondrel", "qm3"}) {
        start(scenario);
        for (const char *name : kAdditionalProperties)
            EXPECT_EQ(get(std::string("Quilmar0/") + name).result, 0u);
        // Vondrel sends one request per property read. qm3 answers all of them from what start-up
        // stored.
        const size_t expected = std::string(scenario) == "vondrel" ? 11 : 0;
        EXPECT_EQ(sent(kCommon, kAdditional).size(), expected) << scenario;
        TOKA_exit();
    }
}

TEST_F(IdentityTest, VondrelFailingReadFailsAndKeepsTheValues) {
    start("vondrel", [](sim::Host &h) { h.adapters[0].additional.uefi_nic_version = "7.1"; });
    // The failure is set after start-up, so 7.1 is already in the tree and the failed refresh must
    // leave it there.
    sim.fail_commands(kCommon, kAdditional, 1, 2);
    EXPECT_EQ(get("Quilmar0/UEFINICVersion").result, 1u);
    EXPECT_EQ(stored("Quilmar0/UEFINICVersion"), "7.1");
}

// ---- VPD and FRU VPD -----------------------------------------------------------------------------

TEST_F(IdentityTest, VpdDumpsAreCutIntoSegments) {
    start("ferrox");
    const std::string first = stored("Quilmar0/NICPhysicalHBA0/VPD/VPDData0");
    EXPECT_EQ(first.substr(0, 4), "822f");
    // 1,024 bytes make 2,048 hex digits: eight segments of 254 digits take 2,032 and the ninth
    // takes the last 16.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/VPD/VPDData" + std::to_string(k)).size(), 254u) << k;
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/VPD/VPDData8").size(), 16u);
    EXPECT_EQ(stored("Quilmar0/iSCSIPhysicalHBA0/VPD/VPDData8").size(), 16u);
}

TEST_F(IdentityTest, VpdSelectorByGenerationAndTransport) {
    struct Case {
        const char *scenario;
        std::vector<uint16_t> nic_selectors;  // NIC functions 0 and 1 (ports 0 and 1)
    };
    // On qm2 NIC functions 0 and 1 ask with selectors 2 and 3; on the other two generations they
    // use 0 and 1.
    const Case cases[] = {{"qm2", {2, 3}}, {"qm3", {0, 1}}, {"ferrox", {0, 1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(sim.load(c.scenario));
        sim.write_host_files();
        // Cleared just before init() so that the journal holds only the requests made by start-up.
        sim.clear_journal();
        init();
        std::vector<uint16_t> nic, iscsi;
        std::vector<uint8_t> iscsi_flags;
        for (const sim::JournalEntry &e : sim.commands(kCommon, kVpd)) {
            if (e.device == sim::DeviceKind::Nic) {
                // The selector is the first little-endian 16-bit field. The byte after it is 0 for
                // a NIC function and 1 for an iSCSI function.
                nic.push_back(le16(e.payload, 0));
                EXPECT_EQ(e.payload[2], 0);
            } else {
                iscsi.push_back(le16(e.payload, 0));
                iscsi_flags.push_back(e.payload[2]);
            }
            EXPECT_EQ(e.payload.size(), 1032u);
        }
        EXPECT_EQ(nic, c.nic_selectors);
        EXPECT_EQ(iscsi, (std::vector<uint16_t>{2, 3})) << "an iSCSI function names its own number";
        EXPECT_EQ(iscsi_flags, (std::vector<uint8_t>{1, 1}));
        TOKA_exit();
    }
}

TEST_F(IdentityTest, VondrelFallsBackToTheOrdinaryVpdRequest) {
    ASSERT_TRUE(sim.load("vondrel"));
    // The version 1 request has to fail during start-up, so the model is changed between load and
    // init().
    sim::adapter_model(adapter()).identity.vondrel_vpd_v1_fails = true;
    sim.write_host_files();
    init();
    const auto requests = sim.commands(kCommon, kVpd);
    // Other functions read their VPD as well, so only a minimum is asserted and the first two
    // requests are examined: version 1 with an all-zero payload, then version 0.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].header.version, 1);
    EXPECT_EQ(requests[0].payload, std::vector<uint8_t>(1032, 0));
    EXPECT_EQ(requests[1].header.version, 0);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/VPD/VPDData0").substr(0, 4), "822f");
}

TEST_F(IdentityTest, FruVpdIsReadWhenFruVpdData0Is) {
    start("qm3");
    // Only reading FRUVPDData0 starts the transfer. Any other segment shows what the last transfer
    // left, here an empty text.
    EXPECT_EQ(get("Quilmar0/FRUVPD/FRUVPDData3").value, "") << "nothing read yet";
    const Outcome first = get("Quilmar0/FRUVPD/FRUVPDData0");
    EXPECT_EQ(first.result, 0u);
    EXPECT_EQ(first.value.size(), 254u);
    const auto requests = sent(kVpdSubsystem, kFru);
    // The FRU's 1,280 bytes come in two blocks. Each request gives the length and then the offset:
    // 1,024 at 0, then 256 at 1,024.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(le32(requests[0].payload, 0), 1024u);
    EXPECT_EQ(le32(requests[0].payload, 4), 0u);
    EXPECT_EQ(le32(requests[1].payload, 0), 256u);
    EXPECT_EQ(le32(requests[1].payload, 4), 1024u);
    EXPECT_EQ(stored("Quilmar0/FRUVPD/FRUVPDData3").size(), 254u);
    // Segments are cut per block, so the first block ends in this short segment and the second
    // starts afresh in FRUVPDData9.
    EXPECT_EQ(stored("Quilmar0/FRUVPD/FRUVPDData8").size(), 16u);
    EXPECT_EQ(stored("Quilmar0/FRUVPD/FRUVPDData9").size(), 254u);
    // The second block has 512 digits. FRUVPDData9 takes 254 and leaves 258, of which this
    // property holds 255.
    const std::string last = stored("Quilmar0/FRUVPD/FRUVPDData10");
    EXPECT_EQ(last.size(), 255u);
    // Block 1 byte 254 is the FRU's byte 1,278; only its high digit fits.
    char high[3];
    snprintf(high, sizeof high, "%02x", model().identity.fru[1024 + 254]);
    EXPECT_EQ(last.back(), high[0]);
}

TEST_F(IdentityTest, FailingFruBlockFailsTheRead) {
    start("qm3");
    sim.fail_commands(kVpdSubsystem, kFru, 1, 2);
    EXPECT_EQ(get("Quilmar0/FRUVPD/FRUVPDData0").result, 1u);
}

// ---- OEM serials and factory MAC addresses -------------------------------------------------------

TEST_F(IdentityTest, OemSerialForms) {
    struct Case {
        const char *scenario;
        std::vector<uint8_t> bytes;  // from byte 0
        const char *maker, *oem;
    };
    // The first two bytes are shown as characters and the next ten as lower-case hex, so 1 to 10
    // become 0102030405060708090a.
    std::vector<uint8_t> ab = {'A', 'B', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<uint8_t> full = ab;
    // The OEM serial begins at byte 12 and has room for 24 characters, up to byte 35.
    for (int i = 0; i < 24; ++i) full.push_back(static_cast<uint8_t>('a' + i));
    std::vector<uint8_t> ended = ab;
    // 0xFF ends the serial early: X and Y are kept and the Z behind it is not.
    for (uint8_t b : {uint8_t{'X'}, uint8_t{'Y'}, uint8_t{0xFF}, uint8_t{'Z'}}) ended.push_back(b);
    // On Vondrel a first byte of 0xFF means that neither serial is present, even with a Q at byte
    // 12.
    std::vector<uint8_t> vondrel_none = {0xFF, 'B', 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 'Q', 0};
    // Vondrel's serial has only four hex bytes after the two characters, giving VNa1020304.
    std::vector<uint8_t> vondrel = {'V', 'N', 0xA1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 'S', 'N', '1'};
    const Case cases[] = {
        {"ferrox", ab, "AB0102030405060708090a", ""},
        {"qm3", full, "AB0102030405060708090a", "abcdefghijklmnopqrstuvwx"},
        {"qm3", ended, "AB0102030405060708090a", "XY"},
        {"vondrel", vondrel_none, "N/A", "N/A"},
        {"vondrel", vondrel, "VNa1020304", "SN1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario + std::string(" ") + c.maker);
        start(c.scenario, [&](sim::Host &h) {
            // Clearing everything first leaves zeros behind the case's bytes, and a zero ends the
            // OEM serial. In the first case this gives an empty text, not N/A.
            h.adapters[0].oem_params.fill(0);
            for (size_t i = 0; i < c.bytes.size(); ++i) h.adapters[0].oem_params[i] = c.bytes[i];
            // Byte 36 directly follows the 24 characters of the OEM serial. With the full serial
            // it also shows that the text stops in time and does not run into this word.
            h.adapters[0].oem_params[36] = 0x13;
        });
        EXPECT_EQ(stored("Quilmar0/OEM/TarvekSerialNumber"), c.maker);
        EXPECT_EQ(stored("Quilmar0/OEM/OEMSerialNumber"), c.oem);
        EXPECT_EQ(stored("Quilmar0/OEM/PersonalityManagementWord"), "0x00000013");
        TOKA_exit();
    }
}

TEST_F(IdentityTest, FailedOemReadKeepsTheTemplateValues) {
    ASSERT_TRUE(sim.load("qm3"));
    sim.write_host_files();
    // The enumeration reads the OEM parameters on Vondrel only; the adapter's step is the first here.
    sim.fail_commands(kCommon, 0x4C, 1, 2);
    init();
    EXPECT_EQ(stored("Quilmar0/OEM/OEMSerialNumber"), "Unknown") << "the template value stays";
    // A single request also shows that the failed read is not tried again.
    EXPECT_EQ(sim.commands(kCommon, 0x4C).size(), 1u);
}

TEST_F(IdentityTest, FactoryMacCommandByGeneration) {
    struct Case {
        const char *scenario;
        uint8_t opcode;  // 0: none
    };
    // The older two generations use the query command, Vondrel and Ferrox the list command, and
    // pyx sends neither.
    for (const Case &c : {Case{"qm2", kMacQuery}, Case{"qm3", kMacQuery}, Case{"vondrel", kMacList},
                          Case{"ferrox", kMacList}, Case{"pyx", 0}}) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(sim.load(c.scenario));
        sim.write_host_files();
        sim.clear_journal();
        init();
        const std::string mac = stored("Quilmar0/NICPhysicalHBA1/FactoryDefaultMACAddress");
        if (c.opcode == 0) {
            // Without a command the value stays at zeros written with colons; an address that was
            // read is written with dashes.
            EXPECT_EQ(mac, "00:00:00:00:00:00");
        } else {
            // NICPhysicalHBA1 is the adapter's function 1, so its permanent address is the one
            // expected.
            const sim::Mac m = adapter().functions[1].permanent_mac;
            char expected[18];
            snprintf(expected, sizeof expected, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4],
                     m[5]);
            EXPECT_EQ(mac, expected);
            const auto requests = sim.commands(kCommon, c.opcode);
            ASSERT_FALSE(requests.empty());
            EXPECT_EQ(requests[0].payload[0], 9);
            // Byte 1 of the request differs between the two commands: 1 for the list, 0 for the
            // query.
            EXPECT_EQ(requests[0].payload[1], c.opcode == kMacList ? 1 : 0);
        }
        TOKA_exit();
    }
}

TEST_F(IdentityTest, Qm3IscsiFunctionTakesItsEntryOfTheFactoryList) {
    start("qm3");
    // iSCSI function 2 reads the six bytes at 26 to 31 of the factory list.
    const sim::Mac m = sim::function_mac(adapter(), 2);
    char expected[18];
    snprintf(expected, sizeof expected, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    EXPECT_EQ(stored("Quilmar0/iSCSIPhysicalHBA0/Network/NICConfiguration/FactoryDefaultMACAddress"),
              expected);
}

TEST_F(IdentityTest, FactoryMacOfAFunctionAbove7FailsWith76) {
    ASSERT_TRUE(sim.load("qm3"));
    sim.write_host_files();
    init();
    toka_node *function = find_node("Quilmar0/NICPhysicalHBA0");
    // The number is changed in the tree after start-up, and the direct call below takes it from
    // there. 9 lies above the highest accepted function, 7.
    set_prop_val(find_node("Quilmar0/NICPhysicalHBA0/PCI"), "FunctionNumber", "0x9");
    // A marker value shows that the refused call writes nothing, not even N/A or zeros.
    set_prop_val(function, "FactoryDefaultMACAddress", "untouched");
    sim.clear_journal();
    EXPECT_EQ(TOKA_update_fd_mac(1, function, 2), 1u);
    EXPECT_EQ(last_status().code, 76u);
    EXPECT_EQ(stored("Quilmar0/NICPhysicalHBA0/FactoryDefaultMACAddress"), "untouched");
    EXPECT_TRUE(sent(kCommon, kMacQuery).empty());
}

TEST_F(IdentityTest, SerialNumberLookups) {
    start("two-qm3");
    // With N/A in place of a serial, the second adapter has to be identified by its bus number,
    // 0x6.
    set_prop_val(find_node("Quilmar1"), "SerialNumber", "N/A");
    char table[4][256] = {};
    uint32_t count = 0;
    ASSERT_EQ(TOKA_enumerate_serial_numbers(&count, table), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(table[0]), adapter(0).serial);
    EXPECT_EQ(std::string(table[1]), "0x6") << "no serial: the bus number";
    char out[256];
    // The lookup accepts a node below the adapter and still answers for the adapter, with the same
    // fallback as the enumeration.
    ASSERT_EQ(TOKA_get_asic_serial_number(find_node("Quilmar1/NICPhysicalHBA0/PCI"), out), 0u);
    EXPECT_EQ(std::string(out), "0x6");
    EXPECT_EQ(TOKA_get_asic_serial_number(get_node(0), out), 1u);
}

// ---- PCI Express, FFV, CIM and flags -------------------------------------------------------------

TEST_F(IdentityTest, PciExpressLinkOfTheFirstFunction) {
    start("qm3");
    EXPECT_EQ(get("Quilmar0/PCIExpressBusWidth").value, "x8");
    EXPECT_EQ(get("Quilmar0/PCIExpressLinkSpeed").value, "8.0GT/s");
    // The link speed was readable at start-up, yet the failing command gives 121, so each read
    // asks the adapter.
    sim.fail_commands(kCommon, 0x48, 1, 2);
    EXPECT_EQ(get("Quilmar0/PCIExpressLinkSpeed").status, 121u);
}

TEST_F(IdentityTest, FfvNameReadsAndWrites) {
    start("qm3");
    EXPECT_EQ(get("Quilmar0/FFVName").value, "N/A");
    // On qm3 reading gives N/A without an error, but writing is refused with 298 and sends
    // nothing.
    EXPECT_EQ(set("Quilmar0/FFVName", "ABCD").status, 298u);
    EXPECT_TRUE(sent(kVpdSubsystem, kFfv).empty());
    TOKA_exit();

    start("ferrox");
    EXPECT_EQ(get("Quilmar0/FFVName").value, "TRV-FFV01");
    // The name was just read, so the journal is cleared to make sure that only the write is
    // counted.
    sim.clear_journal();
    EXPECT_EQ(set("Quilmar0/FFVName", "ABCD").result, 0u);
    const auto writes = sent(kVpdSubsystem, kFfv);
    ASSERT_EQ(writes.size(), 1u);
    // The request is a 4-byte head and a 32-byte text field, 36 bytes in all. Byte 1 holds the
    // field's width, 32, not the length of ABCD, and the rest of the text stays zero.
    std::vector<uint8_t> expected(36, 0);
    expected[0] = 1;
    expected[1] = 32;
    for (int i = 0; i < 4; ++i) expected[4 + i] = static_cast<uint8_t>('A' + i);
    EXPECT_EQ(writes[0].payload, expected);
    EXPECT_EQ(get("Quilmar0/FFVName").value, "ABCD");

    model().identity.ffv_name = "LONGERNAME";
    // A length of 5 cuts the ten characters to LONGE.
    model().identity.ffv_length = 5;
    EXPECT_EQ(get("Quilmar0/FFVName").value, "LONGE") << "the length byte decides";
    model().identity.ffv_name = std::string(32, 'N');
    // A length of 200 is larger than the field, so the read has to be limited to 32 characters.
    model().identity.ffv_length = 200;
    EXPECT_EQ(get("Quilmar0/FFVName").value, std::string(32, 'N')) << "never more than the field";

    model().identity.ffv_supported = false;
    const Outcome refused = get("Quilmar0/FFVName");
    EXPECT_EQ(refused.result, 1u);
    EXPECT_EQ(refused.status, 149u);
    // Unlike a failed Vondrel attribute read, this refusal replaces the stored name with N/A.
    EXPECT_EQ(stored("Quilmar0/FFVName"), "N/A");
}

TEST_F(IdentityTest, CimTexts) {
    start("qm3");
    EXPECT_EQ(get("Quilmar0/NICCIM/MaxSupportedController").value, "2");
    EXPECT_EQ(get("Quilmar0/NICCIM/ControllerType").value, "Ethernet");
    EXPECT_EQ(get("Quilmar0/NICCIM/ProtocolSupported").value, "IEEE P802.3ae");
    EXPECT_EQ(get("Quilmar0/NICCIM/PortControllerName").value, "Tarvek Trivanta at 0x5:0x0");
    EXPECT_EQ(get("Quilmar0/NICPhysicalHBA0/CIM/ProtocolIfType").value, "Ethernet CSMA/CD");
    EXPECT_EQ(get("Quilmar0/NICPhysicalHBA0/CIM/Capabilities").value, "LoadBalancing,FailOver,WakeOnLAN");
    TOKA_exit();
    // Without NIC functions the controller count is still a number, 0, while the descriptive texts
    // become N/A.
    start("iscsi-only");
    EXPECT_EQ(get("Quilmar0/NICCIM/MaxSupportedController").value, "0");
    EXPECT_EQ(get("Quilmar0/NICCIM/ControllerType").value, "N/A");
    EXPECT_EQ(get("Quilmar0/NICCIM/ProtocolSupported").value, "N/A");
}

TEST_F(IdentityTest, StartUpFlags) {
    // A single loopback mode of 254 is enough to make the flag False; the second start leaves the
    // mode alone and gets True.
    start("ferrox", [](sim::Host &h) { sim::adapter_model(h.adapters[0]).identity.loopback_mode[0] = 254; });
    EXPECT_EQ(stored("Quilmar0/Diagnostics/IsLoopbackSupported"), "False");
    EXPECT_EQ(stored("Quilmar0/PortDiscoveryAndConfiguration0/BaseT10G/IsClearCountersSupported"), "True");
    TOKA_exit();
    start("ferrox", [](sim::Host &h) {
        for (sim::PortModel &p : h.adapters[0].ports.port) p.baset_v1 = false;  // no version-1 statistics
    });
    EXPECT_EQ(stored("Quilmar0/Diagnostics/IsLoopbackSupported"), "True");
    EXPECT_EQ(stored("Quilmar0/PortDiscoveryAndConfiguration0/BaseT10G/IsClearCountersSupported"), "False");
    TOKA_exit();
    // Loaded by hand so that the requests made during start-up can be searched for the statistics
    // probe.
    ASSERT_TRUE(sim.load("qm3"));
    sim.write_host_files();
    init();
    EXPECT_EQ(stored("Quilmar0/PortDiscoveryAndConfiguration0/BaseT10G/IsClearCountersSupported"), "N/A");
    EXPECT_TRUE(sim.commands(18, 0x08).empty()) << "no probe outside Ferrox";
}

// ---- NC-SI -------------------------------------------------------------------------------------------

TEST_F(IdentityTest, NcsiByGeneration) {
    struct Case {
        const char *scenario;
        const char *support, *handshake, *version;
        bool instances;
    };
    // Only qm2 has a handshake value and the two configuration blocks. Vondrel is reported as not
    // supported without being asked.
    const Case cases[] = {
        {"qm2", "Supported", "Success", "1.0.1.0-0", true},
        {"qm3", "Supported", "N/A", "1.0.1", false},
        {"ferrox", "Supported", "N/A", "N/A", false},
        {"vondrel", "Not Supported", "N/A", "N/A", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(sim.load(c.scenario));
        sim.write_host_files();
        sim.clear_journal();
        init();
        if (std::string(c.scenario) == "vondrel") {
            EXPECT_TRUE(sim.commands(kCommon, kNcsiGet).empty());
        }
        EXPECT_EQ(stored("Quilmar0/NCSI/NCSISupport"), c.support);
        EXPECT_EQ(stored("Quilmar0/NCSI/NCSIQMHandShake"), c.handshake);
        EXPECT_EQ(get("Quilmar0/NCSI/NCSIVersion").value, c.version);
        EXPECT_EQ(find_node("Quilmar0/NCSI/NCSIStaticConfiguration0") != nullptr, c.instances);
        EXPECT_EQ(find_node("Quilmar0/NCSI/NCSIDynamicConfiguration0") != nullptr, c.instances);
        TOKA_exit();
    }
}

TEST_F(IdentityTest, NcsiBlocksReadTheirOwnBytes) {
    start("qm2");
    EXPECT_EQ(stored("Quilmar0/NCSI/NCSIStaticConfiguration0/Port0MAC"), "00:00:00:00:00:00")
        << "start-up refreshes neither block";
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIStaticConfiguration0/Port0MAC").value, "10:11:12:13:14:15");
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIStaticConfiguration0/EnableWOLPort0").value, "Yes");
    // The static block holds VLAN 10 and the dynamic one 20, so a read from the wrong block would
    // show.
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIStaticConfiguration0/MgmtVLANId").value, "10");
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIDynamicConfiguration0/Port1MAC").value, "40:41:42:43:44:45");
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId").value, "20");
    // Byte 1 holds the handshake. The get() that follows is there only to refresh the group, so
    // its outcome is not looked at.
    model().identity.ncsi[1] = 2;
    get("Quilmar0/NCSI/NCSISupport");
    EXPECT_EQ(stored("Quilmar0/NCSI/NCSIQMHandShake"), "Success") << "an unknown handshake byte keeps it";
}

TEST_F(IdentityTest, NcsiDynamicWritesChangeOneField) {
    start("qm2");
    // The dynamic block starts at byte 40, so byte 58 is its byte 18. The value 0x02 sets a
    // neighbouring bit that the first case must keep: enabling port 1 gives 0x03, not 0x01.
    model().identity.ncsi[58] = 0x02;
    const std::vector<uint8_t> before(model().identity.ncsi.begin() + 40, model().identity.ncsi.end());
    struct Case {
        const char *property, *value;
        // Offset within the dynamic block, not within the whole NC-SI data.
        size_t at;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"EnableWOLPort1", "Yes", 18, {0x03}},
        {"EnableWOLPort0", "No", 11, {0x00}},
        {"Port0MAC", "0a-0b-0c-0d-0e-0f", 5, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}},
        {"MgmtVLANId", "100", 20, {0x64, 0x00}},
        {"MgmtVLANId", "0x64", 20, {0x64, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.property) + "=" + c.value);
        // Every case starts from the same block, so a change left by the one before cannot appear
        // in its payload.
        std::copy(before.begin(), before.end(), model().identity.ncsi.begin() + 40);
        sim.clear_journal();
        EXPECT_EQ(set(std::string("Quilmar0/NCSI/NCSIDynamicConfiguration0/") + c.property, c.value).result,
                  0u);
        const auto writes = sent(kCommon, kNcsiSet);
        ASSERT_EQ(writes.size(), 1u);
        // A write sends the whole block, so the comparison covers the untouched bytes as well.
        // VLAN 100 becomes 0x64, 0x00 at bytes 20 and 21, whether given in decimal or in hex.
        std::vector<uint8_t> expected = before;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<long>(c.at));
        EXPECT_EQ(writes[0].payload, expected);
    }
    EXPECT_EQ(set("Quilmar0/NCSI/NCSIDynamicConfiguration0/Port1MAC", "0a-0b-0c-0d-0e").status, 8u)
        << "the engine refuses the length";
    // Kept for comparison: a write the firmware refuses must not leave the new value, 7, in the
    // tree.
    const std::string kept = stored("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId");
    sim.fail_commands(kCommon, kNcsiSet, 1, 2);
    const Outcome refused = set("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "7");
    EXPECT_NE(refused.result, 0u);
    EXPECT_EQ(refused.status, 219u);
    EXPECT_EQ(stored("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId"), kept);
    // The write consults the stored support text, so changing it in the tree is enough to have the
    // next write refused with 145.
    set_prop_val(find_node("Quilmar0/NCSI"), "NCSISupport", "Not Supported");
    EXPECT_EQ(set("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "7").status, 145u);
}

TEST_F(IdentityTest, NcsiMacWriteIsValidated) {
    start("qm2");
    sim.clear_journal();
    // The length is right but zz is not hex. That gives 17, where the address with only five bytes
    // gave 8, and nothing is sent.
    const Outcome bad = set("Quilmar0/NCSI/NCSIDynamicConfiguration0/Port0MAC", "0a-0b-0c-0d-0e-zz");
    EXPECT_EQ(bad.result, 1u);
    EXPECT_EQ(bad.status, 17u);
    EXPECT_TRUE(sent(kCommon, kNcsiSet).empty());
}

// ---- on a virtual function ---------------------------------------------------------------------

TEST_F(IdentityTest, VirtualFunctionRefusesAdapterWideData) {
    // Every function is marked before start-up, because start-up itself must skip the OEM read and
    // store N/A for the serials.
    start("qm3", [](sim::Host &h) {
        for (sim::Function &f : h.adapters[0].functions) f.virtual_function = true;
    });
    ASSERT_NE(vm_flag, 0);
    EXPECT_EQ(stored("Quilmar0/OEM/OEMSerialNumber"), "N/A");
    EXPECT_EQ(stored("Quilmar0/OEM/TarvekSerialNumber"), "N/A");
    EXPECT_TRUE(sim.commands(kCommon, 0x4C).empty());
    const Outcome fru = get("Quilmar0/FRUVPD/FRUVPDData0");
    EXPECT_EQ(fru.result, 1u);
    EXPECT_EQ(fru.status, 256u);
    EXPECT_EQ(get("Quilmar0/NCSI/NCSIVersion").status, 256u);
    EXPECT_EQ(set("Quilmar0/FFVName", "ABCD").status, 256u);
    EXPECT_TRUE(sent(kVpdSubsystem, kFfv).empty());
    EXPECT_TRUE(sent(kVpdSubsystem, kFru).empty());
}

TEST_F(IdentityTest, VirtualFunctionRefusesNcsiWrites) {
    start("qm2");
    // The flag is raised after an ordinary start and the write is still refused, so it is checked
    // on each call and not only at start-up.
    vm_flag = 1;
    EXPECT_EQ(set("Quilmar0/NCSI/NCSIDynamicConfiguration0/MgmtVLANId", "7").status, 256u);
    EXPECT_TRUE(sent(kCommon, kNcsiSet).empty());
}

}  // namespace
}  // namespace toka::test
