// The iSCSI subsystem's last start-up step: every iSCSI physical function gets its logical HBA with its
// persisted settings, and each adapter its configuration signature.
#pragma once

#include <cstdint>

extern "C" {
uint32_t TOKA_set_lhba_prop(void);
}
