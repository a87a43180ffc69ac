// add_entries.cpp - reading, cutting into segments, joining and writing.
//
// Cutting depends only on the bytes read: a segment takes up to
// segment_bytes of input, from one entry or (small entries) from several; an
// entry of a solid archive continues the stream of the entries before it,
// every other entry starts a stream of its own. A segment that continues a
// stream carries the stream's last 64 KiB as its history. A full segment
// waits until the next bytes arrive, so whether its last part ends its entry
// is known before it is handed out.
//
// Joining takes the packed segments in the order they were cut. A segment
// packed on its own starts with a table header that the stream reaches
// through the new-tables symbol of the tables the segment before ended
// with; the joiner writes that symbol (pack.h). Each entry's data is then
// padded to a byte. In an archive that is not solid an entry that packing
// would not shrink is stored: its bytes are still in the segment when it
// fitted one, else the file is read once more and must give the same bytes.
#include "tools/zok/add_entries.h"

#include <algorithm>
#include <deque>
#include <memory>

#include "archive/crc32.h"
#include "archive/format.h"
#include "pack/bit_writer.h"
#include "pack/pack.h"
#include "tools/zok/encrypt.h"
#include "tools/zok/entry_data.h"
#include "tools/zok/packing_workers.h"
#include "tools/zok/spool.h"

namespace zok {

namespace {

using platform::io_status_text;

constexpr size_t read_piece = 256 * 1024;
// Stored data read with -m0 is kept for the output up to this size; larger
// files are read again.
constexpr size_t stored_keep_limit = pack::segment_bytes;

struct Item {
    const zok_cli::InputEntry* input = nullptr;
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
    std::string message;
    pack::PackOptions options;
    PackingWorkers workers;
    size_t max_in_flight = 2;

    std::deque<Item> items; // not yet written, in input order
    size_t first_item = 0;  // number of items.front()
    bool stream_started = false;

    std::unique_ptr<SegmentJob> filling;
    std::deque<std::unique_ptr<SegmentJob>> in_flight;
    std::vector<std::unique_ptr<SegmentJob>> spare;
    // Of the last segment joined: its tables' new-tables symbol, and the
    // state an audio stream goes on from.
    uint32_t join_code = 0;
    int join_length = 0;
    std::unique_ptr<pack::StreamState> last_end{new pack::StreamState()};
};

Item& item(Run& r, size_t number) { return r.items[number - r.first_item]; }

bool encrypting(const Run& r) { return !r.settings->password.empty(); }

size_t stored_cost(const Run& r, size_t size) {
    return encrypting(r) ? cipher_padded_size(size) : size;
}

std::unique_ptr<SegmentJob> new_job(Run& r) {
    std::unique_ptr<SegmentJob> job;
    if (r.spare.empty()) {
        job.reset(new SegmentJob());
        job->data.reserve(pack::segment_history_bytes + pack::segment_bytes);
    } else {
        job = std::move(r.spare.back());
        r.spare.pop_back();
    }
    job->data.clear();
    job->history = 0;
    job->parts.clear();
    job->part_items.clear();
    job->carried = false;
    job->done = false;
    return job;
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
    const bool dataless = (it.entry.attributes & (platform::dos_attr_directory |
                                                  platform::dos_attr_volume_label)) != 0;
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
    if (!ok) r.message = r.out->message;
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

bool join_oldest(Run& r) {
    std::unique_ptr<SegmentJob> job = std::move(r.in_flight.front());
    r.in_flight.pop_front();
    workers_wait(&r.workers, job.get());
    size_t at = job->history;
    for (size_t i = 0; i < job->parts.size(); ++i) {
        const pack::SegmentPart& part = job->parts[i];
        const pack::PartBits& bits = job->out.parts[i];
        Item& it = item(r, job->part_items[i]);
        if (i == 0 && !part.new_stream && !job->carried)
            pack::put_bits(&it.bits, r.join_code, r.join_length);
        // Every part begins on a byte of the segment's output.
        pack::append_bits(&it.bits, job->out.bytes.data() + bits.begin / 8, bits.end - bits.begin);
        if (part.ends_item) {
            pack::flush_bits(&it.bits);
            it.packed_done = true;
            // An entry that is not worth packing is stored; its bytes are
            // at hand when the segment holds all of them.
            if (!r.settings->solid && part.starts_item &&
                stored_cost(r, size_t(spool_size(it.packed))) >= stored_cost(r, it.size)) {
                it.kept.assign(job->data.begin() + long(at), job->data.begin() + long(at + part.size));
                it.has_kept = true;
            }
        }
        platform::IoStatus status = platform::IoStatus::ok;
        if (!spool_settle(&it.packed, &status)) {
            r.message = "cannot hold the packed data of " + it.input->disk_path + " in a scratch file: " +
                        io_status_text(status);
            return false;
        }
        at += part.size;
    }
    pack::join_symbol(*job->end, &r.join_code, &r.join_length);
    std::swap(r.last_end, job->end);
    r.spare.push_back(std::move(job));
    return write_ready(r);
}

bool submit(Run& r, std::unique_ptr<SegmentJob> job) {
    job->options = r.options;
    job->carried = r.settings->audio && !job->parts[0].new_stream;
    if (job->carried) {
        // Audio mode goes on from the state the segment before left.
        if (!r.in_flight.empty()) {
            workers_wait(&r.workers, r.in_flight.back().get());
            *job->start = *r.in_flight.back()->end;
        } else {
            *job->start = *r.last_end;
        }
    }
    workers_submit(&r.workers, job.get());
    r.in_flight.push_back(std::move(job));
    while (r.in_flight.size() > r.max_in_flight)
        if (!join_oldest(r)) return false;
    return true;
}

// ---- cutting ------------------------------------------------------------------

// The next segment after full, whose bytes go on with the stream of its
// last part or not: it starts with that stream's last 64 KiB as history.
void start_after(const SegmentJob& full, bool same_stream, SegmentJob* next) {
    if (!same_stream) return;
    size_t stream_first = 0;
    size_t at = full.history;
    for (const pack::SegmentPart& part : full.parts) {
        if (part.new_stream) stream_first = at;
        at += part.size;
    }
    size_t keep = std::min(pack::segment_history_bytes, full.data.size() - stream_first);
    next->data.assign(full.data.end() - long(keep), full.data.end());
    next->history = keep;
}

bool add_bytes(Run& r, size_t number, const uint8_t* bytes, size_t n, uint32_t* fed) {
    Item& it = item(r, number);
    while (n > 0) {
        if (!r.filling) r.filling = new_job(r);
        SegmentJob* job = r.filling.get();
        size_t used = job->data.size() - job->history;
        if (used == pack::segment_bytes) {
            bool same_stream = job->part_items.back() == number || it.solid;
            std::unique_ptr<SegmentJob> next = new_job(r);
            start_after(*job, same_stream, next.get());
            std::unique_ptr<SegmentJob> full = std::move(r.filling);
            r.filling = std::move(next);
            if (!submit(r, std::move(full))) return false;
            continue;
        }
        if (job->parts.empty() || job->part_items.back() != number) {
            pack::SegmentPart part;
            part.starts_item = *fed == 0;
            part.new_stream = part.starts_item && !it.solid;
            // A new stream has no history.
            if (job->parts.empty() && part.new_stream) {
                job->data.clear();
                job->history = 0;
            }
            job->parts.push_back(part);
            job->part_items.push_back(number);
        }
        size_t take = std::min(n, pack::segment_bytes - used);
        job->data.insert(job->data.end(), bytes, bytes + take);
        job->parts.back().size += uint32_t(take);
        *fed += uint32_t(take);
        bytes += take;
        n -= take;
    }
    return true;
}

void end_item(Run& r, size_t number, uint32_t fed) {
    Item& it = item(r, number);
    it.read_done = true;
    if (fed == 0) {
        it.packed_done = true;
        return;
    }
    // The item's last part is in the segment being filled: a full one is
    // handed out only when more bytes come.
    r.filling->parts.back().ends_item = true;
}

// ---- reading ------------------------------------------------------------------

const char grew_text[] = " grew to 2 GiB or more while it was read; an entry holds less";

void tell_reading(const Run& r, const zok_cli::InputEntry& input, size_t bytes) {
    if (r.settings->reading) r.settings->reading(r.settings->reading_context, input, bytes);
}

// A stored file of a plain archive: straight from the file into the archive.
// Nothing is waiting to be written then, so it goes out at once.
bool copy_item(Run& r, const zok_cli::InputEntry& input) {
    platform::File in;
    platform::IoStatus status = platform::file_open_read(input.disk_path.c_str(), &in);
    if (status != platform::IoStatus::ok) {
        r.message = "cannot read " + input.disk_path + ": " + io_status_text(status);
        return false;
    }
    struct Listener {
        const Run* r;
        const zok_cli::InputEntry* input;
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
        if (r.out->w.out.status == platform::IoStatus::ok) r.message = input.disk_path + grew_text;
        else r.message = "cannot read " + input.disk_path + ": " + io_status_text(r.out->w.out.status);
        return false;
    }
    if (r.out->w.out.failed) {
        r.message = output_failure_text(*r.out);
        return false;
    }
    r.out->volume_used = true;
    return true;
}

bool read_item(Run& r, size_t number, std::vector<uint8_t>* piece) {
    Item& it = item(r, number);
    const zok_cli::InputEntry& input = *it.input;
    platform::File in;
    platform::IoStatus status = platform::file_open_read(input.disk_path.c_str(), &in);
    if (status != platform::IoStatus::ok) {
        r.message = "cannot read " + input.disk_path + ": " + io_status_text(status);
        return false;
    }
    it.packs = r.settings->level > 0;
    it.solid = r.settings->solid && r.stream_started;
    it.has_kept = !it.packs;
    uint32_t fed = 0;
    for (;;) {
        size_t got = 0;
        status = platform::file_read(in, piece->data(), piece->size(), &got);
        if (status != platform::IoStatus::ok) {
            r.message = "cannot read " + input.disk_path + ": " + io_status_text(status);
            platform::file_close(&in);
            return false;
        }
        if (got == 0) break;
        if (it.size + uint64_t(got) > longest_entry) {
            r.message = input.disk_path + grew_text;
            platform::file_close(&in);
            return false;
        }
        it.crc = crc32_update(it.crc, piece->data(), got);
        it.size += uint32_t(got);
        tell_reading(r, input, got);
        if (it.packs) {
            if (!add_bytes(r, number, piece->data(), got, &fed)) {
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
    if (fed > 0) r.stream_started = true;
    if (it.packs) end_item(r, number, fed);
    else it.read_done = true;
    return true;
}

bool run_inputs(Run& r, const std::vector<zok_cli::InputEntry>& inputs) {
    std::vector<uint8_t> piece(read_piece);
    for (const zok_cli::InputEntry& input : inputs) {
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
        it.packed.directory = r.out->setup.path;
        size_t slash = it.packed.directory.rfind('/');
        it.packed.directory = slash == std::string::npos ? "." : it.packed.directory.substr(0, slash + 1);
        it.bits.out = &it.packed.memory;
        if (input.info.is_directory) {
            it.read_done = true;
            it.packed_done = true;
        } else if (!read_item(r, number, &piece)) {
            return false;
        }
        if (!write_ready(r)) return false;
    }
    if (r.filling && !r.filling->parts.empty() && !submit(r, std::move(r.filling))) return false;
    while (!r.in_flight.empty())
        if (!join_oldest(r)) return false;
    return write_ready(r);
}

} // namespace

Entry entry_for_input(const zok_cli::InputEntry& input) {
    Entry e;
    e.name = input.dos_name;
    if (input.info.is_directory)
        e.attributes = platform::dos_attr_directory;
    else
        e.attributes = uint8_t(platform::dos_attr_archive |
                               (input.info.attributes & platform::dos_attr_read_only));
    e.file_time = uint32_t(input.info.dos_date) << 16 | input.info.dos_time;
    e.host_system = host_unix;
    e.unix_mode = input.info.mode;
    e.method = method_stored;
    e.version_needed = format_version;
    return e;
}

bool add_entries(const AddSettings& settings, const std::vector<zok_cli::InputEntry>& inputs,
                 OutputSet* out, std::string* message) {
    Run r;
    r.settings = &settings;
    r.out = out;
    r.options.level = settings.level;
    r.options.audio = settings.audio;
    r.options.guard_tail = !settings.password.empty();
    int workers = settings.level > 0 ? std::max(1, settings.workers) : 1;
    r.max_in_flight = size_t(2 * workers);
    workers_start(&r.workers, workers);
    bool ok = run_inputs(r, inputs);
    workers_stop(&r.workers);
    if (!ok) *message = r.message;
    return ok;
}

} // namespace zok
