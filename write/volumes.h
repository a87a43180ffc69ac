// volumes.h - the files an archive goes into: one archive, or a multi-volume
// set whose volumes stay below a size limit, each with its own authenticity
// block.
//
// Every volume is written as a file without a name in the folder of its
// final one (where the file system has such files) and named only when the
// whole set has gone out, so that nothing is left of a failed run, however
// it ends, kill -9 included. A file that replaces an archive gets a
// temporary name just before it is renamed over the old one (a rename
// needs a name), and a volume set keeps its volumes open until the end, up
// to a number of them; beyond that, and where the file system has no
// unnamed files, a volume is given a temporary name beside its final one
// when it is closed. Every temporary name is registered with the program's
// end (platform/program_end.h) as it is made, with the signals that end the
// program held back between the two, so a failure or a signal deletes it;
// so are the final names of a set until every volume has its own, so a
// set is whole or absent. Volumes after the
// first are named by next_volume_name (NAME.EXE or NAME.ZOK, then NAME.Z00,
// NAME.Z01, ...), the names a reader derives from the volume it leaves.
//
// An entry that does not fit goes on in the next volume: each part's header
// has continues_in_next except the last, its packed_size counts the part,
// and all of them carry the whole entry's unpacked_size and data_crc. A
// reader moves to the next volume only while it reads an entry's data, when
// a request for packed data runs past the part it has, and never between
// entries: so every volume but the last ends inside an entry's data, before
// the last byte a reader will ask for (EntryData::split_limit). To keep that
// true when the next entry's header does not fit, the last bytes of the
// latest entry with data, and the headers of entries without data behind
// it, are held back until the next entry with data is placed; when it does
// not fit, the held entry goes on in the next volume with them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "write/authenticity.h"
#include "write/status.h"
#include "write/writer.h"

namespace zok::write {

struct OutputSetup {
    std::string path;        // the archive; the first volume of a set
    std::string stub;        // bytes in front of the first volume's archive
    bool executable = false; // make the first volume executable
    ArchiveOptions first;    // main header and comment of the first volume
    uint32_t volume_size = 0; // 0: a single file of any size
    bool authenticity = false;
    AuthenticityMaker maker;
    // Updating: the archive replaces the file of its name (a single file,
    // never a set), and gets the permission bits that file had.
    bool replaces = false;
    uint16_t permissions = 0;
};

// One entry as it goes into the archive. Its data (packed or stored,
// padded and enciphered) is handed out in order by read, so no entry has to
// be held in memory whole.
struct EntryData {
    Entry entry;           // method and flags set
    uint32_t size = 0;     // bytes of data
    uint32_t unpacked_size = 0;
    uint32_t data_crc = 0;
    // Volume boundaries only before this offset into the data (at most at
    // split_limit - 1, where a reader surely asks for a byte): a reader
    // asks for every byte in front of it, maybe for none behind it.
    uint32_t split_limit = 0;
    // Fills destination with the next count bytes of the data; false (with
    // *failure set) when they cannot be had.
    bool (*read)(void* context, uint8_t* destination, size_t count, Failure* failure) = nullptr;
    void* context = nullptr;
};

// EntryData::read over bytes in memory (context: a MemoryData).
struct MemoryData {
    const uint8_t* bytes = nullptr;
    size_t at = 0;
};
bool read_memory_data(void* context, uint8_t* destination, size_t count, Failure* failure);

// The end of the open volume not yet written (see the top of this file).
struct HeldEntry {
    Entry entry;
    uint32_t unpacked_size = 0;
    uint32_t data_crc = 0;
};
struct HeldTail {
    bool held = false;           // an entry's last bytes are held
    HeldEntry last;              // that entry (the fields of its last part)
    uint32_t header_at = 0;      // where its last part's header is
    uint32_t part_size = 0;      // the packed_size written there, tail included
    std::vector<uint8_t> bytes;  // the tail
    std::vector<HeldEntry> dataless; // entries without data behind it
};

// A volume written whole, waiting for its final name.
struct ClosedVolume {
    std::string final_path;
    std::string temp_path;  // empty: it has no name yet, and file is open
    platform::File file;    // the file without a name
    int slot = -1;          // the removal of temp_path at an early end (program_end.h)
};

struct OutputSet {
    OutputSetup setup;
    HeldTail tail;
    ArchiveWriter w;              // the open volume
    platform::File file;
    std::string final_path;       // of the open volume
    std::string temp_path;        // empty while the open volume has no name
    int temp_slot = -1;           // the open volume's removal at an early end
    bool volume_open = false;
    bool volume_used = false;     // the open volume holds an entry
    std::vector<ClosedVolume> closed;
    uint64_t bytes_closed = 0;    // the sizes of the volumes closed, summed
    Failure failure;              // what went wrong
};

// Each of these returns false with s->failure set when the run must stop;
// the caller then abandons the output.

// Opens the first volume and writes the stub and the archive's headers.
bool output_begin(OutputSet* s, const OutputSetup& setup);

// Adds an entry, split over volumes as needed.
bool output_add(OutputSet* s, const EntryData& e);

// Appends bytes as they are to the open volume of a single-file output:
// the blocks of an entry copied from another archive.
bool output_append_copied(OutputSet* s, const void* data, size_t size);

// Ends the open volume (authenticity block, executable bit) and gives
// every volume its final name.
bool output_finish(OutputSet* s);

// Deletes whatever was written; for every failure path.
void output_abandon(OutputSet* s);

// False, with s->failure set, when the open volume's writer has failed.
bool output_writer_ok(OutputSet* s);

} // namespace zok::write
