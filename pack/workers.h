// workers.h - the threads that pack segments, and the jobs they take.
//
// These are the only threads of the project, and only zok starts them. The
// segment engine (segment_engine.h) cuts the input into segments (pack.h)
// and hands each to the workers as a SegmentJob; it takes the results back
// in the order it handed them out and joins them. A job's result depends on nothing but the
// job (its bytes, its parts, its options and, for an audio stream, the state
// the job before it left), so the archive is the same whatever the number of
// workers and whichever worker packs what. With one worker there is no
// thread at all: jobs are packed on the main thread as they are handed out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/pack.h"

namespace zok::pack {

struct SegmentJob {
    // What is packed: the history, then the parts' bytes.
    std::vector<uint8_t> data;
    size_t history = 0;
    std::vector<SegmentPart> parts;
    std::vector<size_t> part_items; // the caller's number of the item each part belongs to
    PackOptions options;
    // Audio streams go on from the state the segment before ended in;
    // everything else is packed on its own.
    bool carried = false;
    std::unique_ptr<StreamState> start{new StreamState()};

    // The result, valid once done.
    SegmentOutput out;
    std::unique_ptr<StreamState> end{new StreamState()};
    bool done = false;
};

struct PackingWorkers {
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Packer>> packers; // one per thread, or one for the main thread
    std::mutex lock;
    std::condition_variable work_ready;
    std::condition_variable work_done;
    std::deque<SegmentJob*> queue;
    bool stopping = false;
};

// Starts count workers (count 1: none, jobs run on the caller's thread).
void workers_start(PackingWorkers* w, int count);

// Hands a job over; it is packed now (one worker) or by the next free thread.
void workers_submit(PackingWorkers* w, SegmentJob* job);

// Waits until the job is packed.
void workers_wait(PackingWorkers* w, SegmentJob* job);

// Lets the threads finish the job each one has in hand and ends them; jobs
// still queued are dropped unpacked.
void workers_stop(PackingWorkers* w);

// The number of processors present, the default count.
int workers_default_count();

} // namespace zok::pack
