// The trace configuration through the tag API: the module tree start-up builds from the firmware's
// block, the mode values read and written, and the actions that change many modes at once.
#include <gtest/gtest.h>

#include "maintenance/maintenance_fixture.h"
#include "maintenance/startup.h"

namespace toka::test {
namespace {

constexpr uint8_t kCommon = 1, kWriteTrace = 0x7E;
const std::string kExt = "Quilmar0/ExtFATData";

std::string mode_path(int module, int mode, const std::string &property) {
    return kExt + "/ExtFATModule" + std::to_string(module) + "/ExtFATMode" + std::to_string(mode) + "/" +
           property;
}

class Traces : public MaintenanceTest {
  protected:
    explicit Traces(sim::TraceConfig config = sim::standard_trace_config(), std::string scenario = "qm3")
        : MaintenanceTest(std::move(scenario)), config_(std::move(config)) {}
    // Both blocks are in place before start-up builds the tree from them. They begin equal, so a
    // later difference comes from a test or from the library.
    void prepare(sim::Host &h) override {
        h.adapters[0].maintenance.trace_default = sim::trace_block(config_);
        h.adapters[0].maintenance.trace_current = h.adapters[0].maintenance.trace_default;
    }
    std::string stored(const std::string &path) { return stored_value(path).value_or("<none>"); }
    // The level of a mode record of the standard layout (two modes per module) in the current block.
    uint32_t level(int module, int mode) {
        // The block starts with 20 bytes, then each module takes a 40-byte header and two mode
        // records of 16 bytes, 72 in all, and the level is 4 bytes into its record. For module 2,
        // mode 1 that is 20 + 144 + 40 + 16 + 4 = 224. The sum does not hold for modules with
        // another number of modes.
        return le32(model().trace_current, 20 + 72 * module + 40 + 16 * mode + 4);
    }
    // Splits the path at its last slash: the part before it names the group and the whole path the
    // property. The value goes through a 256-byte buffer, so longer text would be cut.
    uint32_t write_prop(const std::string &path, const std::string &value) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", value.c_str());
        const size_t slash = path.rfind('/');
        return TOKA_set_property_val(tag_at(path.substr(0, slash)), static_cast<int32_t>(tag_at(path)),
                                     buffer, sizeof buffer);
    }
    sim::TraceConfig config_;
};

using StandardTraces = Traces;

// Values are looked up as start-up stored them, without a fresh read from the adapter. The masks
// are kept as lower-case hexadecimal without leading zeros.
TEST_F(StandardTraces, StartUpBuildsTheModulesOfTheDefaultBlock) {
    EXPECT_EQ(stored(kExt + "/MaxLogEntries"), "128");
    EXPECT_EQ(stored(kExt + "/LogEntrySize"), "64");
    EXPECT_EQ(stored(kExt + "/LoggingType"), "asynchronous");
    EXPECT_EQ(stored(kExt + "/MaxLoggingFunctions"), "8");
    EXPECT_EQ(stored(kExt + "/MaxLoggingPorts"), "2");
    EXPECT_EQ(stored(kExt + "/SupportedModes"), "UART,RAM");
    EXPECT_EQ(stored(kExt + "/NumberOfModules"), "3");
    EXPECT_EQ(stored(kExt + "/ExtFATModule1/ModuleString"), "FIP");
    EXPECT_EQ(stored(kExt + "/ExtFATModule2/ModuleId"), "7");
    EXPECT_EQ(stored(mode_path(1, 0, "Mode")), "UART");
    EXPECT_EQ(stored(mode_path(1, 1, "Mode")), "RAM");
    EXPECT_EQ(stored(mode_path(1, 0, "TraceLevel")), "5");
    EXPECT_EQ(stored(mode_path(1, 1, "PortMask")), "0x2");
    EXPECT_EQ(stored(mode_path(1, 1, "PCIFunctionMask")), "0xf0");
}

TEST_F(StandardTraces, MaskAndLevelWritesPatchTheirFieldOfTheCurrentBlock) {
    // The limits follow the block's own figures: 2 ports allow masks up to 0x3, so 0x4 is refused,
    // and 8 functions allow up to 0xff, so 0x100 is refused. The two long PCIFunctionMask rows are
    // not held to that limit: the one with 16 digits goes out as all ones, the one with 15 as
    // given.
    struct Row {
        const char *property, *value;
        uint32_t result;
        const char *message;
        size_t field;  // offset in the mode record
        uint64_t written;
        size_t width;
    } rows[] = {
        {"PortMask", "0x3", 0, nullptr, 2, 0x3, 2},
        {"PortMask", "0x", 1, nullptr, 0, 0, 0},  // two characters: the property's bounds refuse it first
        {"PortMask", "0x4", 6, "Invalid value. Please check MaxLoggingPorts property for valid PortMask.", 0,
         0, 0},
        {"PortMask", "1x3", 6, "Invalid value. Value should be in hex-decimal format.", 0, 0, 0},
        {"PortMask", "0xG", 6, "Invalid value. The valid values are 0-9, a-f and A-F.", 0, 0, 0},
        {"PCIFunctionMask", "0xFF", 0, nullptr, 8, 0xFF, 8},
        {"PCIFunctionMask", "0x100", 6,
         "Invalid value. Please check MaxLoggingFunctions property for valid PCIFunctionMask.", 0, 0, 0},
        {"PCIFunctionMask", "0x0000000000000001", 0, nullptr, 8, ~0ull, 8},
        {"PCIFunctionMask", "0x100000000000000", 0, nullptr, 8, 0x100000000000000ull, 8},
        {"TraceLevel", "5", 0, nullptr, 4, 5, 4},
    };
    for (const Row &row : rows) {
        sim.clear_journal();
        const uint32_t result = write_prop(mode_path(0, 1, row.property), row.value);
        EXPECT_EQ(result, row.result) << row.property << " " << row.value;
        const auto writes = sim.commands(kCommon, kWriteTrace);
        if (row.result != 0) {
            if (row.message != nullptr) {
                EXPECT_EQ(last_status().text, row.message) << row.value;
            }
            EXPECT_TRUE(writes.empty()) << row.value;
            continue;
        }
        ASSERT_EQ(writes.size(), 1u) << row.value;
        // 20 bytes of block header, 40 of module header and 16 for mode 0 put the record of mode 1
        // at byte 76, so its PortMask is at 78. The field is then put together from its lowest
        // byte up, over as many bytes as the row says.
        const size_t at = 20 + 40 + 16 + row.field;  // module 0, mode 1
        uint64_t got = 0;
        for (size_t i = 0; i < row.width; ++i) got |= uint64_t{writes[0].payload[at + i]} << (8 * i);
        EXPECT_EQ(got, row.written) << row.property << " " << row.value;
    }
}

TEST_F(StandardTraces, ReadsRefreshFromTheCurrentBlock) {
    sim::TraceConfig changed = sim::standard_trace_config();
    // The block is changed behind the library's back, where the level was 32 at start-up. Getting
    // 64 shows that a property read goes to the adapter and does not return the stored value.
    changed.modules[0].modes[0].level = 64;
    model().trace_current = sim::trace_block(changed);
    EXPECT_EQ(property_value(mode_path(0, 0, "TraceLevel")).value_or("?"), "64");
}

TEST_F(StandardTraces, EnableAndDisableChangeTheModesTheirParametersName) {
    const Bytes before = model().trace_current;
    // For the disable action the parameters name UART and RAM, for the enable action the level
    // comes first. With neither mode named, both change. A single "No" still sends the block,
    // though nothing in it changes, and only "No" for both sends nothing. A disabled mode has
    // level 255.
    struct Row {
        const char *action;
        std::vector<std::string> params;
        bool command;
        uint32_t uart, ram;  // the levels of module 0's modes afterwards (0 = as before)
    } rows[] = {
        {"DisableLoggingOnAllModules", {}, true, 255, 255},
        {"DisableLoggingOnAllModules", {"Yes", "Yes"}, true, 255, 255},
        {"DisableLoggingOnAllModules", {"Yes", "No"}, true, 255, 0},
        {"DisableLoggingOnAllModules", {kNotGiven, "Yes"}, true, 0, 255},
        {"DisableLoggingOnAllModules", {"No", "No"}, false, 0, 0},
        {"DisableLoggingOnAllModules", {"No"}, true, 0, 0},
        {"DisableLoggingOnAllModules", {kNotGiven, "No"}, true, 0, 0},
        {"EnableLoggingOnAllModules", {"5", kNotGiven, "Yes"}, true, 0, 5},
        {"EnableLoggingOnAllModules", {"16", "Yes"}, true, 16, 0},
        {"EnableLoggingOnAllModules", {"16"}, true, 16, 16},
    };
    for (const Row &row : rows) {
        // Each row starts from the same block, so the levels left by the row before cannot make it
        // pass.
        model().trace_current = before;
        sim.clear_journal();
        const ActionRun r = run(kExt, row.action, row.params);
        EXPECT_EQ(r.result, 0u) << row.action << " " << r.status.text;
        EXPECT_EQ(sim.commands().empty(), !row.command) << row.action << " " << row.params.size();
        // The numbers 32, 48 and 128 are the levels the standard configuration gives these modes,
        // so they are expected wherever a row leaves a mode alone.
        EXPECT_EQ(level(0, 0), row.uart ? row.uart : 32u) << row.action << " " << row.params.size();
        EXPECT_EQ(level(0, 1), row.ram ? row.ram : 48u) << row.action << " " << row.params.size();
        EXPECT_EQ(level(2, 1), row.ram ? row.ram : 128u) << "every module";
        if (row.command && !row.uart && !row.ram) {
            EXPECT_EQ(model().trace_current, before) << "written unchanged";
        }
    }
    sim.fail_commands(kCommon, kWriteTrace, 1, 9);
    EXPECT_EQ(run(kExt, "DisableLoggingOnAllModules", {}).status.code, 212u);
    sim.fail_commands(kCommon, kWriteTrace, 1, 9);
    EXPECT_EQ(run(kExt, "EnableLoggingOnAllModules", {"1"}).status.code, 211u);
}

TEST_F(StandardTraces, DefaultConfigurationIsWrittenAndShown) {
    // Everything is moved away from the default first, so that the action has something to
    // restore. Afterwards the stored value is checked without a fresh read, which shows that the
    // action itself updated the tree.
    ASSERT_EQ(run(kExt, "DisableLoggingOnAllModules", {}).result, 0u);
    EXPECT_EQ(property_value(mode_path(1, 0, "TraceLevel")).value_or("?"), "255");
    const ActionRun r = run(kExt, "SetDefaultLoggingConfiguration", {});
    EXPECT_EQ(r.result, 0u) << r.status.text;
    EXPECT_EQ(model().trace_current, model().trace_default);
    EXPECT_EQ(stored(mode_path(1, 0, "TraceLevel")), "5");
    EXPECT_EQ(stored(mode_path(0, 1, "PCIFunctionMask")), "0xff");
}

// Modules with none, one, two, five and again two modes, in that order, so a walk that assumes a
// fixed module size goes wrong early. The first number of a mode selects UART (0) or RAM (1), and
// the third is its level.
sim::TraceConfig odd_modules() {
    sim::TraceConfig c;
    c.modules = {
        {"none", 1, {}, std::nullopt},
        {"one", 2, {{1, 0x1, 4, 0x1}}, std::nullopt},
        {"two", 3, {{0, 0x3, 8, 0x3}, {1, 0x3, 16, 0x3}}, std::nullopt},
        {"five", 4, {{0}, {1}, {0}, {1}, {0}}, std::nullopt},
        {"after", 5, {{0}, {1}}, std::nullopt},
    };
    return c;
}

class OddTraces : public Traces {
  protected:
    OddTraces() : Traces(odd_modules()) {}
};

// Instances are numbered by position and not by kind, so the only mode of module 1 is ExtFATMode0
// although it is RAM. The module with five modes keeps its own instance but gets no modes, and
// building stops there.
TEST_F(OddTraces, OnlyTheModesPresentAndNothingAfterAModuleOfFiveModes) {
    EXPECT_EQ(stored(kExt + "/ExtFATModule0/ModuleString"), "none");
    EXPECT_EQ(stored(mode_path(0, 0, "Mode")), "<none>");
    EXPECT_EQ(stored(mode_path(1, 0, "Mode")), "RAM");
    EXPECT_EQ(stored(mode_path(1, 0, "TraceLevel")), "4");
    EXPECT_EQ(stored(mode_path(1, 1, "Mode")), "<none>");
    EXPECT_EQ(stored(mode_path(2, 1, "TraceLevel")), "16");
    EXPECT_EQ(stored(kExt + "/ExtFATModule3/ModuleString"), "five");
    EXPECT_EQ(stored(mode_path(3, 0, "Mode")), "<none>");
    EXPECT_EQ(stored(kExt + "/ExtFATModule4/ModuleString"), "<none>");
    // The walks agree: a module without modes takes the room of one.
    EXPECT_EQ(property_value(mode_path(2, 1, "TraceLevel")).value_or("?"), "16");
}

sim::TraceConfig overrunning() {
    sim::TraceConfig c = sim::standard_trace_config();
    // At 16 bytes for each mode record this count comes to 2^32 bytes, which is 0 in 32-bit
    // arithmetic. A size check done in 32 bits would let the module through.
    c.modules[1].mode_count = 0x10000000;
    return c;
}

class OverrunTraces : public Traces {
  protected:
    OverrunTraces() : Traces(overrunning()) {}
};

TEST_F(OverrunTraces, AModulePassingTheBlockEndEndsTheConstruction) {
    // Module 0 was built before the bad one was met and stays in the tree. Building the modules
    // again on the same block returns 1.
    EXPECT_EQ(stored(kExt + "/ExtFATModule0/ModuleString"), "iSNS");
    EXPECT_EQ(stored(kExt + "/ExtFATModule1/ModuleString"), "<none>");
    EXPECT_EQ(TOKA_extfat_modules(node_at("Quilmar0")), 1u);
}

class VondrelTraces : public Traces {
  protected:
    VondrelTraces() : Traces(sim::standard_trace_config(), "vondrel") {}
};

// The fixture gives this adapter a valid trace block too, so the missing modules come from the
// kind of controller and not from missing data.
TEST_F(VondrelTraces, NotSupported) {
    EXPECT_EQ(stored(kExt + "/ExtFATModule0/ModuleString"), "<none>");
    EXPECT_EQ(TOKA_extfat_modules(node_at("Quilmar0")), 259u);
}

// The default is written all the same; the tree cannot show it, and the failure says so.
TEST_F(VondrelTraces, TheDefaultIsWrittenButATreeWithoutModulesCannotShowIt) {
    // The current block is zeroed at its full size, since it would otherwise equal the default
    // from the start and the last comparison would prove nothing about the write.
    model().trace_current.assign(model().trace_current.size(), 0);
    const ActionRun r = run(kExt, "SetDefaultLoggingConfiguration", {});
    EXPECT_EQ(r.result, 1u);
    EXPECT_EQ(r.status.code, 1u);
    EXPECT_EQ(r.status.text,
              "Failed to show the default logging configuration: it was written to the adapter, but the tree "
              "holds no ExtFATModule with ExtFATMode instances for it.");
    EXPECT_EQ(sim.commands(kCommon, kWriteTrace).size(), 1u);
    EXPECT_EQ(model().trace_current, model().trace_default);
}

}  // namespace
}  // namespace toka::test
