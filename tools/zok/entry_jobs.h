// entry_jobs.h - reading the entries of zok t and x, on the main thread or
// on workers.
//
// The walk over the archive stays on the main thread (read_commands.cpp):
// it decides in archive order what becomes of each entry and says so in
// archive order. What takes the time, reading an entry's data, unpacking
// it, checking its CRC and, for x, creating, writing and finishing its
// file, is an EntryJob, which the walk runs itself or hands to the workers.
// A job reads through a copy of the walk's reader as it stood at the entry,
// with a Workspace and a CipherState of its own; every read is positioned,
// so the jobs of one archive share its open file. A job never asks and
// never prints: everything it did is in the job when it is done.
//
// For x a job creates its file beneath the destination (extract/), as new
// or as the replacement of a file that is there. A new file is complete and
// kept when the job is done; a replacement waits under its temporary name
// for the main thread to put it in place, so that old files are replaced in
// archive order. A job whose reading is stopped or fails leaves nothing.
//
// Workers hold back the signals that end the program for their whole
// life: such a signal reaches the main thread, which decides when to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/cipher.h"
#include "archive/entry_reader.h"
#include "archive/reader.h"
#include "extract/entry_output.h"
#include "tools/zok/progress.h"

namespace zok_cli {

// What came of creating a job's file.
enum class Opened : uint8_t {
    none,       // no file: t, or an entry that is only read
    open,       // created (and, once the job is done, written)
    exists,     // the name is taken and nothing was touched: the main thread decides
    kept,       // the name is taken and the user keeps the file
    not_asked,  // the name is taken and nobody could be asked
    failed,     // not created: open_status says why
};

struct EntryJob {
    // The walk's reader at the entry: its header, name and data.
    zok::ArchiveReader at;
    // x: the file's path beneath the destination; empty: only read.
    std::string relative;
    zok::extract::Existing existing = zok::extract::Existing::fail;

    // What came of it.
    Opened opened = Opened::none;
    platform::IoStatus open_status = platform::IoStatus::ok;
    zok::EntryOutcome outcome;
    bool read = false;  // the data was read (outcome holds what came of it)
    platform::IoStatus write_status = platform::IoStatus::ok;
    uint64_t produced = 0;      // bytes unpacked
    uint32_t packed_end = 0;    // where the reading ended in the volume
    bool made = false;          // a new file stands at relative, complete
    std::unique_ptr<zok::extract::EntryOutput> out;  // open, or waiting to be put in place
    std::atomic<bool> done{false};
};

// What every job of a run shares.
struct JobRules {
    const zok::extract::Destination* destination = nullptr;
    const char* password = nullptr;  // null: enciphered data is read as it is
    size_t password_length = 0;
    // Set by the main thread to stop the jobs under way: they stop reading
    // and leave nothing.
    std::atomic<bool> stop{false};
};

// A reader's own tools. progress, when set, follows the reading (the main
// thread's jobs); bytes_before is what the volumes before this one hold.
struct JobTools {
    zok::Workspace* work = nullptr;
    zok::CipherState* cipher = nullptr;
    Progress* progress = nullptr;
    const uint64_t* bytes_before = nullptr;
};

// The folder a worker holds open for the new files of one folder in turn.
struct HeldFolder {
    platform::Folder folder;
    std::string path;  // beneath the destination
};

// Creates the job's file under job.existing: opened is open, exists or
// failed. held, when given, serves a new file in its folder (opened for
// it when the folder differs); a replacement is made in a folder of its own,
// as it outlives the job.
void open_job_file(EntryJob& job, const JobRules& rules, HeldFolder* held = nullptr);

// Reads the entry through r (job.at, or the walk's own reader for an entry
// that must be read there) into the job's open file, if any, and finishes
// the file or takes it away.
void read_job(EntryJob& job, zok::ArchiveReader& r, const JobRules& rules, const JobTools& tools);

// Jobs handed out together, run in their order by one worker: a run of
// entries, for x of one folder, since threads that create files in one
// folder wait for each other in the system.
using JobBatch = std::vector<EntryJob*>;

// The threads that run batches of jobs, first in, first out.
struct JobWorkers {
    struct Worker {
        std::unique_ptr<zok::Workspace> work{new zok::Workspace()};
        zok::CipherState cipher = {};
    };
    JobRules* rules = nullptr;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable work_ready;
    std::condition_variable job_done;
    std::deque<JobBatch> queue;
    int idle = 0;                               // workers waiting for a batch
    std::atomic<const EntryJob*> awaited{nullptr};  // the job the main thread waits for
    bool stopping = false;
};

// Starts count threads, with the signals that end the program held back.
void jobs_start(JobWorkers* w, int count, JobRules* rules);

// Hands a batch over (and wakes an idle worker for it).
void jobs_submit(JobWorkers* w, JobBatch batch);

// Waits at most budget for the job to be done; true when it is.
bool jobs_wait(JobWorkers* w, const EntryJob* job, std::chrono::milliseconds budget);

// Ends the threads once each has finished (or, with rules->stop, stopped)
// the job in hand; the jobs behind it are left as they are, not run.
void jobs_stop(JobWorkers* w);

} // namespace zok_cli
