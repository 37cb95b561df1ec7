// Operations on the saved records of targets and SendTargets portals: the whole-file reader, the field
// reader, the duplicate check, the per-target and per-session records, the target type, the removals,
// the portal lookups and the sync of the tree's targets with their records.
//
// Case rules: the duplicate check, the target type's key and the target sync compare fields exactly;
// the field reader, the removals, the type's target name and the portal lookups without regard to case.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/node.h"
#include "toka/iscsi.h"
#include "toka/toka.h"
