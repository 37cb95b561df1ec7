// The host's own files the library reads to learn who it runs on: the interface-name configuration
// (esx.conf), the release files (issue.net, banner, vmware-release) and the software iSCSI stack's
// initiator name (initiatorname.iscsi), each holding any text, through a start-up on one simulated QM3
// adapter and a read of every property, with the software stack flagged or not. No text may crash the
// library, make it keep memory or devices after TOKA_exit, or leave an unterminated value.
//
// Input: one byte of flags (bit 0: the software iSCSI stack is loaded; bits 1 to 5: which of the five
// files are written at all), then for each file a u16 length and that many bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "backend/host_services.h"
#include "host/paths.h"
#include "support/harness.h"
#include "toka/toka.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kFiles[] = {toka::paths::kEsxConf, toka::paths::kIssueNet, toka::paths::kBanner,
                                         toka::paths::kVmwareRelease, toka::paths::kOpenIscsiInitiatorName};
    toka::fuzz::Input in(data, size);
    const uint8_t flags = in.byte();
    std::string texts[5];
    for (std::string &text : texts) text = std::string(in.bytes(in.u16()));

    OPEN_ISCSI_DRIVER_LOADED = (flags & 1) != 0 ? 1 : 0;
    {
        toka::fuzz::Session session("qm3", nullptr, [&] {
            for (size_t i = 0; i < 5; ++i) {
                const std::string real = toka::fuzz::host_root() + kFiles[i];
                std::remove(real.c_str());
                if ((flags & (2u << i)) != 0) toka::fuzz::write_host_file(kFiles[i], texts[i]);
            }
        });
        if (session.init_result() == 0) {
            uint32_t major = 0, minor = 0;
            char name[TOKA_VALUE_LEN] = {};
            TOKA_get_os_info(&major, &minor, name);
            toka::fuzz::check(std::memchr(name, '\0', sizeof name) != nullptr, "an unterminated system name");
            TOKA_get_esx_version();
            toka::fuzz::read_properties_below("");
        }
    }
    OPEN_ISCSI_DRIVER_LOADED = 0;
    return 0;
}
