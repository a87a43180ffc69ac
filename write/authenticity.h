// authenticity.h - the authenticity block written at the end of an archive
// (of every volume of a set): who made it, when, under which name, and a
// CRC-32 of every byte of the file in front of the block.
//
// The record is enciphered under the fixed key every program carries, so it
// is tamper evidence, not a signature: anyone with these tools can write one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/format.h"

namespace zok::write {

// The largest block written: header and a stored record. A packed record is
// used only when it comes out smaller.
constexpr size_t authenticity_block_max = authenticity_header_size + authenticity_record_size;

struct AuthenticityMaker {
    std::string user_name; // CP437, at most 159 bytes
    std::string date_text; // at most 30 bytes
    int level = 0;         // 0: store the record, else pack it at this level
};

// A text for the record in CP437 (the archive's character set) from UTF-8.
// False when a character has no CP437 form, the text holds control
// characters or it is longer than limit bytes.
bool text_to_cp437(const std::string& utf8, size_t limit, std::string* out);

// The current local time as the record shows it: "2026-12-20 14:05:09".
std::string authenticity_date_now();

// The whole block for a file whose bytes in front of it give image_crc (the
// CRC-32 register, not complemented). archive_name is CP437, at most 79
// bytes. crc32_table must be built.
std::vector<uint8_t> authenticity_block(const AuthenticityMaker& maker,
                                        const std::string& archive_name, uint32_t image_crc);

} // namespace zok::write
