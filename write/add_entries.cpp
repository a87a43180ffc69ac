// add_entries.cpp - reading the inputs, packing them through the segment
// engine and writing the entries in order.
//
// Every input is read once. A packed entry's bytes go to the segment
// engine (pack/segment_engine.h), which joins its packed data into the
// entry's spool; an entry of a solid archive continues the stream of the
// entries before it, every other entry starts a stream of its own. The
// entries go out in input order, each as soon as it and every entry in
// front of it are complete. In an archive that is not solid an entry that
// packing would not shrink is stored: its bytes are still at hand when one
// segment held all of them, else the file is read once more and must give
// the same bytes.
#include "write/add_entries.h"

#include <algorithm>
#include <deque>

#include "archive/crc32.h"
#include "archive/format.h"
#include "pack/bit_writer.h"
#include "pack/pack.h"
#include "pack/segment_engine.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "write/encrypt.h"
#include "write/entry_data.h"
#include "write/spool.h"

namespace zok::write {

namespace {

constexpr size_t read_piece = 256 * 1024;
// Stored data read with -m0 is kept for the output up to this size; larger
// files are read again.
constexpr size_t stored_keep_limit = pack::segment_bytes;

struct Item {
    const InputEntry* input = nullptr;
    Entry entry;
    bool packs = false;         // its bytes go through the compressor
    bool solid = false;         // it continues the archive's stream
    uint32_t size = 0;          // bytes read so far
    uint32_t crc = 0xFFFFFFFFu; // CRC-32 register over them
    bool read_done = false;
    bool packed_done = false;   // every part joined (or there was nothing to pack)
    pack::BitWriter bits;       // the joined packed data, into packed.memory
    Spool packed;
    bool has_kept = false;      // kept holds all its bytes
    std::vector<uint8_t> kept;
};

struct Run {
    const AddSettings* settings = nullptr;
    OutputSet* out = nullptr;
    pack::SegmentEngine engine;

    std::deque<Item> items; // not yet written, in input order
    size_t first_item = 0;  // number of items.front()
    bool stream_started = false;
};

Item& item(Run& r, size_t number) { return r.items[number - r.first_item]; }

// Notes why the run stops, in the output's failure; false, for the caller
// to return.
bool fail(Run& r, Status status, const std::string& name,
          platform::IoStatus io = platform::IoStatus::ok) {
    r.out->failure = Failure{status, name, io};
    return false;
}

bool encrypting(const Run& r) { return !r.settings->password.empty(); }

size_t stored_cost(const Run& r, size_t size) {
    return encrypting(r) ? cipher_padded_size(size) : size;
}

// ---- writing ------------------------------------------------------------------

bool write_item(Run& r, Item& it) {
    const AddSettings& s = *r.settings;
    EntryData e;
    e.entry = it.entry;
    e.unpacked_size = it.size;
    e.data_crc = ~it.crc;
    MemoryData memory;
    FileData file;
    EncipheredData cipher;
    const bool dataless = (it.entry.attributes & (zok::dos_attr_directory |
                                                  zok::dos_attr_volume_label)) != 0;
    if (!dataless && it.size > 0) {
        // A solid stream goes on through every entry: none may leave it.
        const uint64_t packed_size = spool_size(it.packed);
        if (it.packs && (s.solid || stored_cost(r, size_t(packed_size)) < stored_cost(r, it.size))) {
            e.entry.method = pack::pack_method_byte(s.level);
            if (it.solid)
                e.entry.extra_flags = uint16_t(e.entry.extra_flags | file_solid_with_previous);
            e.size = uint32_t(packed_size);
            e.read = read_spool_data;
            e.context = &it.packed;
            e.split_limit = packed_split_limit(e.size, encrypting(r));
        } else {
            e.entry.method = method_stored;
            e.size = it.size;
            if (it.has_kept) {
                memory.bytes = it.kept.data();
                e.read = read_memory_data;
                e.context = &memory;
            } else {
                file.path = it.input->disk_path;
                file.size = it.size;
                file.crc = ~it.crc;
                e.read = read_file_data;
                e.context = &file;
            }
            // A reader copies stored data up to its unpacked size; the
            // padding behind it stays with the last part.
            e.split_limit = it.size;
        }
        if (encrypting(r)) encipher_data(&cipher, s.password, &e);
    }
    bool ok = output_add(r.out, e);
    file_data_close(&file);
    return ok;
}

// Writes the entries at the front that are complete.
bool write_ready(Run& r) {
    while (!r.items.empty()) {
        Item& it = r.items.front();
        if (!it.read_done || (it.packs && !it.packed_done)) break;
        if (!write_item(r, it)) return false;
        spool_clear(&it.packed);
        r.items.pop_front();
        ++r.first_item;
    }
    return true;
}

// ---- joining ------------------------------------------------------------------

// The segment engine's sink: the entry's bits go into its spool.
pack::BitWriter* item_bits(void* context, size_t number) {
    return &item(*static_cast<Run*>(context), number).bits;
}

bool part_joined(void* context, const pack::JoinedPart& part) {
    Run& r = *static_cast<Run*>(context);
    Item& it = item(r, part.item);
    if (part.ends_item) {
        it.packed_done = true;
        // An entry that is not worth packing is stored; its bytes are at
        // hand when the segment holds all of them.
        if (!r.settings->solid && part.starts_item &&
            stored_cost(r, size_t(spool_size(it.packed))) >= stored_cost(r, it.size)) {
            it.kept.assign(part.bytes, part.bytes + part.size);
            it.has_kept = true;
        }
    }
    platform::IoStatus status = platform::IoStatus::ok;
    if (!spool_settle(&it.packed, &status)) return fail(r, Status::cannot_spool, it.input->disk_path, status);
    return true;
}

bool segment_joined(void* context) { return write_ready(*static_cast<Run*>(context)); }

// ---- reading ------------------------------------------------------------------

void tell_reading(const Run& r, const InputEntry& input, size_t bytes) {
    if (r.settings->reading) r.settings->reading(r.settings->reading_context, input, bytes);
}

// A stored file of a plain archive: straight from the file into the archive.
// Nothing is waiting to be written then, so it goes out at once.
bool copy_item(Run& r, const InputEntry& input) {
    platform::File in;
    platform::IoStatus status = platform::file_open_read(input.disk_path.c_str(), &in);
    if (status != platform::IoStatus::ok) return fail(r, Status::cannot_read, input.disk_path, status);
    struct Listener {
        const Run* r;
        const InputEntry* input;
    } listener{&r, &input};
    bool read_ok = writer_add_entry_from_file(
        &r.out->w, entry_for_input(input), in,
        [](void* context, size_t bytes) {
            Listener* l = static_cast<Listener*>(context);
            tell_reading(*l->r, *l->input, bytes);
        },
        &listener);
    platform::file_close(&in);
    if (!read_ok) {
        // The writer's status tells a read error from a file that grew too large.
        const platform::IoStatus read_status = r.out->w.out.status;
        if (read_status == platform::IoStatus::ok) return fail(r, Status::input_grew, input.disk_path);
        return fail(r, Status::cannot_read, input.disk_path, read_status);
    }
    r.out->volume_used = true;
    return output_writer_ok(r.out);
}

bool read_item(Run& r, size_t number, std::vector<uint8_t>* piece) {
    Item& it = item(r, number);
    const InputEntry& input = *it.input;
    platform::File in;
    platform::IoStatus status = platform::file_open_read(input.disk_path.c_str(), &in);
    if (status != platform::IoStatus::ok) return fail(r, Status::cannot_read, input.disk_path, status);
    it.packs = r.settings->level > 0;
    it.solid = r.settings->solid && r.stream_started;
    it.has_kept = !it.packs;
    if (it.packs) pack::segments_begin_item(&r.engine, number, it.solid);
    for (;;) {
        size_t got = 0;
        status = platform::file_read(in, piece->data(), piece->size(), &got);
        if (status != platform::IoStatus::ok) {
            platform::file_close(&in);
            return fail(r, Status::cannot_read, input.disk_path, status);
        }
        if (got == 0) break;
        if (it.size + uint64_t(got) > longest_entry) {
            platform::file_close(&in);
            return fail(r, Status::input_grew, input.disk_path);
        }
        it.crc = crc32_update(it.crc, piece->data(), got);
        it.size += uint32_t(got);
        tell_reading(r, input, got);
        if (it.packs) {
            if (!pack::segments_add(&r.engine, piece->data(), got)) {
                platform::file_close(&in);
                return false;
            }
        } else if (it.has_kept) {
            if (it.size <= stored_keep_limit) {
                it.kept.insert(it.kept.end(), piece->data(), piece->data() + got);
            } else {
                it.has_kept = false;
                it.kept.clear();
                it.kept.shrink_to_fit();
            }
        }
    }
    platform::file_close(&in);
    it.read_done = true;
    if (it.packs) {
        pack::segments_end_item(&r.engine);
        // Nothing to pack: there is no part to wait for.
        if (it.size == 0) it.packed_done = true;
        else r.stream_started = true;
    }
    return true;
}

bool run_inputs(Run& r, const std::vector<InputEntry>& inputs) {
    std::vector<uint8_t> piece(read_piece);
    for (const InputEntry& input : inputs) {
        tell_reading(r, input, 0);
        if (r.settings->copy_stored && !input.info.is_directory) {
            if (!copy_item(r, input)) return false;
            continue;
        }
        size_t number = r.first_item + r.items.size();
        r.items.emplace_back();
        Item& it = r.items.back();
        it.input = &input;
        it.entry = entry_for_input(input);
        it.packed.directory = platform::path_folder(r.out->setup.path);
        if (it.packed.directory.empty()) it.packed.directory = ".";
        it.bits.out = &it.packed.memory;
        if (input.info.is_directory) {
            it.read_done = true;
            it.packed_done = true;
        } else if (!read_item(r, number, &piece)) {
            return false;
        }
        if (!write_ready(r)) return false;
    }
    return pack::segments_finish(&r.engine) && write_ready(r);
}

} // namespace

Entry entry_for_input(const InputEntry& input) {
    Entry e;
    e.name = input.dos_name;
    if (input.info.is_directory)
        e.attributes = zok::dos_attr_directory;
    else
        e.attributes = uint8_t(zok::dos_attr_archive |
                               (input.info.attributes & (zok::dos_attr_read_only | zok::dos_attr_hidden |
                                                         zok::dos_attr_system)));
    e.file_time = uint32_t(input.info.dos_date) << 16 | input.info.dos_time;
    // A system without Unix modes (Windows) gives none: the entry is a DOS
    // one, its attributes all it has.
    e.host_system = input.info.mode != 0 ? host_unix : host_dos;
    e.unix_mode = input.info.mode;
    e.method = method_stored;
    e.version_needed = format_version;
    return e;
}

bool add_entries(const AddSettings& settings, const std::vector<InputEntry>& inputs,
                 OutputSet* out) {
    Run r;
    r.settings = &settings;
    r.out = out;
    pack::PackOptions options;
    options.level = settings.level;
    options.audio = settings.audio;
    options.guard_tail = !settings.password.empty();
    pack::SegmentSink sink;
    sink.item_bits = item_bits;
    sink.part_joined = part_joined;
    sink.segment_joined = segment_joined;
    sink.context = &r;
    const int workers = settings.level > 0 ? std::max(1, settings.workers) : 1;
    // The packing threads never take a signal that ends the program: it
    // reaches this thread, which holds it back while it makes a file and
    // registers the file's removal (volumes.cpp).
    platform::hold_ending_signals();
    pack::segments_start(&r.engine, options, workers, sink);
    platform::release_ending_signals();
    bool ok = run_inputs(r, inputs);
    pack::segments_stop(&r.engine);
    return ok;
}

} // namespace zok::write
