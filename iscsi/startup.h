// What start-up runs of this subsystem outside the tree: its steps and fills, in the order the table in
// startup/ runs them.
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/toka.h"

// ---- outside the tree: called at start-up and on a client re-sync -------------------------------

// ---- outside the tree: the last step of start-up ------------------------------------------------------
// Every iSCSI physical function gets its logical HBA with its persisted settings, and each adapter its
// configuration signature.
extern "C" {
uint32_t TOKA_set_lhba_prop(void);
}

// ---- the call bracket ---------------------------------------------------------------------------------
// One outermost library call is one operation: from its begin to its end each persisted iSCSI file is
// read at most once (iscsi/file_view.h).
namespace toka::iscsi {
void begin_operation();
void end_operation();
}  // namespace toka::iscsi
