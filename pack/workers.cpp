// workers.cpp - a queue of segment jobs and the threads that take them.
//
// One lock guards the queue and every job's done flag; a worker holds it
// only to take a job and to mark it done, never while packing. Each worker
// keeps one Packer for all its jobs, so the large scratch tables are made
// once per thread.
#include "pack/workers.h"

namespace zok::pack {

namespace {

void pack_job(Packer* p, SegmentJob* job) {
    if (job->carried) static_cast<StreamState&>(*p) = *job->start;
    else begin_independent_segment(p);
    SegmentInput in;
    in.data = job->data.data();
    in.history = job->history;
    in.parts = job->parts.data();
    in.part_count = job->parts.size();
    pack_segment(p, in, job->options, &job->out);
    *job->end = *p;
}

void worker_loop(PackingWorkers* w, Packer* packer) {
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        w->work_ready.wait(hold, [w] { return w->stopping || !w->queue.empty(); });
        if (w->stopping) return;
        SegmentJob* job = w->queue.front();
        w->queue.pop_front();
        hold.unlock();
        pack_job(packer, job);
        hold.lock();
        job->done = true;
        w->work_done.notify_all();
    }
}

} // namespace

int workers_default_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : int(n);
}

void workers_start(PackingWorkers* w, int count) {
    w->stopping = false;
    if (count <= 1) {
        w->packers.emplace_back(new Packer());
        return;
    }
    for (int i = 0; i < count; ++i) w->packers.emplace_back(new Packer());
    for (int i = 0; i < count; ++i) w->threads.emplace_back(worker_loop, w, w->packers[size_t(i)].get());
}

void workers_submit(PackingWorkers* w, SegmentJob* job) {
    job->done = false;
    if (w->threads.empty()) {
        pack_job(w->packers[0].get(), job);
        job->done = true;
        return;
    }
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->queue.push_back(job);
    }
    w->work_ready.notify_one();
}

void workers_wait(PackingWorkers* w, SegmentJob* job) {
    if (w->threads.empty()) return;
    std::unique_lock<std::mutex> hold(w->lock);
    w->work_done.wait(hold, [job] { return job->done; });
}

void workers_stop(PackingWorkers* w) {
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->stopping = true;
        w->queue.clear();
    }
    w->work_ready.notify_all();
    for (std::thread& t : w->threads) t.join();
    w->threads.clear();
}

} // namespace zok::pack
