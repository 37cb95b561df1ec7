// The login options of the three file-backed owners: the logical HBA (its record in intr_logopts.txt),
// each SendTargets portal (savestp.txt) and each target (its per-target records in savetgt.txt). The
// tree holds only a cache of them: a reader loads the owner's record into the cached values of all
// twelve texts, a writer rewrites fields of the record and leaves the cache to its caller.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/toka.h"

namespace toka::iscsi {

// One login text and the value it is to get.
struct TextValue {
    const char *name;
    std::string value;
};

// Writes every pair into the owner's record in one rewrite of its file: 0, or 1 (nothing written) when a
// value holds a comma or a line break (last status InvalidValue), the owner's identity cannot be
// read or the file cannot be rewritten. A name that is none of the twelve texts changes nothing. A
// target's every per-target record changes and becomes persistent ("True" in its last field).
uint32_t write_initiator_texts(toka_node *lhba, std::span<const TextValue> pairs);
uint32_t write_portal_texts(toka_node *portal, std::span<const TextValue> pairs);
uint32_t write_target_texts(toka_node *target, std::span<const TextValue> pairs);

// One load of an owner's record for several reads in a row. While it lives, the first read of one of the
// owner's login texts through its handler loads the record into the cache as every read does, and the
// reads after it are served from that cache, until this process changes the owner's file. For an
// operation that reads several texts of one owner one after the other and stores none of them meanwhile:
// the answers are those of a load per read, for the cost of one.
class LoadOnce {
  public:
    explicit LoadOnce(toka_node *options);  // the owner's login-options group (or NULL: no effect)
    ~LoadOnce();
    LoadOnce(const LoadOnce &) = delete;
    LoadOnce &operator=(const LoadOnce &) = delete;

    // The scope, innermost first, that covers the owner; NULL when none does.
    static LoadOnce *covering(toka_node *owner);

    toka_node *const owner;
    bool loaded = false;
    uint32_t result = 0;
    uint64_t changes = 0;  // files::changes of the owner's file at the load

  private:
    LoadOnce *outer_;
};

}  // namespace toka::iscsi

extern "C" {

// Readers: load the owner's record into the cache; 0 (also when the record is not found) or 1.
uint32_t TOKA_get_initiator_loginoptions(toka_node *lhba, toka_node *options, toka_node *authentication);
uint32_t TOKA_get_stploginoptions(toka_node *portal, toka_node *options, toka_node *authentication);
uint32_t TOKA_get_target_loginoptions(toka_node *target, toka_node *options, toka_node *authentication);

// Writers of one text, as the pair writers above.
uint32_t TOKA_set_initiator_loginoptions(toka_node *lhba, toka_node *options, toka_node *authentication,
                                         const char *name, const char *value);
uint32_t TOKA_set_stploginoptions(toka_node *portal, toka_node *options, toka_node *authentication,
                                  const char *name, const char *value);
uint32_t TOKA_set_target_loginoptions(toka_node *target, toka_node *options, toka_node *authentication,
                                      const char *name, const char *value);

// Start-up loaders for a new logical HBA with its record key ("Quilmar%d", "iSCSIPhysicalHBA%d",
// "LogicalHBA0"). The initiator's options come from its record, or a default record is appended; the
// SendTargets portals of the key are created from savestp.txt. 0 or 1.
uint32_t TOKA_set_ini_loginopts_prop(toka_node *lhba, char key[3][TOKA_VALUE_LEN]);
uint32_t TOKA_set_stp_loginopts_prop(char key[3][TOKA_VALUE_LEN], toka_node *lhba);

// Re-creates the target's dead sessions with its changed login options: 0 or 1.
uint32_t TOKA_update_session_authentication(toka_node *target);

}  // extern "C"
