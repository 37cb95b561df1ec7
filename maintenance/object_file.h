// The Vondrel controller's objects: its firmware arrives as an object file that is checked and then
// written unchanged to the object "/prg"; its failure-analysis data are read from "/dbg/dump.bin".
#pragma once

#include <cstdint>

#include "engine/node.h"
#include "maintenance/user_files.h"

namespace toka::maintenance {
constexpr uint32_t kObjectHeaderSize = 184;
constexpr uint32_t kObjectPiece = 32768;
}  // namespace toka::maintenance

extern "C" {
// The header checks of an object file image: 0, or 1 with status 263. The header (184 bytes) is copied
// out, byte-swapped when the file was written in the other byte order.
uint32_t process_obj_file(const uint8_t *image, uint32_t size, uint8_t header[184]);
// Reads the object file whole into `file` and checks it: 0, or 1 with the last status set (39, 31, 263).
// The bytes checked are the bytes UpgradeFlashROM then writes.
uint32_t process_vondrel_flash(const char *path, toka::maintenance::FileImage *file);
// The object write loop of an image already read and checked: 0 done, 55 done and a reboot is needed,
// or 1.
uint32_t flash_vondrel_image(toka_node *adapter, uint32_t port, const uint8_t *data, uint32_t size,
                             uint8_t domain, uint8_t phba_port, uint32_t transport);
// Appends an object's contents to the output file: selector 1 "/dbg/dump.bin", 2 "/vpd/ntr_pf.vpd".
// The old contents and the object go to a temporary renamed over the file once the whole object was
// read, so a failed read leaves the file as it was. 0, or 1 (statuses 16, 65, 271 where set).
uint32_t vondrel_get_read_object(toka_node *adapter, uint32_t port, const char *path, uint8_t domain,
                                 uint8_t phba_port, uint32_t transport, uint32_t selector);
// Reverses the byte order of every 32-bit word of the buffer (the length rounded up to whole words,
// which the buffer must hold).
void swap32_buffer(uint8_t *buffer, uint32_t length);
}
