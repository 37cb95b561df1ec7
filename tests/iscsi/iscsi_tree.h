// A small iSCSI tree built from the templates, outside any start-up, for the suites of the login
// options and the persisted files: Quilmar0 with iSCSIPhysicalHBA0 and iSCSIPhysicalHBA1, each with
// LogicalHBA0; seeded files under the host root; client reads and writes by path below the function.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "support/fixture.h"
#include "support/tree_helpers.h"

namespace toka::test {

class IscsiTreeTest : public LibraryTest {
  protected:
    void SetUp() override;

    // The node at a path below Quilmar0/iSCSIPhysicalHBA<function>.
    static toka_node *at(const std::string &path, int function = 0);
    // A target below LogicalHBA0 with its name and portals ("address:port" each).
    static toka_node *add_target(const std::string &name, const std::vector<std::string> &portals,
                                 int function = 0);
    // A SendTargets portal below LogicalHBA0/Discovery.
    static toka_node *add_portal(const std::string &ip, const std::string &port, int function = 0);

    // A client's write and read of the property at a path below the function.
    static uint32_t client_set(const std::string &path, const std::string &value, int function = 0);
    static Read client_get(const std::string &path, int function = 0);
};

// Files by host path, under the current host root.
void write_file(const std::string &path, const std::string &text);
std::string read_file(const std::string &path);
bool exists(const std::string &path);
// The file's mode bits, or -1 when it is missing.
int mode_of(const std::string &path);
// The records (lines) of a file, split into fields.
std::vector<std::vector<std::string>> records(const std::string &path);
// Writes the file's records back after `edit` has seen each one.
void edit_records(const std::string &path, const std::function<void(std::vector<std::string> &)> &edit);

// A savetgt.txt record of 22 fields: key, name, address, port, ISID, initiator name, the twelve login
// texts in file order with the type, and the persistence.
std::string target_record(const std::string &key, const std::string &name, const std::string &ip,
                          const std::string &port, const std::string &isid = "",
                          const std::string &persistence = "True", const std::string &options = "");
// A savestp.txt record of 18 fields.
std::string portal_record(const std::string &key, const std::string &ip, const std::string &port,
                          const std::string &options = "");
// An intr_logopts.txt record of 15 fields.
std::string initiator_record(const std::string &key, const std::string &options = "");

inline constexpr char kTargets[] = "/scratch/Tarvek/savetgt.txt";
inline constexpr char kPortals[] = "/scratch/Tarvek/savestp.txt";
inline constexpr char kLoginOptions[] = "/scratch/Tarvek/intr_logopts.txt";
inline constexpr char kKey0[] = "Quilmar0,iSCSIPhysicalHBA0,LogicalHBA0";
inline constexpr char kKey1[] = "Quilmar0,iSCSIPhysicalHBA1,LogicalHBA0";
// The twelve texts of a default record.
inline constexpr char kDefaultOptions[] = "Yes,Yes,None,None,None,,,,,Prohibited,Prohibited,Prohibited";

}  // namespace toka::test
