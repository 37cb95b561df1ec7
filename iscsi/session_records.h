// The firmware records of logins and sessions: the login and persistent-target request with its reply,
// the session record with its one connection entry, the active session list, the logout and boot-flag
// requests, and the session configuration that carries the extended timeout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toka::iscsi::records {

// target_params (commands 0x17 login and 0x1B add-persistent-target of subsystem 6).
constexpr size_t kTpTargetName = 0, kTpFixed = 224, kTpAddressType = 227, kTpAddress = 228, kTpPort = 248,
                 kTpFlags = 508, kTpTimeout = 520, kTpIsid = 524, kTpLoginOptions = 528,
                 kTpInitiatorName = 1128, kTpAlias = 1352, kTpFixed2 = 1398, kTpFixed3 = 1400;
constexpr size_t kTpNameField = 224, kTpAliasField = 32;
constexpr uint32_t kFlagLogin = 0x01, kFlagDiscovery = 0x10, kFlagAlways = 0x40, kFlagBoot = 0x100;
constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;
// The login reply, over the start of the request.
constexpr size_t kReplySession = 0, kReplyState = 4, kReplyConnection = 8, kReplySessionOptions = 16,
                 kReplyConnectionOptions = 36;

// Session state bits.
constexpr uint32_t kStateOpen = 1u << 0, kStateLoginInProgress = 1u << 1, kStateClosed = 1u << 5,
                   kStateRecovery = 1u << 6, kStateLoginFailed = 1u << 8, kStateLogoutFailed = 1u << 11,
                   kStateRecovery2 = 1u << 12, kStateDeleted = 1u << 13;
// Session flags.
constexpr uint32_t kSessionNotPersistent = 0x01, kSessionBoot = 0x100;

// get_a_session_params (command 0x0E of subsystem 6).
constexpr size_t kSessionRecordSize = 1164, kSrHandle = 0, kSrState = 4, kSrIsid = 8, kSrIsidLength = 6,
                 kSrTsih = 14, kSrFlags = 16, kSrConnectionCount = 20, kSrTargetName = 24,
                 kSrInitiatorName = 248, kSrSessionOptions = 472, kSrConnection = 492;
constexpr size_t kSrNameField = 224;
// connection_params, within the session record.
constexpr size_t kConnectionSize = 672, kCpHandle = 0, kCpFlags = 4, kCpSourcePort = 8,
                 kCpDestinationPort = 10, kCpRedirectPort = 12, kCpCid = 14, kCpSourceType = 23,
                 kCpSource = 24, kCpDestinationType = 47, kCpDestination = 48, kCpRedirectType = 71,
                 kCpRedirect = 72, kCpOptions = 92;
constexpr uint32_t kConnectionLoggedIn = 0x01, kConnectionRedirected = 0x04;

// active_session_ids (command 0x1D of subsystem 6), its length asked first with active_session_probe.
constexpr size_t kActiveCount = 0, kActiveHandles = 8;
constexpr uint32_t kActiveSelector = 0xC0;
constexpr size_t kActiveListSize = 64000;

// boot_target_params (command 0x35) and session_handle, the logout (command 0x18).
constexpr size_t kBootHandle = 0, kBootFlags = 4;
constexpr size_t kLogoutHandle = 0;

// Session configuration (command 0x10 read, its length asked first with session_config_probe, and
// session_config, the write of command 0x11).
constexpr size_t kScHandle = 0, kScTimeout = 4, kScByte8 = 8, kScWord12 = 12, kScBlock240 = 240,
                 kScBlockLength = 32, kScWord272 = 272;
constexpr size_t kSwHandle = 0, kSwOne = 4, kSwTimeout = 8, kSwByte8 = 12, kSwWord12 = 16, kSwBlock = 244,
                 kSwWord272 = 276;

}  // namespace toka::iscsi::records
