// format.h - the on-disk records of a ZOK archive and the rules for walking
// them.
//
// Every record is read and written with explicit little-endian byte access:
// read_* take the raw bytes (and their count, so a short read can never be
// parsed as a whole header), write_* fill a caller's buffer of the record's
// fixed size. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zok {

// ---- little-endian access -------------------------------------------------

inline uint16_t get_le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get_le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---- the marker -------------------------------------------------------------

// The 7 bytes that open every archive and every volume. A self-extractor
// searches its own file for them, so no program may hold them side by side:
// the first byte is kept apart from the other six and the whole marker exists
// only in a caller's buffer, made at run time.
constexpr size_t marker_size = 7;
uint8_t marker_first_byte();
const uint8_t* marker_tail(); // the 6 bytes behind the first one
void make_marker(uint8_t out[marker_size]);
bool is_marker(const uint8_t* p); // p holds at least marker_size bytes

// ---- block heads ------------------------------------------------------------

constexpr uint8_t block_main = 0x73;
constexpr uint8_t block_file = 0x74;
constexpr uint8_t block_comment = 0x75;
constexpr uint8_t block_authenticity = 0x76;

constexpr uint16_t flag_has_extra_size = 0x8000;

constexpr size_t block_head_size = 7;

struct BlockHead {
    uint16_t header_check = 0;
    uint8_t block_type = 0;
    uint16_t block_flags = 0;
    uint16_t header_size = 0;
};

bool read_block_head(const uint8_t* p, size_t size, BlockHead* out);
void write_block_head(uint8_t* p, const BlockHead& h);

// Where the block after the one starting at block_start begins. extra_size is
// the 32-bit field at offset 7 and counts only when has_extra_size is set.
// Computed in 64 bits: a sum past the format's 32-bit positions does not
// wrap round to an earlier block, and readers refuse it.
uint64_t next_block_position(uint32_t block_start, const BlockHead& h, uint32_t extra_size);

// Low 16 bits of the complemented CRC-32 over the covered bytes, the value a
// header_check must equal. name may be null when name_size is 0.
uint16_t header_check_of(const uint8_t* covered, size_t covered_size, const uint8_t* name,
                         size_t name_size);

// ---- main header ------------------------------------------------------------

constexpr size_t main_header_size = 13;
constexpr uint16_t main_has_comment = 0x02;
constexpr uint16_t main_is_solid = 0x08;
constexpr uint16_t main_has_authenticity = 0x20;

struct MainHeader {
    BlockHead head;
    uint16_t reserved_word = 0;
    uint32_t authenticity_position = 0;
};

bool read_main_header(const uint8_t* p, size_t size, MainHeader* out);
void write_main_header(uint8_t p[main_header_size], const MainHeader& h);
// Check over offsets 2 to 12.
uint16_t main_header_check(const uint8_t p[main_header_size]);

// ---- file header ------------------------------------------------------------

constexpr size_t file_header_size = 32;   // fixed part; the name follows
constexpr size_t file_name_kept = 79;     // readers keep at most this much
constexpr uint16_t file_continues_in_next = 0x02;
constexpr uint16_t file_is_encrypted = 0x04;
constexpr uint16_t file_solid_with_previous = 0x10;
constexpr uint16_t file_window_code_mask = 0xE0;
constexpr uint8_t method_stored = 0x30; // "0"
constexpr uint8_t format_version = 20;

struct FileHeader {
    BlockHead head;
    uint32_t packed_size = 0;
    uint32_t unpacked_size = 0;
    uint8_t host_system = 0;
    uint32_t data_crc = 0;
    uint32_t file_time = 0; // low word DOS time, high word DOS date
    uint8_t version_needed = 0;
    uint8_t method = 0;
    uint16_t name_length = 0;
    uint32_t attributes = 0;
};

// The DOS attribute bits of the low byte of attributes.
constexpr uint8_t dos_attr_read_only = 0x01;
constexpr uint8_t dos_attr_hidden = 0x02;
constexpr uint8_t dos_attr_system = 0x04;
constexpr uint8_t dos_attr_volume_label = 0x08;
constexpr uint8_t dos_attr_directory = 0x10;
constexpr uint8_t dos_attr_archive = 0x20;

// host_system: where the entry was written. A Unix writer keeps the entry's
// st_mode & 0xFFFF (file type and permission bits) in the high 16 bits of
// attributes; the low byte still holds the DOS bits, so readers that know
// nothing of it see a DOS entry.
constexpr uint8_t host_dos = 0;
constexpr uint8_t host_unix = 3;

// The Unix mode an entry carries, or 0 when it has none (written on DOS, or
// by a writer that left the bits 0): then the DOS read-only rule applies.
inline uint16_t entry_unix_mode(const FileHeader& h) {
    return h.host_system == host_unix ? uint16_t(h.attributes >> 16) : uint16_t(0);
}

bool read_file_header(const uint8_t* p, size_t size, FileHeader* out);
void write_file_header(uint8_t p[file_header_size], const FileHeader& h);
// Check over offsets 2 to 31 and then the name bytes given.
uint16_t file_header_check(const uint8_t p[file_header_size], const uint8_t* name,
                           size_t name_size);
// window_code 0x20, 0x40, 0x60 and 0x80 cannot be unpacked by the stub.
bool window_code_refused(uint16_t block_flags);

// ---- comment header ---------------------------------------------------------

constexpr size_t comment_header_size = 13;

struct CommentHeader {
    BlockHead head;
    uint16_t text_size = 0;
    uint8_t version_needed = 0;
    uint8_t method = 0;
    uint16_t text_check = 0;
};

bool read_comment_header(const uint8_t* p, size_t size, CommentHeader* out);
void write_comment_header(uint8_t p[comment_header_size], const CommentHeader& h);
// Check over offsets 2 to 12.
uint16_t comment_header_check(const uint8_t p[comment_header_size]);

// ---- authenticity -----------------------------------------------------------

constexpr size_t authenticity_header_size = 14;
constexpr size_t authenticity_record_size = 305;
constexpr uint8_t authenticity_scheme_version = 20;

struct AuthenticityHeader {
    BlockHead head;
    uint8_t version_needed = 0;
    uint8_t method = 0;
    uint8_t authenticity_version = 0;
    uint32_t record_crc = 0;
};

bool read_authenticity_header(const uint8_t* p, size_t size, AuthenticityHeader* out);
void write_authenticity_header(uint8_t p[authenticity_header_size], const AuthenticityHeader& h);
// Check over offsets 2 to 13.
uint16_t authenticity_header_check(const uint8_t p[authenticity_header_size]);

// The deciphered 305-byte record. The texts are kept zero-terminated within
// their fields; a field without a zero is cut at its last byte.
struct AuthenticityRecord {
    char date_text[31] = {};
    uint32_t image_crc = 0;
    uint8_t unused[30] = {};
    char archive_name_text[80] = {};
    char user_name_text[160] = {};
};

void read_authenticity_record(const uint8_t p[authenticity_record_size], AuthenticityRecord* out);
void write_authenticity_record(uint8_t p[authenticity_record_size], const AuthenticityRecord& r);

// ---- volume names -----------------------------------------------------------

// Changes the path of a volume into the path of the next one, in place:
// NAME.EXE and NAME.ZOK go to NAME.Z00, then NAME.Z01 and so on; a last path
// component without a dot gets ".Z00" appended. After NAME.Z99 the first
// character of the extension moves on, passing over the characters that a
// name cannot hold on every system (format.cpp tells which). Returns false
// (path unchanged) when the result would not fit in capacity bytes with its
// zero, or when no name follows (after NAME.~99).
bool next_volume_name(char* path, size_t capacity);

} // namespace zok
