// The 10GBASE-T PHY of a port: its diagnostic status, signal quality and statistics as the firmware
// reports them, the results of the last self test and cable test, and the actions that run them.
#include "port/handlers.h"
#include "schema/port_subgroups.h"

using toka::schema::action_object_of;
using toka::schema::parameter;

// ---- action objects -----------------------------------------------------------------------------

constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_SelfTest_action =
    action_object_of(
        do_SelfTest,
        {parameter("TestType", true, VT_LIST, "Noise,NonLinear,CrossTalk", 0, 10, "Self test to run."),
         parameter("SourceCable", true, VT_LIST, "PairA,PairB,PairC,PairD", 0, 6,
                   "Cable pair that sources the test (PairA 0, PairB 1, PairC 2, PairD 3)."),
         parameter("TargetCable", false, VT_LIST, "PairA,PairB,PairC,PairD", 0, 6,
                   "Target pair of the CrossTalk test (same codes); the other tests ignore it.")});

// The cable test takes no parameters. What it needs beyond the port is the propagation velocity,
// which the user sets beforehand in the NVPValue row of the table below.
constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_RunTDR_action =
    action_object_of(do_RunTDR);

// The action row for this object is in the table unconditionally. Whether the port can carry it
// out is told separately by IsClearCountersSupported, which starts as False.
constexpr action_object ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_ClearCounters_action =
    action_object_of(do_ClearCounters);

namespace toka::schema {

namespace {

// A PHY register or statistic as the firmware reports it, shown as text.
constexpr Child phy_value(const char *name, int32_t max, const char *description) {
    // The rows built here share one handler and the default "0", so nothing but the name, the
    // limit and the description sets one apart from another. The value is text even where it is a
    // number, which leaves room for hexadecimal words as well as plain counts.
    return prop(name, ACCESS_RO, VT_STRING, "0", "", 0, max, handle_10GbaseT_properties, description);
}

// Gives the same kind of row as statistic, with the same limit of 32. Since each has its own 32,
// changing one leaves the other kind of row alone.
constexpr Child snr(const char *name, const char *description) {
    return phy_value(name, 32, description);
}

// Used for the words of the statistics register and for two of the event counters. PHYFrameCounter
// calls phy_value directly instead, because its limit is 64.
constexpr Child statistic(const char *name, const char *description) {
    return phy_value(name, 32, description);
}

// The cable test's findings, stored by RunTDR.
constexpr Child pair_result(const char *name, const char *description) {
    // These rows use the internal handler and not the one that phy_value names, because the
    // finding is a stored result of the last test and not a live reading of the PHY.
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, 3, handle_internal_property, description);
}

// This length comes from the cable test. It is separate from the link length in bits 31:24 of
// 10GBaseTDiagStatus, which the PHY computes at power-up, so the two need not agree.
constexpr Child pair_length(const char *name, const char *description) {
    return prop(name, ACCESS_RO, VT_INTEGER, "0", "", 0, 100, handle_internal_property, description);
}

// A macro is used because adjacent string literals are joined at compile time, which a constant or
// a parameter could not do. The text opens with a colon, so the literal before it must end without
// punctuation. In the codes 6 to 9, subtracting 6 gives the pair in the numbering of SourceCable:
// 8 is 2, pair C.
#define TOKA_PAIR_RESULT_CODES                                                                         \
    ": 0 pair OK with length estimate, 1 pair OK without estimate, 2 open, 3 short, 4 high impedance " \
    "mismatch, 5 low impedance mismatch, 6 to 9 connected to pair A, B, C or D."
// To decode a reading, subtract 0x8000 from it: 0x8001 is 1, 0x8000 is 0 and 0x7FFF is -1. Counted
// from one, bit 16 is the bit set in 0x8000, so it is set for zero and above and clear for
// negative values. The text continues the sentence of the literal before it.
#define TOKA_SNR_FORMAT " in offset two's complement: bit 16 is the inverted sign and 0x8000 means 0."

}  // namespace

// The handler of a row shows where its value comes from: handle_10GbaseT_properties for PHY
// readings, handle_internal_property for results that an action left behind. NVPValue is the one
// writable row. After it changes from 72 to 70, NVPUsed still tells the velocity behind the stored
// lengths until RunTDR runs again. As an example of the status word, 0x32000024 has 0x32 in bits
// 31:24, a link of 50 metres, and bits 5 and 2 set, so auto-negotiation has completed and the link
// is up.
constexpr Child port_base_t10g[] = {
    phy_value(
        "10GBaseTDiagStatus", 32,
        "Diagnostic status word of the 10GBASE-T PHY: bits 31:24 estimated link length in metres computed at power-up (30.1 bits 15:9); 21 link speed 100BASE-TX (30.29 bit 1); 20 link speed 1000BASE-TX (30.29 bit 0); 19 link speed 1000BASE-T or 100BASE-TX rather than 10GBASE-T (30.1 bit 4); 18 10GBASE-T advertised (7.32 bit 12); 17 1000BASE-T advertised (7.23 bit 14); 16 100BASE-T advertised (7.16 bit 8); 11:9 master/slave configuration (7.32 bits 15:13); 6 PHY XAUI interface link up (4.1 bit 2); 5 auto-negotiation completed (7.1 bit 5); 4 remote fault detected (7.1 bit 4); 3 PHY able to auto-negotiate (7.1 bit 3); 2 link up (7.1 bit 2); 0 link partner able to auto-negotiate (7.1 bit 0)."),
    phy_value("Temperature", 120, "PHY temperature in degrees Celsius (PHY register 30.44 bits 15:0)."),
    prop("PHYLinkDownReason", ACCESS_RO, VT_INTEGER, "0", "", 0, 5, handle_over_temperature,
         "Why the PHY link is down: 0 none, 1 DCC, 2 FIP, 3 vNIC, 4 pause flood, 5 PHY thermal."),
    snr("PairASNR", "Signal-to-noise ratio of pair A (PHY register 1.133)" TOKA_SNR_FORMAT),
    snr("PairBSNR", "Signal-to-noise ratio of pair B (PHY register 1.134)" TOKA_SNR_FORMAT),
    snr("PairCSNR", "Signal-to-noise ratio of pair C (PHY register 1.135)" TOKA_SNR_FORMAT),
    snr("PairDSNR", "Signal-to-noise ratio of pair D (PHY register 1.136)" TOKA_SNR_FORMAT),
    statistic("TimeSinceLinkHigh", "Time since link, high word (statistics register 30.16390, item 9)."),
    statistic("TimeSinceLinkLow", "Time since link, low word (statistics register 30.16390, item 8)."),
    statistic("AverageMSEPairA",
              "Average mean-square error of pair A (statistics register 30.16390, item 7)."),
    statistic("AverageMSEPairB",
              "Average mean-square error of pair B (statistics register 30.16390, item 6)."),
    statistic("AverageMSEPairC",
              "Average mean-square error of pair C (statistics register 30.16390, item 5)."),
    statistic("AverageMSEPairD",
              "Average mean-square error of pair D (statistics register 30.16390, item 4)."),
    statistic("LDPCFrameHigh", "LDPC frame counter, high word (statistics register 30.16390, item 3)."),
    statistic("LDPCFrameLow", "LDPC frame counter, low word (statistics register 30.16390, item 2)."),
    statistic("PHYCRC8High", "PHY CRC-8 counter, high word (statistics register 30.16390, item 1)."),
    statistic("PHYCRC8Low", "PHY CRC-8 counter, low word (statistics register 30.16390, item 0)."),
    statistic("MDIPLLEventCounter",
              "PHY event counter 0x80000000 (event registers 30.16399 to 30.16403, item 4)."),
    statistic("10GEMIEventCounter",
              "PHY event counter 0x80000007 (event registers 30.16399 to 30.16403, item 2)."),
    phy_value("PHYFrameCounter", 64,
              "PHY event counter 0x80000200 (event registers 30.16399 to 30.16403, item 1)."),
    prop(
        "SelfTestResult", ACCESS_RO, VT_INTEGER, "", "", 0, 4, handle_internal_property,
        "Result code of the last SelfTest as the firmware reports it: 0 successful, 1 test initialisation failed."),
    pair_result("PairAResult", "Cable-test result of pair A" TOKA_PAIR_RESULT_CODES),
    pair_result("PairBResult", "Cable-test result of pair B" TOKA_PAIR_RESULT_CODES),
    pair_result("PairCResult", "Cable-test result of pair C" TOKA_PAIR_RESULT_CODES),
    pair_result("PairDResult", "Cable-test result of pair D" TOKA_PAIR_RESULT_CODES),
    pair_length("PairALengthEstimation", "Estimated length of pair A, or the distance to its fault."),
    pair_length("PairBLengthEstimation", "Estimated length of pair B, or the distance to its fault."),
    pair_length("PairCLengthEstimation", "Estimated length of pair C, or the distance to its fault."),
    pair_length("PairDLengthEstimation", "Estimated length of pair D, or the distance to its fault."),
    prop("NVPValue", ACCESS_RW, VT_STRING, "72", "", 0, 100, handle_10baseT_nvpvalue,
         "Nominal velocity of propagation the cable test uses, in percent."),
    prop("NVPUsed", ACCESS_RO, VT_INTEGER, "72", "", 0, 100, handle_internal_property,
         "Nominal velocity of propagation the last RunTDR used, in percent."),
    true_false("IsClearCountersSupported", ACCESS_RO, "False", handle_internal_property,
               "Whether the ClearCounters action is supported on this port."),
    action(
        "SelfTest", ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_SelfTest_action,
        "Runs a PHY self test (result in MDIO register 30.41) and stores its result code in SelfTestResult."),
    action(
        "RunTDR", ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_RunTDR_action,
        "Runs the cable test (time-domain reflectometry) and stores the pair results, the length estimates and the NVP used."),
    action("ClearCounters", ROOT_Quilmar_PortDiscoveryAndConfiguration_BaseT10G_ClearCounters_action,
           "Resets the PHY counters to 0."),
};
// The check runs at compile time, which works because the rows come from constexpr functions and
// literals. A row builder that is not constexpr would break the table itself before this line is
// reached.
static_assert(rows_complete(port_base_t10g));

#undef TOKA_PAIR_RESULT_CODES
#undef TOKA_SNR_FORMAT

}  // namespace toka::schema
