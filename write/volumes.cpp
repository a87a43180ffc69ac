// volumes.cpp - writing one archive or a set of volumes, atomically.
//
// The open volume is one ArchiveWriter over a temporary file. Before a part
// of an entry goes out, the room left in the volume is worked out from the
// limit, less the space kept for the volume's authenticity block; a part
// ends where the room ends or at the entry's split limit, whichever comes
// first, and the rest goes into the next volume. The authenticity block is
// written when a volume is closed: the main header is patched first (flag
// and position), then the file is read back so that the record's image CRC
// covers exactly the bytes a reader will checksum, stub included.
//
// A volume is a file without a name until the set is complete: a run that
// dies leaves nothing, since the system takes such a file away with its
// last handle. The names come last, each volume's final one given by a
// link that fails when the name is taken, and an archive that is replaced
// gets a temporary name just before the rename that puts it in place, so
// the named moment is as short as a rename.
#include "write/volumes.h"

#include <cstring>
#include <random>

#include "archive/crc32.h"
#include "archive/dos_name.h"
#include "archive/format.h"
#include "platform/file_mode.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "write/collect.h"

namespace zok::write {
namespace {

constexpr size_t image_piece = 64 * 1024;
constexpr size_t copy_piece = 64 * 1024;
constexpr size_t longest_archive_name = 79; // the record's field, less its zero
// Closed volumes without a name are kept open up to this many; a volume
// closed beyond them gets its temporary name then, so that a set of
// thousands of small volumes does not run out of file handles.
constexpr size_t unnamed_volumes_held = 32;

uint32_t reserve_of(const OutputSetup& setup) {
    return setup.authenticity ? uint32_t(authenticity_block_max) : 0;
}

// Makes the temporary name PATH.tmpXXXXXX beside path: a new file, opened
// into *f, or, given unnamed, the name of that file. The name is registered
// for removal at an early end (*slot) with the ending signals held back
// between the two, so no end finds the one without the other. Neither way
// takes a name that exists, so a clash only costs another try.
bool make_temporary(const std::string& path, const platform::File* unnamed, platform::File* f,
                    std::string* temp_path, int* slot, platform::IoStatus* status) {
    std::random_device seed;
    std::mt19937 random(seed());
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = path + ".tmp";
        for (int i = 0; i < 6; ++i) name += digits[random() % (sizeof digits - 1)];
        platform::hold_ending_signals();
        *status = unnamed ? platform::file_link_unnamed(*unnamed, name.c_str())
                          : platform::file_create_new(name.c_str(), 0, f);
        if (*status == platform::IoStatus::ok) *slot = platform::remove_at_end(name.c_str());
        platform::release_ending_signals();
        if (*status == platform::IoStatus::ok) {
            *temp_path = name;
            return true;
        }
        if (*status != platform::IoStatus::exists) return false;
    }
    return false;
}

// Notes why the run stops; false, for the caller to return.
bool fail(OutputSet* s, Status status, const std::string& name,
          platform::IoStatus io = platform::IoStatus::ok, uint64_t size = 0) {
    s->failure = Failure{status, name, io, size};
    return false;
}

bool exists(const std::string& path) {
    platform::FileInfo info;
    return platform::file_info(path.c_str(), &info) == platform::IoStatus::ok;
}

bool open_volume(OutputSet* s) {
    const bool first = s->closed.empty();
    std::string path = s->setup.path;
    if (!first) {
        std::vector<char> name(s->final_path.begin(), s->final_path.end());
        name.resize(name.size() + 8, '\0');
        if (!next_volume_name(name.data(), name.size()))
            return fail(s, Status::no_volume_name, s->final_path);
        path = name.data();
    }
    if (exists(path) && !(first && s->setup.replaces)) return fail(s, Status::archive_exists, path);
    s->temp_path.clear();
    s->temp_slot = -1;
    const std::string folder = platform::path_folder(path);
    if (!platform::file_create_unnamed(folder.empty() ? "." : folder.c_str(), &s->file)) {
        platform::IoStatus status = platform::IoStatus::ok;
        if (!make_temporary(path, nullptr, &s->file, &s->temp_path, &s->temp_slot, &status))
            return fail(s, Status::cannot_create, path, status);
    }
    s->final_path = path;
    s->volume_open = true;
    s->volume_used = false;
    s->w = ArchiveWriter();
    s->w.out.file = s->file;
    ArchiveOptions options;
    if (first) {
        writer_append(&s->w, s->setup.stub.data(), s->setup.stub.size());
        options = s->setup.first;
    } else {
        // Later volumes carry no comment; the reader shows it only once.
        options.solid = s->setup.first.solid;
    }
    writer_begin(&s->w, options);
    return output_writer_ok(s);
}

// CRC-32 register over the first size bytes of the open volume: read
// through its handle when it has no name (made for reading too), else
// opened again by its name.
bool image_crc(const OutputSet& s, uint32_t size, uint32_t* crc, platform::IoStatus* status) {
    platform::File f = s.file;
    if (!s.temp_path.empty()) {
        *status = platform::file_open_read(s.temp_path.c_str(), &f);
        if (*status != platform::IoStatus::ok) return false;
    }
    std::vector<uint8_t> piece(image_piece);
    uint32_t v = 0xFFFFFFFFu;
    *status = platform::IoStatus::ok;
    for (uint32_t done = 0; done < size;) {
        size_t want = size - done < piece.size() ? size - done : piece.size();
        size_t got = 0;
        *status = platform::file_read_at(f, done, piece.data(), want, &got);
        if (*status == platform::IoStatus::ok && got == 0) *status = platform::IoStatus::io_error;
        if (*status != platform::IoStatus::ok) break;
        v = crc32_update(v, piece.data(), got);
        done += uint32_t(got);
    }
    if (!s.temp_path.empty()) platform::file_close(&f);
    *crc = v;
    return *status == platform::IoStatus::ok;
}

size_t unnamed_held(const OutputSet& s) {
    size_t n = 0;
    for (const ClosedVolume& v : s.closed) n += v.temp_path.empty();
    return n;
}

bool close_volume(OutputSet* s) {
    ArchiveWriter* w = &s->w;
    if (s->setup.authenticity && !w->out.failed) {
        std::string name;
        if (!text_to_cp437(platform::path_last_part(s->final_path), longest_archive_name, &name))
            return fail(s, Status::name_not_recordable, s->final_path);
        uint32_t position = w->out.position;
        writer_mark_authenticity(w, position);
        uint32_t crc = 0;
        platform::IoStatus status = platform::IoStatus::ok;
        if (!w->out.failed && !image_crc(*s, position, &crc, &status))
            return fail(s, Status::cannot_read_back,
                        s->temp_path.empty() ? s->final_path : s->temp_path, status);
        std::vector<uint8_t> block = authenticity_block(s->setup.maker, name, crc);
        writer_append(w, block.data(), block.size());
    }
    if (!output_writer_ok(s)) return false;
    if (s->closed.empty() && (s->setup.executable || s->setup.replaces)) {
        platform::IoStatus status = s->setup.replaces
                                        ? platform::file_set_permissions(s->file, s->setup.permissions)
                                        : platform::file_make_executable(s->file);
        if (status != platform::IoStatus::ok)
            return fail(s, s->setup.replaces ? Status::cannot_set_permissions : Status::cannot_make_executable,
                        s->final_path, status);
    }
    ClosedVolume closed{s->final_path, s->temp_path, platform::File(), s->temp_slot};
    if (closed.temp_path.empty() && unnamed_held(*s) < unnamed_volumes_held) {
        closed.file = s->file;  // open until the set is named
    } else {
        platform::IoStatus status = platform::IoStatus::ok;
        if (closed.temp_path.empty() &&
            !make_temporary(s->final_path, &s->file, nullptr, &closed.temp_path, &closed.slot, &status))
            return fail(s, Status::cannot_create, s->final_path, status);
        platform::file_close(&s->file);
    }
    s->file = platform::File();
    s->volume_open = false;
    s->bytes_closed += w->out.position;
    s->closed.push_back(closed);
    s->temp_path.clear();
    s->temp_slot = -1;
    return true;
}

bool next_volume(OutputSet* s) { return close_volume(s) && open_volume(s); }

// Bytes of entry data the open volume can still take behind a header of
// header_size bytes (negative: not even the header fits).
int64_t room_for(const OutputSet& s, size_t header_size) {
    if (s.setup.volume_size == 0) return INT64_MAX;
    return int64_t(s.setup.volume_size) - int64_t(reserve_of(s.setup)) -
           int64_t(s.w.out.position) - int64_t(header_size);
}

// A volume cannot hold the entry's header with enough of its data.
bool too_small(OutputSet* s, const Entry& entry) {
    return fail(s, Status::volume_too_small, entry.name, platform::IoStatus::ok, s->setup.volume_size);
}

} // namespace

bool output_writer_ok(OutputSet* s) {
    if (!s->w.out.failed) return true;
    // A status of ok means the output outgrew the 32-bit positions.
    if (s->w.out.status == platform::IoStatus::ok) return fail(s, Status::archive_too_large, s->final_path);
    return fail(s, Status::cannot_write, s->final_path, s->w.out.status);
}

bool output_begin(OutputSet* s, const OutputSetup& setup) {
    s->setup = setup;
    if (!open_volume(s)) return false;
    // The first volume has to take its headers, one entry header and some
    // data besides; later volumes need less.
    if (room_for(*s, file_header_size + 1) < 1)
        return fail(s, Status::volume_too_small_for_headers, s->final_path, platform::IoStatus::ok,
                    setup.volume_size);
    return true;
}

bool read_memory_data(void* context, uint8_t* destination, size_t count, Failure*) {
    MemoryData* m = static_cast<MemoryData*>(context);
    std::memcpy(destination, m->bytes + m->at, count);
    m->at += count;
    return true;
}

namespace {

size_t header_size_of(const Entry& entry) {
    return file_header_size + entry.name.size() + entry.header_tail.size();
}

// Bytes held back for the open volume.
size_t held_size(const HeldTail& t) {
    size_t size = t.bytes.size();
    for (const HeldEntry& d : t.dataless) size += header_size_of(d.entry);
    return size;
}

// Room left in the open volume for what comes behind what is written and
// held (negative: already too much).
int64_t room_left(const OutputSet& s) {
    if (s.setup.volume_size == 0) return INT64_MAX;
    return int64_t(s.setup.volume_size) - int64_t(reserve_of(s.setup)) -
           int64_t(s.w.out.position) - int64_t(held_size(s.tail));
}

// Writes what is held into the open volume: the volume goes on behind it.
void write_held(OutputSet* s) {
    HeldTail& t = s->tail;
    writer_append(&s->w, t.bytes.data(), t.bytes.size());
    for (const HeldEntry& d : t.dataless)
        writer_add_entry_header(&s->w, d.entry, 0, d.unpacked_size, d.data_crc);
    t = HeldTail();
}

// The next entry does not fit: the held entry goes on in the next volume,
// where its tail and the entries behind it stay held.
bool carry_held_over(OutputSet* s) {
    HeldTail& t = s->tail;
    Entry going_on = t.last.entry;
    going_on.extra_flags = uint16_t(going_on.extra_flags | file_continues_in_next);
    writer_patch_entry_header(&s->w, t.header_at, going_on, t.part_size - uint32_t(t.bytes.size()),
                              t.last.unpacked_size, t.last.data_crc);
    if (!output_writer_ok(s) || !next_volume(s)) return false;
    t.header_at = s->w.out.position;
    t.part_size = uint32_t(t.bytes.size());
    writer_add_entry_header(&s->w, t.last.entry, t.part_size, t.last.unpacked_size,
                            t.last.data_crc);
    s->volume_used = true;
    return output_writer_ok(s);
}

// Makes room for bytes more in the open volume, carrying the held entry
// over when they do not fit behind it.
bool make_room(OutputSet* s, size_t bytes, const Entry& entry) {
    if (room_left(*s) >= int64_t(bytes)) return true;
    if (!s->tail.held) {
        // Nothing can go on in the next volume: only entries without data
        // lie in front (the first volume's directories), or nothing at all.
        return too_small(s, entry);
    }
    if (!carry_held_over(s)) return false;
    if (room_left(*s) >= int64_t(bytes)) return true;
    return too_small(s, entry);
}

// The buffer an entry's data is copied through: no larger than the data,
// since clearing a full piece for every small file costs more than the copy.
size_t piece_size(const EntryData& e) {
    return e.size == 0 ? 1 : e.size < copy_piece ? size_t(e.size) : copy_piece;
}

// Copies count bytes of the entry's data into the open volume.
bool copy_data(OutputSet* s, const EntryData& e, size_t count, std::vector<uint8_t>* piece) {
    while (count > 0) {
        size_t n = count < piece->size() ? count : piece->size();
        if (!e.read(e.context, piece->data(), n, &s->failure)) return false;
        writer_append(&s->w, piece->data(), n);
        if (!output_writer_ok(s)) return false;
        count -= n;
    }
    return true;
}

} // namespace

bool output_add(OutputSet* s, const EntryData& e) {
    const size_t header_size = header_size_of(e.entry);
    if (s->setup.volume_size == 0) {
        // One file: nothing is held, nothing is split.
        std::vector<uint8_t> piece(piece_size(e));
        writer_add_entry_header(&s->w, e.entry, e.size, e.unpacked_size, e.data_crc);
        s->volume_used = true;
        return output_writer_ok(s) && copy_data(s, e, e.size, &piece);
    }

    if (!make_room(s, header_size, e.entry)) return false;
    if (e.size == 0) {
        // No data to go on with: its header waits behind the held entry.
        if (s->tail.held) {
            s->tail.dataless.push_back({e.entry, e.unpacked_size, e.data_crc});
        } else {
            writer_add_entry_header(&s->w, e.entry, 0, e.unpacked_size, e.data_crc);
            s->volume_used = true;
        }
        return output_writer_ok(s);
    }

    // The bytes in front of the last one a reader surely asks for may end a
    // volume; the rest of the data is the entry's tail.
    const uint32_t last_boundary = e.split_limit < e.size ? e.split_limit : e.size;
    const uint32_t tail_from = last_boundary > 0 ? last_boundary - 1 : 0;
    // The tail goes into one volume whole: it must fit one that holds
    // nothing else.
    const int64_t empty_room = int64_t(s->setup.volume_size) - int64_t(reserve_of(s->setup)) -
                               int64_t(marker_size + main_header_size) - int64_t(header_size);
    if (int64_t(e.size - tail_from) > empty_room) return too_small(s, e.entry);
    write_held(s);
    std::vector<uint8_t> piece(piece_size(e));
    uint32_t done = 0;
    for (;;) {
        const int64_t room = room_left(*s) - int64_t(header_size);
        const uint32_t rest = e.size - done;
        if (room >= int64_t(rest)) {
            // The last part: written up to its tail, which is held.
            s->tail.held = true;
            s->tail.last = {e.entry, e.unpacked_size, e.data_crc};
            s->tail.header_at = s->w.out.position;
            s->tail.part_size = rest;
            writer_add_entry_header(&s->w, e.entry, rest, e.unpacked_size, e.data_crc);
            s->volume_used = true;
            if (!output_writer_ok(s) || !copy_data(s, e, tail_from - done, &piece)) return false;
            s->tail.bytes.resize(e.size - tail_from);
            return e.read(e.context, s->tail.bytes.data(), s->tail.bytes.size(), &s->failure);
        }
        // A part that ends where the room does, before the tail; it may be
        // empty (only the header fits), as a reader then reads on in the
        // next volume at once.
        uint32_t part = uint32_t(room < int64_t(tail_from - done) ? room : int64_t(tail_from - done));
        Entry first = e.entry;
        first.extra_flags = uint16_t(first.extra_flags | file_continues_in_next);
        writer_add_entry_header(&s->w, first, part, e.unpacked_size, e.data_crc);
        s->volume_used = true;
        if (!output_writer_ok(s) || !copy_data(s, e, part, &piece)) return false;
        done += part;
        if (!next_volume(s)) return false;
        if (room_left(*s) < int64_t(header_size)) return too_small(s, e.entry);
    }
}

bool output_append_copied(OutputSet* s, const void* data, size_t size) {
    writer_append(&s->w, data, size);
    s->volume_used = true;
    return output_writer_ok(s);
}

bool output_finish(OutputSet* s) {
    if (s->volume_open) {
        write_held(s);
        if (!output_writer_ok(s) || !close_volume(s)) return false;
    }
    for (const ClosedVolume& v : s->closed)
        if (exists(v.final_path) && !s->setup.replaces) return fail(s, Status::appeared_meanwhile, v.final_path);
    // The final names given so far go at an early end until every volume
    // has its own: a set is whole or absent. An archive replaced is never
    // registered: its name held the old one.
    std::vector<int> named;
    for (size_t i = 0; i < s->closed.size(); ++i) {
        ClosedVolume& v = s->closed[i];
        platform::IoStatus status = platform::IoStatus::ok;
        // A rename, the one way to replace a file whole, needs a name.
        if (v.temp_path.empty() && s->setup.replaces &&
            !make_temporary(v.final_path, &v.file, nullptr, &v.temp_path, &v.slot, &status) &&
            status == platform::IoStatus::exists)
            status = platform::IoStatus::io_error;  // no free name, which is no name taken meanwhile
        if (status == platform::IoStatus::ok) {
            platform::hold_ending_signals();
            status = v.temp_path.empty() ? platform::file_link_unnamed(v.file, v.final_path.c_str())
                                         : platform::file_rename(v.temp_path.c_str(), v.final_path.c_str());
            if (status == platform::IoStatus::ok) {
                platform::keep_at_end(v.slot);
                v.slot = -1;
                v.temp_path.clear();
                if (!s->setup.replaces) named.push_back(platform::remove_at_end(v.final_path.c_str()));
            }
            platform::release_ending_signals();
        }
        platform::file_close(&v.file);
        if (status != platform::IoStatus::ok) {
            fail(s, status == platform::IoStatus::exists ? Status::appeared_meanwhile : Status::cannot_create,
                 v.final_path, status);
            // Volumes named already go again.
            for (size_t k = 0; k < i; ++k) platform::file_delete(s->closed[k].final_path.c_str());
            for (int slot : named) platform::keep_at_end(slot);
            s->closed.erase(s->closed.begin(), s->closed.begin() + long(i));
            return false;
        }
    }
    for (int slot : named) platform::keep_at_end(slot);
    s->closed.clear();
    return true;
}

void output_abandon(OutputSet* s) {
    // A file without a name goes with its handle.
    if (s->volume_open) {
        platform::file_close(&s->file);
        if (!s->temp_path.empty()) platform::file_delete(s->temp_path.c_str());
        platform::keep_at_end(s->temp_slot);
        s->temp_slot = -1;
        s->volume_open = false;
    }
    for (ClosedVolume& v : s->closed) {
        platform::file_close(&v.file);
        if (!v.temp_path.empty()) platform::file_delete(v.temp_path.c_str());
        platform::keep_at_end(v.slot);
    }
    s->closed.clear();
}

} // namespace zok::write
