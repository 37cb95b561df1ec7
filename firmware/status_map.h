// The firmware status mapping: a failing command's status byte, additional status, opcode and subsystem
// become one library status code, and for the failures a user can act on, a last-status message.
#pragma once

#include <cstdint>

// Firmware subsystems of the request header.
constexpr uint8_t FW_SUB_COMMON = 1;
constexpr uint8_t FW_SUB_ISCSI_NET = 2;
constexpr uint8_t FW_SUB_ISCSI_INI = 6;
constexpr uint8_t FW_SUB_DIAG = 11;
constexpr uint8_t FW_SUB_LLDP = 15;
constexpr uint8_t FW_SUB_DCBX = 16;
constexpr uint8_t FW_SUB_PHY = 18;
constexpr uint8_t FW_SUB_VPD = 19;
constexpr uint8_t FW_SUB_OEM = 21;

// Never fails and never logs; sets the last status where the mapping carries a message. The subsystem
// keeps a row that counts a failure as done to the commands it was made for.
extern "C" uint32_t TokaStatusFromIOCTLResponse(uint32_t status, uint32_t additional_status, uint8_t opcode,
                                                uint8_t subsystem);
