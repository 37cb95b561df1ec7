// Hierarchy save and restore: the configurable state of the tree written to a client's stream as text
// records, and replayed later, usually into a freshly started library.
//
// One record per line, fields separated by '|':
//   GROUP|<group path>|<creator path>|<action path>[|<parameter>...]   a group created by an action
//   PROPERTY|<property path>|<value>                                    a property value
//   SYMLINK|<link name>|<parent path>|<target path>                     a link created by an action
// A path is "ROOT" followed by "/<display name>" for each node below ROOT down to the node itself. Inside
// a field '%', '|', CR and LF are written as %25, %7C, %0D and %0A, so no value can split or forge a
// record. Secret properties are never written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/node.h"
#include "toka/engine.h"
