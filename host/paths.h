// Every absolute host path the library uses, written as the host knows it. The host layer resolves
// them under its root, so tests and the simulated adapter see the same names in a temporary tree.
#pragma once

namespace toka::paths {

// The debug log and the file that holds its level.
inline constexpr char kDebugLog[] = "/tmp/toka2d.log";
inline constexpr char kLevelFile[] = "/scratch/Tarvek/libtoka.conf";

// The persistent scratch area and the library's configuration directory inside it.
inline constexpr char kScratchDir[] = "/scratch/";
inline constexpr char kConfigDir[] = "/scratch/Tarvek/";

// Persisted iSCSI records (saved targets, SendTargets portals, initiator login options) and the
// per-function profile configuration.
inline constexpr char kSavedTargets[] = "/scratch/Tarvek/savetgt.txt";
inline constexpr char kSavedPortals[] = "/scratch/Tarvek/savestp.txt";
inline constexpr char kLoginOptions[] = "/scratch/Tarvek/intr_logopts.txt";
inline constexpr char kProfileConfig[] = "/scratch/Tarvek/config_prof.txt";
// The temporary files the persisted files are rewritten through, renamed over them when complete.
inline constexpr char kTempTargets[] = "/scratch/Tarvek/temp_tgt.txt";
inline constexpr char kTempPortals[] = "/scratch/Tarvek/temp_stp.txt";
inline constexpr char kTempLoginOptions[] = "/scratch/Tarvek/temp_logopts.txt";
inline constexpr char kTempProfileConfig[] = "/scratch/Tarvek/temp_cprof.txt";
inline constexpr char kTempLevelFile[] = "/scratch/Tarvek/libtoka.conf.tmp";

// Marker files whose presence means a client holds the lock; the ASIC one is a format taking the name.
inline constexpr char kInitLockMarker[] = "/tmp/toka_lock_init.txt";
inline constexpr char kAsicLockMarkerFormat[] = "/tmp/TOKA_ASIC_%s.txt";
inline constexpr char kAsicLockMarkerPrefix[] = "/tmp/TOKA_ASIC_";

// The plug-in's own log, and its configuration (the default CHAP credentials), owner-only.
inline constexpr char kImaLog[] = "/tmp/ima.log";
inline constexpr char kImaConfig[] = "/scratch/Tarvek/ima.conf";

// The drivers' character devices.
inline constexpr char kDeviceDir[] = "/vmfs/devices/char/vmkdriver/";

// Host configuration and identity files.
inline constexpr char kEsxConf[] = "/etc/vmware/esx.conf";
inline constexpr char kIssueNet[] = "/etc/issue.net";
inline constexpr char kBanner[] = "/etc/banner";
inline constexpr char kVmwareRelease[] = "/etc/vmware-release";
// The host's software iSCSI stack keeps its initiator name here.
inline constexpr char kOpenIscsiInitiatorName[] = "/etc/iscsi/initiatorname.iscsi";

// Where the maker's tools put firmware images; a QM2 image named by its bare file name is looked for here.
inline constexpr char kVendorImageDir[] = "/opt/Tarvek/Trivanta/";

// Where the tools of this library keep their logs.
inline constexpr char kLogDir[] = "/var/opt/tarvek/toka/logs/";

// Where the network drivers load firmware from, the firmware loader's timeout and the network
// interfaces' sysfs directories (an interface's own "flash_fw" file flashes a named firmware file).
inline constexpr char kFirmwareDir[] = "/lib/firmware/";
inline constexpr char kFirmwareTimeout[] = "/sys/class/firmware/timeout";
inline constexpr char kNetClassDir[] = "/sys/class/net/";
inline constexpr char kFlashFwFile[] = "flash_fw";

}  // namespace toka::paths
