// What a firmware command hands back to its caller besides 0: the results of the status mapping
// (firmware/status_map.cpp) and of the command layer. Handlers that answer a failure in their own words
// compare a command's result with these names. A result that is also a catalogued status's code is that
// entry's code, so the two cannot drift apart; the mapping sets the entry's message only where its table
// says so.
#pragma once

#include <cstdint>

#include "engine/status.h"

namespace toka::fw::result {

// The command did what was asked, or the firmware's failure counts as done.
inline constexpr uint32_t kDone = 0;
// Any failure named no further: the channel could not send, or the firmware status names nothing more.
inline constexpr uint32_t kFailed = 1;
// A failure whose additional status the mapping does not know.
inline constexpr uint32_t kUnnamed = 5;
// The command addresses an object the firmware does not have.
inline constexpr uint32_t kNoSuchObject = 28;
// The reply is longer than the payload: the firmware sent what fitted (a partial SendTargets answer).
inline constexpr uint32_t kReplyTooLong = status::InsufficientBuffer.code;
// The destination cannot be reached (a ping, a login, an iSNS server).
inline constexpr uint32_t kHostUnreachable = status::FwHostUnreachable.code;
// The session is closed.
inline constexpr uint32_t kSessionClosed = status::FwSessionClosed.code;
// The change is made and takes effect after a reboot (a flash erase, a factory profile).
inline constexpr uint32_t kRebootNeeded = status::FirmwareUpdated.code;
// The firmware failed without giving a reason.
inline constexpr uint32_t kNoReason = 116;
// The target does not exist at this address.
inline constexpr uint32_t kNoSuchTarget = status::FwNoSuchTarget.code;
// The adapter does not support the operation.
inline constexpr uint32_t kNotSupported = status::FwNotSupported.code;
// The adapter does not support the personality change.
inline constexpr uint32_t kPersonalityUnsupported = status::PersonalityChangeUnsupported.code;
// Loop-back: the type is not supported, the port is already in a loop-back mode, the mode is not set,
// no module is inserted for the test.
inline constexpr uint32_t kLoopbackTypeUnsupported = status::FwLoopbackType.code;
inline constexpr uint32_t kLoopbackActive = status::FwLoopbackActive.code;
inline constexpr uint32_t kLoopbackModeNotSet = status::LoopbackModeNotSet.code;
inline constexpr uint32_t kLoopbackNoModule = status::LoopbackNoModule.code;
// The command is refused at the current privilege level, or on a virtual function altogether.
inline constexpr uint32_t kPrivilege = status::FwPrivilege.code;
inline constexpr uint32_t kVirtualFunctionUnsupported = status::FwVfIoctlUnsupported.code;
// The firmware lacks this command or this version of it (a DCBX version-1 read, a profile command).
inline constexpr uint32_t kCommandUnsupported = 213;
// The firmware refuses the port speed.
inline constexpr uint32_t kPortSpeedRefused = status::PortSpeedUnsupported.code;
// A beacon is already active.
inline constexpr uint32_t kBeaconActive = status::BeaconAlreadyActive.code;
// Login: the authentication failed, or the CRC configurations differ.
inline constexpr uint32_t kAuthenticationFailed = status::FwAuthentication.code;
inline constexpr uint32_t kLoginCrcMismatch = status::LoginCrcMismatch.code;
// The table of manual routes is full.
inline constexpr uint32_t kRouteTableFull = status::RouteLimit.code;
// SR-IOV cannot be enabled while KVX is.
inline constexpr uint32_t kSriovWithKvx = status::SriovWithKvx.code;
// Additional status 162, passed on under a code of its own.
inline constexpr uint32_t kAdditionalStatus162 = 262;
// The firmware does not support the query (an IPv6 interface read).
inline constexpr uint32_t kQueryUnsupported = 327;

// Results of the command layer itself.
// The iSCSI port device failed the call with EIO.
inline constexpr uint32_t kDeviceIoError = 295;
// The flash write: the image's digital signature is invalid, or missing.
inline constexpr uint32_t kInvalidSignature = status::InvalidSignature.code;
inline constexpr uint32_t kMissingSignature = status::MissingSignature.code;

}  // namespace toka::fw::result
