// format.cpp - reading and writing the fixed parts of the archive's records.
//
// Each read_* checks once that the caller has the record's fixed size and then
// takes the fields at their offsets; it never looks at what the fields say, so
// a record is parsed the same way whether it is sound or not, and judging it
// is left to the reader that knows what its program needs. Each write_* is
// the exact inverse. The checks are computed over the bytes as they lie on
// disk, so a header is written first and checked afterwards.
#include "archive/format.h"

#include <cstring>

#include "archive/ascii.h"
#include "archive/crc32.h"

namespace zok {

// ---- the marker -------------------------------------------------------------

namespace {

// The first byte is kept complemented and read through volatile, so it is
// never a constant the compiler could merge with the tail into one wide
// store or one literal. The tail sits behind a zero byte of its own, so
// whatever the linker places in front of the array, the byte before the tail
// is never the first marker byte. Together the full marker never lies in the
// program's image.
const volatile uint8_t marker_first_complemented = uint8_t(~uint8_t('Z'));
const uint8_t marker_tail_guarded[1 + marker_size - 1] = {0x00, 'o', 'k', '!', 0x1A, 0x07, 0x00};

} // namespace

uint8_t marker_first_byte() { return uint8_t(~marker_first_complemented); }

const uint8_t* marker_tail() { return marker_tail_guarded + 1; }

void make_marker(uint8_t out[marker_size]) {
    out[0] = marker_first_byte();
    std::memcpy(out + 1, marker_tail(), marker_size - 1);
}

bool is_marker(const uint8_t* p) {
    return p[0] == marker_first_byte() && std::memcmp(p + 1, marker_tail(), marker_size - 1) == 0;
}

// ---- block heads ------------------------------------------------------------

bool read_block_head(const uint8_t* p, size_t size, BlockHead* out) {
    if (size < block_head_size) return false;
    out->header_check = get_le16(p);
    out->block_type = p[2];
    out->block_flags = get_le16(p + 3);
    out->header_size = get_le16(p + 5);
    return true;
}

void write_block_head(uint8_t* p, const BlockHead& h) {
    put_le16(p, h.header_check);
    p[2] = h.block_type;
    put_le16(p + 3, h.block_flags);
    put_le16(p + 5, h.header_size);
}

uint64_t next_block_position(uint32_t block_start, const BlockHead& h, uint32_t extra_size) {
    uint64_t next = uint64_t(block_start) + h.header_size;
    if (h.block_flags & flag_has_extra_size) next += extra_size;
    return next;
}

uint16_t header_check_of(const uint8_t* covered, size_t covered_size, const uint8_t* name,
                         size_t name_size) {
    uint32_t v = crc32_update(0xFFFFFFFFu, covered, covered_size);
    if (name_size != 0) v = crc32_update(v, name, name_size);
    return uint16_t(~v);
}

// ---- main header ------------------------------------------------------------

bool read_main_header(const uint8_t* p, size_t size, MainHeader* out) {
    if (size < main_header_size) return false;
    read_block_head(p, size, &out->head);
    out->reserved_word = get_le16(p + 7);
    out->authenticity_position = get_le32(p + 9);
    return true;
}

void write_main_header(uint8_t p[main_header_size], const MainHeader& h) {
    write_block_head(p, h.head);
    put_le16(p + 7, h.reserved_word);
    put_le32(p + 9, h.authenticity_position);
}

uint16_t main_header_check(const uint8_t p[main_header_size]) {
    return header_check_of(p + 2, main_header_size - 2, nullptr, 0);
}

// ---- file header ------------------------------------------------------------

bool read_file_header(const uint8_t* p, size_t size, FileHeader* out) {
    if (size < file_header_size) return false;
    read_block_head(p, size, &out->head);
    out->packed_size = get_le32(p + 7);
    out->unpacked_size = get_le32(p + 11);
    out->host_system = p[15];
    out->data_crc = get_le32(p + 16);
    out->file_time = get_le32(p + 20);
    out->version_needed = p[24];
    out->method = p[25];
    out->name_length = get_le16(p + 26);
    out->attributes = get_le32(p + 28);
    return true;
}

void write_file_header(uint8_t p[file_header_size], const FileHeader& h) {
    write_block_head(p, h.head);
    put_le32(p + 7, h.packed_size);
    put_le32(p + 11, h.unpacked_size);
    p[15] = h.host_system;
    put_le32(p + 16, h.data_crc);
    put_le32(p + 20, h.file_time);
    p[24] = h.version_needed;
    p[25] = h.method;
    put_le16(p + 26, h.name_length);
    put_le32(p + 28, h.attributes);
}

uint16_t file_header_check(const uint8_t p[file_header_size], const uint8_t* name,
                           size_t name_size) {
    return header_check_of(p + 2, file_header_size - 2, name, name_size);
}

bool window_code_refused(uint16_t block_flags) {
    switch (block_flags & file_window_code_mask) {
    case 0x20:
    case 0x40:
    case 0x60:
    case 0x80:
        return true;
    default:
        return false;
    }
}

// ---- comment header ---------------------------------------------------------

bool read_comment_header(const uint8_t* p, size_t size, CommentHeader* out) {
    if (size < comment_header_size) return false;
    read_block_head(p, size, &out->head);
    out->text_size = get_le16(p + 7);
    out->version_needed = p[9];
    out->method = p[10];
    out->text_check = get_le16(p + 11);
    return true;
}

void write_comment_header(uint8_t p[comment_header_size], const CommentHeader& h) {
    write_block_head(p, h.head);
    put_le16(p + 7, h.text_size);
    p[9] = h.version_needed;
    p[10] = h.method;
    put_le16(p + 11, h.text_check);
}

uint16_t comment_header_check(const uint8_t p[comment_header_size]) {
    return header_check_of(p + 2, comment_header_size - 2, nullptr, 0);
}

// ---- authenticity -----------------------------------------------------------

bool read_authenticity_header(const uint8_t* p, size_t size, AuthenticityHeader* out) {
    if (size < authenticity_header_size) return false;
    read_block_head(p, size, &out->head);
    out->version_needed = p[7];
    out->method = p[8];
    out->authenticity_version = p[9];
    out->record_crc = get_le32(p + 10);
    return true;
}

void write_authenticity_header(uint8_t p[authenticity_header_size], const AuthenticityHeader& h) {
    write_block_head(p, h.head);
    p[7] = h.version_needed;
    p[8] = h.method;
    p[9] = h.authenticity_version;
    put_le32(p + 10, h.record_crc);
}

uint16_t authenticity_header_check(const uint8_t p[authenticity_header_size]) {
    return header_check_of(p + 2, authenticity_header_size - 2, nullptr, 0);
}

namespace {

// Offsets inside the deciphered record.
constexpr size_t record_date_at = 0;
constexpr size_t record_image_crc_at = 31;
constexpr size_t record_unused_at = 35;
constexpr size_t record_archive_name_at = 65;
constexpr size_t record_user_name_at = 145;
static_assert(record_user_name_at + sizeof(AuthenticityRecord::user_name_text) ==
                  authenticity_record_size,
              "the record's fields fill its 305 bytes");
static_assert(record_image_crc_at == record_date_at + sizeof(AuthenticityRecord::date_text) &&
                  record_unused_at == record_image_crc_at + 4 &&
                  record_archive_name_at == record_unused_at + sizeof(AuthenticityRecord::unused) &&
                  record_user_name_at ==
                      record_archive_name_at + sizeof(AuthenticityRecord::archive_name_text),
              "the fields follow one another without gaps");

// Untrusted: the field may hold no zero; its last byte then becomes one.
void read_text_field(const uint8_t* p, char* out, size_t field_size) {
    std::memcpy(out, p, field_size);
    if (std::memchr(out, 0, field_size) == nullptr) out[field_size - 1] = '\0';
}

} // namespace

void read_authenticity_record(const uint8_t p[authenticity_record_size], AuthenticityRecord* out) {
    read_text_field(p + record_date_at, out->date_text, sizeof out->date_text);
    out->image_crc = get_le32(p + record_image_crc_at);
    std::memcpy(out->unused, p + record_unused_at, sizeof out->unused);
    read_text_field(p + record_archive_name_at, out->archive_name_text,
                    sizeof out->archive_name_text);
    read_text_field(p + record_user_name_at, out->user_name_text, sizeof out->user_name_text);
}

void write_authenticity_record(uint8_t p[authenticity_record_size], const AuthenticityRecord& r) {
    std::memcpy(p + record_date_at, r.date_text, sizeof r.date_text);
    put_le32(p + record_image_crc_at, r.image_crc);
    std::memcpy(p + record_unused_at, r.unused, sizeof r.unused);
    std::memcpy(p + record_archive_name_at, r.archive_name_text, sizeof r.archive_name_text);
    std::memcpy(p + record_user_name_at, r.user_name_text, sizeof r.user_name_text);
}

// ---- volume names -----------------------------------------------------------

namespace {

bool is_path_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// The extension is everything behind the last dot of the last component. Its
// first character is never reset by the carry, only moved on, so the names
// do not repeat within the range a set can reach. Cases the rules leave open
// are settled here: a component without a dot gets ".Z00"; an empty
// extension (a name ending in a dot) is filled up to "Z00" as well.
//
// Where the carry moves the first character, it moves one code up as long
// as that gives a character every system can hold in a name; the others are
// passed over, the same on every system, so that a set made on one system
// can be copied to any other and read there under its names:
//   - the characters Windows refuses in a name: " * / : < > ? \ |, and the
//     dot, which would cut the extension in two;
//   - the lower-case letters reached from below them: "`" is followed by
//     "{", since "a" to "z" would name, to a system that ignores letter
//     case, the volumes "A" to "Z" already named (NAME.[00, ... NAME.`99,
//     NAME.{00, NAME.}00, NAME.~00);
//   - everything past "~": no name follows NAME.~99 (false), since bytes
//     from 0x7F on are a control character or no character of UTF-8.
// So NAME.ZOK is followed by NAME.Z00 to NAME.Z99, then NAME.[00 and on,
// 900 volumes in all, and set.zok by set.z00 to set.~99, 400 volumes.
bool next_volume_name(char* path, size_t capacity) {
    // The last dot of the last component: looked for back from the end up
    // to the last separator.
    size_t length = std::strlen(path);
    size_t dot = length;
    for (size_t i = length; i > 0 && !is_path_separator(path[i - 1]); --i)
        if (path[i - 1] == '.') {
            dot = i - 1;
            break;
        }

    if (dot + 1 >= length) {
        // No dot (dot is the length then), or nothing behind it: the
        // extension becomes "Z00".
        if (dot + 4 + 1 > capacity) return false;
        std::memcpy(path + dot, ".Z00", 5);
        return true;
    }

    char* ext = path + dot + 1;
    size_t ext_length = length - dot - 1;
    bool is_exe = ext_length == 3 && ascii_upper(ext[0]) == 'E' && ascii_upper(ext[1]) == 'X' &&
                  ascii_upper(ext[2]) == 'E';

    if (is_exe || ext_length < 3 || !is_digit(ext[1]) || !is_digit(ext[2])) {
        // "EXE" becomes "ZOK"; then everything from the extension's second
        // character on becomes "00".
        if (dot + 1 + 3 + 1 > capacity) return false;
        if (is_exe) ext[0] = 'Z';
        ext[1] = '0';
        ext[2] = '0';
        ext[3] = '\0';
        return true;
    }

    // Count up in the second and third characters; characters behind the
    // third stay as they are. A carry out of them moves the first character
    // on: a "9" to "A", anything else one code up past the characters
    // passed over; nothing follows "~" and the codes above it.
    if (ext[1] == '9' && ext[2] == '9' && uint8_t(ext[0]) >= 0x7E) return false;
    for (size_t i = 2;; --i) {
        if (i == 0) {
            char first = ext[0] == '9' ? '@' : ext[0];
            do {
                first = first == '`' ? '{' : char(first + 1);
            } while (std::strchr("\"*/:<>?\\|.", first) != nullptr);
            ext[0] = first;
            break;
        }
        if (ext[i] != '9') {
            ++ext[i];
            break;
        }
        ext[i] = '0';
    }
    return true;
}

} // namespace zok
