// entry_jobs.cpp - one entry read (and, for x, written) by a job, and the
// threads that run jobs.
//
// One lock guards the queue and the count of idle workers; a worker holds
// it only to take a batch, never while it reads or writes. Waking a thread
// costs a system call on either side, so jobs go out in batches, one wake
// for each, and a worker wakes the main thread only for the job it waits
// for: the job's done flag and the job awaited are atomics, and whoever
// sets theirs second sees the other's.
#include "tools/zok/entry_jobs.h"

#include "platform/file.h"
#include "platform/path.h"
#include "platform/program_end.h"

namespace zok_cli {

namespace {

struct Sink {
    EntryJob* job;
    const JobRules* rules;
    const JobTools* tools;
    const zok::EntryStream* stream;
};

// The sink of an entry's data; false stops the reading (a failed write).
bool write_data(void* context, const uint8_t* data, size_t count) {
    Sink* s = static_cast<Sink*>(context);
    s->job->produced += count;
    if (s->tools->progress)
        progress_set(s->tools->progress, *s->tools->bytes_before + s->stream->position);
    zok::extract::EntryOutput* out = s->job->out.get();
    if (out == nullptr || !zok::extract::output_is_open(*out)) return true;
    size_t written = 0;
    platform::IoStatus status = platform::file_write(out->file, data, count, &written);
    if (status == platform::IoStatus::ok && written == count) return true;
    s->job->write_status = status == platform::IoStatus::ok ? platform::IoStatus::disk_full : status;
    return false;
}

bool keep_reading(void* context) {
    return !static_cast<Sink*>(context)->rules->stop.load(std::memory_order_relaxed);
}

void run_job(EntryJob& job, const JobRules& rules, const JobTools& tools, HeldFolder* held) {
    if (rules.stop.load()) return;
    if (!job.relative.empty()) {
        open_job_file(job, rules, held);
        if (job.opened != Opened::open) return;
    }
    read_job(job, job.at, rules, tools);
}

void worker_loop(JobWorkers* w, JobWorkers::Worker* me) {
    JobTools tools;
    tools.work = me->work.get();
    tools.cipher = &me->cipher;
    HeldFolder held;
    std::unique_lock<std::mutex> hold(w->lock);
    for (;;) {
        while (!w->stopping && w->queue.empty()) {
            ++w->idle;
            w->work_ready.wait(hold);
            --w->idle;
        }
        if (w->stopping) {
            platform::folder_close(&held.folder);
            return;
        }
        JobBatch batch = std::move(w->queue.front());
        w->queue.pop_front();
        hold.unlock();
        for (EntryJob* job : batch) {
            if (w->rules->stop.load()) break;
            run_job(*job, *w->rules, tools, &held);
            job->done.store(true);
            if (w->awaited.load() == job) {
                // Under the lock, so that the main thread is either asleep
                // already or has not yet looked at the flag.
                std::lock_guard<std::mutex> wake(w->lock);
                w->job_done.notify_one();
            }
        }
        hold.lock();
    }
}

} // namespace

void open_job_file(EntryJob& job, const JobRules& rules, HeldFolder* held) {
    if (!job.out) job.out.reset(new zok::extract::EntryOutput());
    const zok::FileHeader& h = job.at.entry;
    const uint8_t attributes = uint8_t(h.attributes & zok::dos_attr_read_only);
    const size_t slash = platform::path_last_separator(job.relative);
    const std::string folder = slash == std::string::npos ? "" : job.relative.substr(0, slash);
    if (held != nullptr && job.existing == zok::extract::Existing::fail && folder != held->path) {
        platform::folder_close(&held->folder);
        held->path = folder;
        if (platform::folder_open_beneath(rules.destination->folder, folder.c_str(), false, &held->folder) !=
            platform::IoStatus::ok)
            held->folder = platform::Folder();
    }
    // Where the folder cannot be held, the making of the file tells why.
    if (held != nullptr && job.existing == zok::extract::Existing::fail && platform::is_open(held->folder)) {
        const char* name = job.relative.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        job.open_status =
            zok::extract::open_output_in(job.out.get(), held->folder, name, attributes, h, job.existing);
    } else {
        job.open_status = zok::extract::open_output(job.out.get(), *rules.destination,
                                                    job.relative.c_str(), attributes, h, job.existing, true);
    }
    switch (job.open_status) {
    case platform::IoStatus::ok: job.opened = Opened::open; break;
    case platform::IoStatus::exists: job.opened = Opened::exists; break;
    default: job.opened = Opened::failed; break;
    }
    if (job.opened != Opened::open) job.out.reset();
}

void read_job(EntryJob& job, zok::ArchiveReader& r, const JobRules& rules, const JobTools& tools) {
    zok::EntryStream s;
    Sink sink = {&job, &rules, &tools, &s};
    zok::EntryReading how;
    how.cipher = tools.cipher;
    how.password = rules.password;
    how.password_length = rules.password_length;
    how.sink = write_data;
    how.after_read = keep_reading;
    how.context = &sink;
    job.outcome = zok::read_entry(r, *tools.work, how, &s);
    job.read = true;
    job.packed_end = s.position;
    zok::extract::EntryOutput* out = job.out.get();
    if (out == nullptr) return;
    if (job.outcome.status != zok::ReadStatus::ok || job.outcome.stopped || !job.outcome.crc_ok) {
        zok::extract::abandon_output(out);
        job.out.reset();
        return;
    }
    // After a volume change the header in effect is the last part's.
    zok::extract::finish_output(out, r.entry);
    if (zok::extract::output_waits(*out)) return;
    job.made = true;
    job.out.reset();
}

void jobs_start(JobWorkers* w, int count, JobRules* rules) {
    w->rules = rules;
    w->stopping = false;
    for (int i = 0; i < count; ++i) w->workers.emplace_back(new JobWorkers::Worker());
    platform::hold_ending_signals();
    for (int i = 0; i < count; ++i) w->threads.emplace_back(worker_loop, w, w->workers[size_t(i)].get());
    platform::release_ending_signals();
}

void jobs_submit(JobWorkers* w, JobBatch batch) {
    bool wake;
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->queue.push_back(std::move(batch));
        wake = w->idle > 0;
    }
    if (wake) w->work_ready.notify_one();
}

bool jobs_wait(JobWorkers* w, const EntryJob* job, std::chrono::milliseconds budget) {
    if (job->done.load()) return true;
    std::unique_lock<std::mutex> hold(w->lock);
    w->awaited.store(job);
    bool done = w->job_done.wait_for(hold, budget, [job] { return job->done.load(); });
    w->awaited.store(nullptr);
    return done;
}

void jobs_stop(JobWorkers* w) {
    {
        std::lock_guard<std::mutex> hold(w->lock);
        w->stopping = true;
    }
    w->work_ready.notify_all();
    for (std::thread& t : w->threads) t.join();
    w->threads.clear();
}

} // namespace zok_cli
