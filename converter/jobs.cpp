// jobs.cpp - workers for -j: starting them, showing their output in order,
// stopping them.
#include "converter/jobs.h"

#include <set>

#include "converter/report.h"
#include "platform/program_end.h"
#include "platform/run.h"

namespace zokconv {

namespace {

struct Job {
    std::string path;
    std::string target; // the new archive's path
    platform::Worker worker;
    bool started = false;
    bool done = false;
    StepResult result = StepResult::done;
    bool failed = false; // it set the exit code
};

struct WorkContext {
    Run* run;
    const std::string* path;
    const std::string* report_file;
};

// A worker's exit code carries its result and whether it set the exit
// code; anything else (a worker that a signal ended) is a failure.
int worker_code(StepResult result, bool failed) { return int(result) * 2 + (failed ? 1 : 0); }

void read_worker_code(int code, StepResult* result, bool* failed) {
    const int results = int(StepResult::limit_reached) + 1;
    if (code < 0 || code >= 2 * results) {
        *result = StepResult::failed;
        *failed = true;
        return;
    }
    *result = StepResult(code / 2);
    *failed = code % 2 != 0;
}

int work(void* context) {
    WorkContext* c = static_cast<WorkContext*>(context);
    Run& run = *c->run;
    run.log_tag = *c->path;
    run.exit_code = 0;
    config_free(&run.config);
    if (load_config(run.config_path, &run.config) != ConfigStatus::ok) {
        report(run, "Cannot open " + run.config_path);
        return worker_code(StepResult::failed, true);
    }
    StepResult result = convert_and_report(run, *c->path, *c->report_file);
    config_free(&run.config);
    return worker_code(result, run.exit_code != 0);
}

// Shows what the workers wrote, in the order of the list: the first
// unfinished one's output as it comes, each later one's when its turn
// comes.
void show(const Run& run, std::vector<Job>& jobs, size_t* shown, size_t next) {
    while (*shown < next) {
        Job& job = jobs[*shown];
        if (!job.worker.text.empty()) {
            screen(run, job.worker.text);
            job.worker.text.clear();
        }
        if (!job.done) return;
        ++*shown;
    }
}

bool ends_run(StepResult result) {
    return result == StepResult::abort_run || result == StepResult::unsafe_removal;
}

} // namespace

StepResult convert_in_parallel(Run& run, const std::vector<std::string>& paths, unsigned jobs,
                               const std::string& report_file) {
    // The parent converts nothing: its comment file would only be in the way.
    release_comment_file(&run.config);
    std::vector<Job> all(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        all[i].path = paths[i];
        all[i].target = converted_path(run.config, paths[i]);
    }
    std::vector<WorkContext> contexts(all.size());
    std::set<std::string> in_flight;
    size_t next = 0, shown = 0, running = 0;
    size_t stop_from = all.size(); // archives from here on are not converted
    StepResult ending = StepResult::done;
    platform::Signal forwarded = platform::Signal::none;

    for (;;) {
        platform::Signal sig = platform::pending_deferred_signal();
        if (sig != platform::Signal::none && forwarded == platform::Signal::none) {
            forwarded = sig;
            for (size_t i = shown; i < next; ++i)
                if (!all[i].done) platform::signal_worker(all[i].worker, sig);
        }
        while (forwarded == platform::Signal::none && running < jobs && next < stop_from &&
               in_flight.count(all[next].target) == 0) {
            Job& job = all[next];
            contexts[next] = WorkContext{&run, &job.path, &report_file};
            if (!platform::start_worker(work, &contexts[next], &job.worker)) {
                if (running > 0) break; // again when one has ended
                report(run, "Cannot start a worker for " + job.path);
                job.done = job.failed = true;
                job.result = StepResult::failed;
                ++next;
                continue;
            }
            job.started = true;
            in_flight.insert(job.target);
            ++running;
            ++next;
        }
        show(run, all, &shown, next);
        if (running == 0) break;

        std::vector<platform::Worker*> watched;
        for (size_t i = shown; i < next; ++i)
            if (all[i].started && !all[i].done) watched.push_back(&all[i].worker);
        platform::watch_workers(watched.data(), watched.size(), 200);
        for (size_t i = shown; i < next; ++i) {
            Job& job = all[i];
            if (!job.started || job.done || !job.worker.ended) continue;
            job.done = true;
            --running;
            in_flight.erase(job.target);
            read_worker_code(job.worker.exit_code, &job.result, &job.failed);
            if (ends_run(job.result) && i < stop_from) {
                // As one at a time: nothing after this archive.
                stop_from = i + 1;
                ending = job.result;
                for (size_t k = i + 1; k < next; ++k)
                    if (!all[k].done)
                        platform::signal_worker(all[k].worker, platform::Signal::terminate);
            }
        }
    }
    show(run, all, &shown, next);
    for (const Job& job : all)
        if (job.failed) run.exit_code = 1;
    return ending;
}

} // namespace zokconv
