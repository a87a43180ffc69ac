// file.h - file handles, directories and file attributes over POSIX.
//
// The programs think in DOS terms: numbered handles, 32-bit positions, a DOS
// attribute byte and a DOS date and time word. This layer maps them onto
// POSIX once, so no other folder includes an OS header. Every call returns an
// IoStatus; nothing throws and nothing prints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"

namespace platform {

enum class IoStatus : uint8_t {
    ok,
    not_found,    // the file or a directory on its path does not exist
    exists,       // create-new of a name that exists
    denied,       // permission or read-only file system
    is_directory, // a directory where a file was meant
    disk_full,    // ENOSPC, EDQUOT, EFBIG
    io_error,     // EIO and everything not named above
    link_in_path, // a symbolic link stands where a name beneath a
                  // destination goes on (beneath.h)
    interrupted,  // a signal interrupted a call that waited, and the program
                  // does not go on with it (device_error.h)
};

// A short English text for a status, for messages ("permission denied").
const char* io_status_text(IoStatus status);

struct File {
    int fd = -1;
};

inline bool is_open(File f) { return f.fd >= 0; }

// File attributes are DOS attribute bytes, as archives store them
// (archive/format.h, dos_attr_*).

// Opens an existing file for reading. Other processes may still read it.
IoStatus file_open_read(const char* path, File* out);

// Creates a file for writing, truncating one that exists. The read-only bit
// of attributes gives the file mode 0444; the handle returned can still write.
// Hidden, system and archive bits have no meaning here and are dropped.
IoStatus file_create(const char* path, uint8_t attributes, File* out);

// Like file_create, but fails with IoStatus::exists when the name exists
// (a link included: nothing is ever written through an existing name).
// owner_only makes the file with mode 0600 whatever the attributes say: for
// an entry whose own permissions are put on it once its data is written
// (file_set_permissions), so that a private file is never open to others
// on the way.
IoStatus file_create_new(const char* path, uint8_t attributes, File* out, bool owner_only = false);

// Creates a file without a name in directory, open for reading and writing:
// scratch space that disappears with its handle, however the program ends.
IoStatus file_create_scratch(const char* directory, File* out);

// Creates a file without a name in directory, open for reading and writing,
// with the permissions a new file gets (0666 less the umask), to be named by
// file_link_unnamed once it is complete: until then nothing of it outlives
// the program, however it ends, kill -9 included. False when the system or
// the file system has no such files (or the call fails otherwise): the
// caller then goes the named way, whose failure tells what is wrong.
bool file_create_unnamed(const char* directory, File* out);

// Gives a file made by file_create_unnamed the name path, in the folder it
// was made in. IoStatus::exists when the name is taken: nothing is ever
// replaced.
IoStatus file_link_unnamed(File f, const char* path);

// Replaces whatever has the name by a new file: a link (dangling or not) is
// removed, never followed, and a file that is there goes, so the new one
// gets the attributes asked for. A file this process may not write is left
// as it is (IoStatus::denied), as a truncating create would leave it, and a
// directory too (IoStatus::is_directory). Then like file_create_new.
IoStatus file_create_anew(const char* path, uint8_t attributes, File* out, bool owner_only = false);

// Reads up to size bytes; *got is 0 at end of file. A short count is not an
// error.
IoStatus file_read(File f, void* buffer, size_t size, size_t* got);

// Reads up to size bytes at position without using or moving the file's
// position, until size bytes are in or the file ends; *got says how many
// came. Readers that interleave reads of several places of one file use it.
IoStatus file_read_at(File f, uint64_t position, void* buffer, size_t size, size_t* got);

// Reads until size bytes are in or the file ends; *got says how many came.
// A failed read returns its status with *got holding what came before it.
IoStatus file_read_full(File f, void* buffer, size_t size, size_t* got);

// Writes size bytes; *written says how many went out. A short write with
// IoStatus::ok means the device took no more (a full disk).
IoStatus file_write(File f, const void* data, size_t size, size_t* written);

// Moves to an absolute position; every 32-bit position can be reached.
IoStatus file_seek(File f, uint32_t position);

// Moves forward or back by delta from the current position.
IoStatus file_skip(File f, int64_t delta);

IoStatus file_tell(File f, uint32_t* position);

// Size of the open file, cut to 32 bits is the caller's business.
IoStatus file_size(File f, uint64_t* size);

// Sets the modification time from a DOS time word and date word (local time).
IoStatus file_set_dos_time(File f, uint16_t dos_time, uint16_t dos_date);

// Lets file_set_dos_time keep what each DOS date and time converted to, for
// the rest of the run: for a program whose time zone stays as it is while it
// runs and that sets the times of many files, as the C library otherwise
// looks at the zone again for every one (and threads wait for each other
// there). Threads may share what is kept; the call comes before any thread
// that sets times starts.
void keep_dos_time_conversions();

void file_close(File* f);

// Closes and tells whether the system could finish the file (a network
// file system may report a failed write only here). The handle is closed
// either way.
IoStatus file_close_checked(File* f);

IoStatus file_delete(const char* path);

IoStatus file_rename(const char* from, const char* to);

// Renames from to to only when nothing has the name to (IoStatus::exists
// otherwise), in one step: of two programs that move a file to the same
// name at the same time, one gets it and the other is told.
IoStatus file_rename_new(const char* from, const char* to);

// Makes one directory (mode 0777 before the umask). An existing name gives
// IoStatus::exists.
IoStatus make_directory(const char* path);

// Makes every directory named by the part of path in front of a '/', from
// left to right (the parents of the file or directory path names). Returns
// the status of the first one that could not be made and does not exist as
// a directory already, else ok; the directories before it are made.
IoStatus make_parent_directories(const char* path);

// True when path names a directory, or a link to one.
bool directory_exists(const char* path);

// What the writer needs to know of a name on disk.
struct FileInfo {
    bool is_directory = false;
    bool is_regular = false;
    bool is_link = false;     // a symbolic link (not followed)
    uint64_t size = 0;
    uint8_t attributes = 0;   // DOS bits: read-only, directory
    uint16_t mode = 0;        // st_mode & 0xFFFF: the file type and permission bits
    // Whether the file is marked as not to be written: no write permission
    // for anyone (POSIX), the read-only attribute (Windows). The mark, not
    // whether a write would pass: root may write any file.
    bool read_only = false;
    uint64_t device = 0;      // with inode: which file it is, whatever its name
    uint64_t inode = 0;
    uint16_t dos_time = 0;    // modification time, local
    uint16_t dos_date = 0;
};

// Looks at a name without following a final link.
IoStatus file_info(const char* path, FileInfo* out);

// Looks at what a name stands for, following links (is_link is never set);
// a link to nothing gives not_found.
IoStatus file_info_followed(const char* path, FileInfo* out);

// Calls visit(context, name) for every entry of a directory except "." and
// "..", in byte order of the names so that results do not depend on the file
// system. Returns the status of opening the directory.
IoStatus list_directory(const char* path, void (*visit)(void* context, const char* name),
                        void* context);

// DOS time and date words of a moment given as seconds since the epoch.
void unix_to_dos_time(int64_t seconds, uint16_t* dos_time, uint16_t* dos_date);

} // namespace platform
