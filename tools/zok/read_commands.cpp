// read_commands.cpp - zok cw, t and x: the commands that read entries.
//
// They read archives with the same reader, checks and decompressor as the
// self-extractors (archive/reader.h), so what `zok t` accepts is what a
// self-extractor can unpack: plain and self-extracting archives, volume
// sets from their first volume on, solid and enciphered ones. The input is
// untrusted: a header that fails its check ends the walk as a broken
// archive, entry data is read only within the sizes its header gives, and
// `zok x` refuses names that would land outside the destination.
//
// `zok x` overwrites only what the user allows (-o always, -n never, else a
// question when standard input is a terminal, never otherwise), and an
// existing name is replaced, never written through: a link standing there
// is removed, not followed. The file being written is registered with the
// end of the program, so a failure, Ctrl-C or a kill never leaves half a
// file behind.
//
// The walk over the headers runs on the main thread and decides the fate of
// every entry in archive order: whether it is asked for, whether its name
// is safe, its directory. The reading itself (unpacking, the CRC, for x the
// file) is a job (entry_jobs.h). With -j above 1 the jobs of an archive
// that is not solid run on worker threads while the walk goes on, and what
// came of them is told in archive order as they come in: the same lines,
// the same questions at the same places, the same files, the same exit
// code as one thread gives. That holds because
//
// - every entry's turn is told at its place (Turn): its lines, its counts,
//   its question, the putting in place of a file it replaces;
// - an entry whose path meets the path of one under way waits for it
//   (path_claims.h), so the disk sees what one thread would do;
// - the folders on the way to the files are made by the walk, in order,
//   and noted with the entry they were made for;
// - a question waits until every job handed out is done, and is asked with
//   the signals as they are on one thread; its answer decides the entry then
//   (Yes: the walk writes it itself);
// - a failure that ends the run (a read or write error, Quit) stops the
//   workers and takes back every file and folder made for the entries
//   behind it, which one thread would not have reached;
// - a signal that ends the program is taken by the walk between steps
//   while workers run: they stop and leave nothing half-written, whole
//   files stay, and the program ends by the signal.
//
// Solid archives (each entry continues the stream of the one before) and
// entries split over volumes (the reader changes volumes under the walk) are
// read on the main thread, one entry after the other. In an archive that is
// not solid every entry is unpacked as a stream of its own: the flag that
// says an entry continues the stream before it counts in a solid archive
// only, so what an entry gives does not depend on which entry a thread
// unpacked before it.
#include "tools/zok/read_commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/ascii.h"
#include "archive/dos_name.h"
#include "archive/entry_reader.h"
#include "extract/entry_output.h"
#include "platform/console.h"
#include "platform/dos_commands.h"
#include "platform/file.h"
#include "platform/name_case.h"
#include "platform/path.h"
#include "platform/program_end.h"
#include "platform/status_line.h"
#include "platform/system.h"
#include "tools/zok/archive_in.h"
#include "tools/zok/comment_text.h"
#include "tools/zok/entry_jobs.h"
#include "tools/zok/listing.h"
#include "tools/zok/password.h"
#include "tools/zok/path_claims.h"
#include "tools/zok/progress.h"
#include "tools/zok/report.h"
#include "tools/zok/selection.h"
#include "tools/zok/thread_count.h"

namespace zok_cli {

namespace {

// "1 entry", "2 entries".
std::string count_of_entries(int n) {
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

enum class Mode { test, extract };
enum class Overwrite { ask, always, never };

// The most threads x writes with. Each holds a slot with the end of the
// program for the file it writes, and so does each replacement waiting to be
// put in place: together they stay within the slots there are.
constexpr int most_writing_workers = 32;
constexpr int most_replacements_waiting = 24;
static_assert(most_writing_workers + most_replacements_waiting + 1 <= platform::removal_capacity,
              "the files being written must all be registered");
// A batch of jobs (entry_jobs.h) ends at this many entries or packed bytes
// (and for x where the folder changes).
constexpr size_t batch_entries = 128;
constexpr uint64_t batch_bytes = 1u << 20;
// Entries handed out ahead of the one told last: two batches a worker, at
// most so many.
constexpr size_t most_turns_ahead = 4096;
// How often the main thread looks for a signal while it waits for a job.
constexpr std::chrono::milliseconds signal_look = std::chrono::milliseconds(50);

const platform::Signal ending_signals[] = {platform::Signal::interrupt, platform::Signal::terminate,
                                           platform::Signal::hang_up, platform::Signal::quit};

struct ReadOptions {
    std::string archive;
    std::string destination;
    std::vector<std::string> masks;
    Overwrite overwrite = Overwrite::ask;
    bool ask_password = false;
    std::string password_file;
    bool quiet = false;  // -q: nothing on success, no progress on the terminal
    int workers = 0;     // -j; 0: one per processor this process may use
};

// An entry's turn to be told, in archive order.
struct Turn {
    size_t number = 0;  // its place among the turns
    std::string name;   // as shown
    std::string path;   // x: as shown, the destination and the name
    // A line said for the entry before its job's (or in place of one): an
    // unsafe name, a method that cannot be read, a directory's outcome.
    std::string line;
    bool line_failed = false;  // the line tells a failure: counted, said with -q too
    bool quiet = false;        // its job only passes a solid stream through it
    uint64_t packed_from = 0;  // where its data begins, counted over the volumes
    std::string key;           // its claim while its job is under way (path_claims.h)
    bool replacing = false;    // its job may leave a replacement waiting
    bool handed_out = false;   // its job is with the workers
    std::unique_ptr<EntryJob> job;
};

// A folder the walk made for the entry of a turn not told yet.
struct MadeFolder {
    size_t number;
    std::string path;
};

struct Run {
    Mode mode = Mode::test;
    ReadOptions options;
    ArchiveIn a;
    std::string password;
    bool have_password = false;
    bool overwrite_all = false;
    bool glyphs = false;  // names are shown for a terminal
    bool keys_typed = false;  // standard input is a terminal: questions can be asked
    Selection selection;  // of the names and masks given
    int failures = 0;
    int count = 0;
    int kept = 0;  // existing files left as they were (-n, or No)
    bool password_blamed = false;  // the hint at a wrong password was given
    bool authenticity_failed = false;
    size_t authenticity_shown = 0;
    // Where x extracts to, open for the run.
    zok::extract::Destination destination;
    // Their times and modes go back on at the end, once they are filled.
    zok::extract::MadeDirectories directories;
    Progress progress;
    uint64_t packed_in = 0;     // of the entries asked for
    uint64_t unpacked_out = 0;

    // The jobs: their rules, the main thread's own tools, the workers.
    JobRules rules;
    JobTools tools;
    int workers = 1;
    bool parallel = false;       // jobs go to the workers now
    bool workers_started = false;
    JobWorkers pool;
    JobBatch batch;              // jobs not handed out yet
    uint64_t batch_packed = 0;   // their packed bytes
    std::string batch_folder;    // x: the folder of their files
    std::deque<Turn> turns;      // not told yet, in archive order
    size_t turns_ahead = 0;      // how many may wait
    size_t turn_count = 0;
    int replacements = 0;        // turns that may leave a replacement waiting
    PathClaims claims;
    std::unordered_set<std::string> folders;  // beneath the destination, seen to be folders
    std::deque<MadeFolder> made_ahead;
    // A turn ended the run with this exit code.
    bool ended = false;
    int exit_code = exit_ok;
};

// Why an entry cannot be unpacked, or null.
const char* unsupported(const Run& run, const zok::FileHeader& h) {
    if (!zok::entry_method_known(h)) return "unknown method";
    if (h.unpacked_size > 0x7FFFFFFFu) return "too large for the format (2 GiB or more)";
    if (zok::entry_is_enciphered(h) && !run.have_password)
        return "enciphered; give the password with -p or --password-file";
    return nullptr;
}

// The authenticity of the volumes opened since the last call, one line each
// (with -q only the failures).
void show_new_authenticity(Run& run) {
    for (; run.authenticity_shown < run.a.authenticity.size(); ++run.authenticity_shown) {
        const VolumeAuthenticity& v = run.a.authenticity[run.authenticity_shown];
        const bool failed = v.result.outcome == zok::AuthenticityOutcome::failed ||
                            v.result.outcome == zok::AuthenticityOutcome::bad_header;
        run.authenticity_failed = run.authenticity_failed || failed;
        if (run.options.quiet && !failed) continue;
        std::string line = authenticity_summary(v, run.authenticity_shown > 0);
        say("%s\n", line.c_str());
    }
}

// The line of an entry: its name in a column of 60 characters (a name in
// UTF-8 takes more bytes than characters), then what came of it.
std::string result_line(const std::string& name, const char* result) {
    size_t characters = 0;
    for (char c : name) characters += (uint8_t(c) & 0xC0) != 0x80;
    const std::string padding(characters < 60 ? 60 - characters : 0, ' ');
    return name + padding + " " + result + "\n";
}

// With -q only what failed is shown.
void say_line(const Run& run, const std::string& line, bool failed) {
    if (run.options.quiet && !failed) return;
    say("%s", line.c_str());
}

// ---- signals while workers run ---------------------------------------------

// While workers write, a signal that ends the program is only noted, and
// the main thread takes it between steps: nothing is cut in two.
void defer_signals(bool defer) {
    for (platform::Signal sig : ending_signals)
        platform::set_signal_policy(sig, defer ? platform::SignalPolicy::defer
                                               : platform::SignalPolicy::end_by_signal);
}

// Ends the workers and gives the signals back their usual way; one that
// came meanwhile ends the program now.
void stop_workers(Run& run) {
    if (!run.workers_started) return;
    run.workers_started = false;
    jobs_stop(&run.pool);
    defer_signals(false);
    if (platform::pending_deferred_signal() != platform::Signal::none)
        platform::end_program_by_signal(platform::take_deferred_signal());
}

// Ends the program by a signal that came while workers ran: they stop,
// taking away what they were writing, and the end removes the replacements
// still waiting.
void end_if_signalled(Run& run) {
    if (!run.workers_started || platform::pending_deferred_signal() == platform::Signal::none) return;
    run.rules.stop.store(true);
    stop_workers(run);  // which ends the program by the signal
}

void hand_out_batch(Run& run) {
    if (run.batch.empty()) return;
    jobs_submit(&run.pool, std::move(run.batch));
    run.batch.clear();
    run.batch_packed = 0;
}

void wait_for_job(Run& run, const EntryJob* job) {
    hand_out_batch(run);
    while (!jobs_wait(&run.pool, job, signal_look)) end_if_signalled(run);
}

// ---- the overwrite question ------------------------------------------------

// What to do with a name that exists: keep is the user's choice, not_asked
// means nobody was there to ask.
enum class Answer { overwrite, keep, not_asked, quit, ask };

// The answer the options give, or ask.
Answer answer_without_asking(const Run& run) {
    if (run.options.overwrite == Overwrite::always || run.overwrite_all) return Answer::overwrite;
    if (run.options.overwrite == Overwrite::never) return Answer::keep;
    if (!run.keys_typed) return Answer::not_asked;
    return Answer::ask;
}

Answer ask_overwrite(Run& run, const std::string& name) {
    // The question and the key's echo go through the console, which ends a
    // line they leave open when the program ends (Ctrl-C at the question).
    platform::status_line_clear();
    std::fflush(stdout);
    platform::console_print((name + " already exists. Overwrite: Yes/No/All/Quit ").c_str());
    Answer answer;
    for (;;) {
        int key = platform::console_key(true);
        if (key == 'A' || key == 'a') {
            run.overwrite_all = true;
            answer = Answer::overwrite;
        } else if (key == 'Y' || key == 'y') {
            answer = Answer::overwrite;
        } else if (key == 'N' || key == 'n') {
            answer = Answer::keep;
        } else if (key == 'Q' || key == 'q' || key == platform::key_end_of_input) {
            // End of input can never answer: it stops the run like Quit.
            answer = Answer::quit;
        } else {
            continue;  // the next key; the question is not repeated
        }
        platform::console_print("\n");
        return answer;
    }
}

// The question while workers may run: it waits until every job handed out
// is done, and is asked with the signals as one thread has them, so that a
// signal at the question ends the program at once, as there.
Answer ask_overwrite_in_turn(Run& run, const std::string& name) {
    if (!run.workers_started) return ask_overwrite(run, name);
    for (const Turn& t : run.turns)
        if (t.handed_out) wait_for_job(run, t.job.get());
    defer_signals(false);
    end_if_signalled(run);
    Answer answer = ask_overwrite(run, name);
    defer_signals(true);
    return answer;
}

// Settles a job's file whose name exists, by the options or else by the
// question: overwrite creates the file again, in place of the one there.
// False for Quit.
bool settle_existing(Run& run, EntryJob& job, const std::string& name) {
    Answer answer = answer_without_asking(run);
    if (answer == Answer::ask) answer = ask_overwrite_in_turn(run, name);
    switch (answer) {
    case Answer::overwrite:
        job.existing = zok::extract::Existing::replace;
        open_job_file(job, run.rules);
        return true;
    case Answer::keep: job.opened = Opened::kept; return true;
    case Answer::not_asked: job.opened = Opened::not_asked; return true;
    case Answer::quit:
    case Answer::ask: break;
    }
    return false;
}

// ---- telling the turns -------------------------------------------------------

void undo_turn(Run& run, Turn& t);

// Ends the run at the turn at the front: the workers stop, and every file
// and folder made for the turns behind it goes. message, when not empty,
// says why.
bool end_run(Run& run, const std::string& message) {
    run.rules.stop.store(true);
    stop_workers(run);
    const size_t front = run.turns.front().number;
    for (size_t i = 1; i < run.turns.size(); ++i) undo_turn(run, run.turns[i]);
    while (!run.made_ahead.empty() && run.made_ahead.back().number > front) {
        zok::extract::remove_made_folder(run.destination, run.made_ahead.back().path.c_str());
        run.made_ahead.pop_back();
    }
    close_archive_in(&run.a);
    run.ended = true;
    run.exit_code = message.empty() ? exit_failure : complain(exit_failure, message);
    return false;
}

void undo_turn(Run& run, Turn& t) {
    if (!t.job) return;
    if (t.job->out) zok::extract::abandon_output(t.job->out.get());
    if (t.job->made) zok::extract::remove_made_file(run.destination, t.job->relative.c_str());
}

// An entry that could not be made: the reason is shown and counted. A link
// on the way is named as the reason the entry is not extracted.
void not_made(Run& run, const std::string& name, const char* what, platform::IoStatus status) {
    if (status == platform::IoStatus::link_in_path)
        say("%s: not extracted: %s\n", name.c_str(), platform::io_status_text(status));
    else
        say("%s: %s: %s\n", name.c_str(), what, platform::io_status_text(status));
    ++run.failures;
}

// The main thread's own reading of an entry of a turn.
void read_here(Run& run, EntryJob& job, zok::ArchiveReader& r) { read_job(job, r, run.rules, run.tools); }

// A name that exists, decided at its turn: asked about when that is the
// rule, and the file written now when the answer is to overwrite it.
bool decide_existing(Run& run, Turn& t) {
    EntryJob& job = *t.job;
    if (!settle_existing(run, job, t.name)) return end_run(run, "");
    if (job.opened == Opened::open) read_here(run, job, job.at);
    return true;
}

// Tells the turn at the front, whose job (if any) is done: its lines, its
// counts, a replacement put in place. False when it ended the run.
bool tell(Run& run, Turn& t) {
    if (!t.line.empty()) say_line(run, t.line, t.line_failed);
    if (t.line_failed) ++run.failures;
    if (!t.job) return true;
    EntryJob& job = *t.job;
    if (job.opened == Opened::exists && !decide_existing(run, t)) return false;
    switch (job.opened) {
    case Opened::kept:
        if (!run.options.quiet) say("%s: exists, kept\n", t.name.c_str());
        ++run.kept;
        break;
    case Opened::not_asked:
        say("%s: exists, not overwritten (-o overwrites)\n", t.name.c_str());
        ++run.failures;
        break;
    case Opened::failed: not_made(run, t.name, "cannot create", job.open_status); break;
    default: break;
    }
    if (!job.read) return true;
    if (!t.quiet) {
        progress_name(&run.progress, t.name);
        progress_set(&run.progress, run.a.bytes_before + job.packed_end);
        run.packed_in += run.a.bytes_before + job.packed_end - t.packed_from;
        run.unpacked_out += job.produced;
    }
    if (job.outcome.status != zok::ReadStatus::ok)
        return end_run(run, read_status_text(run.a, job.outcome.status));
    if (job.outcome.stopped)
        return end_run(run, "cannot write " + t.path + ": " + platform::io_status_text(job.write_status));
    if (job.out) zok::extract::put_in_place(job.out.get());
    if (t.quiet) return true;
    const bool ok = job.outcome.crc_ok;
    if (!ok || !run.options.quiet) say_line(run, result_line(t.name, ok ? "OK" : "CRC FAILED"), !ok);
    if (ok) return true;
    ++run.failures;
    // A wrong password gives nothing but a failed check: the likeliest
    // cause is named, once.
    if (zok::entry_is_enciphered(job.at.entry) && !run.password_blamed) {
        warn(t.name + ": CRC failed: wrong password?");
        run.password_blamed = true;
    }
    return true;
}

// Tells the turn at the front, once its job is done (wait: it waits for
// it). False when the front is not ready, or the run ended.
bool tell_front(Run& run, bool wait) {
    Turn& t = run.turns.front();
    if (t.handed_out && !t.job->done.load()) {
        if (!wait) return false;
        wait_for_job(run, t.job.get());
    }
    end_if_signalled(run);
    if (!tell(run, t)) return false;
    if (!t.key.empty()) give_back(&run.claims, t.key);
    if (t.replacing) --run.replacements;
    while (!run.made_ahead.empty() && run.made_ahead.front().number <= t.number) run.made_ahead.pop_front();
    run.turns.pop_front();
    return true;
}

// Tells every turn whose job is done, from the front on.
void tell_ready(Run& run) {
    while (!run.turns.empty() && tell_front(run, false)) {}
}

// Tells every turn. False when one ended the run.
bool tell_all(Run& run) {
    while (!run.turns.empty())
        if (!tell_front(run, true)) return false;
    return true;
}

// Waits until what stands in the way of a turn is told: the claims that
// block key, or turns enough to stay within limits.
bool wait_for_room(Run& run, const std::string& key, bool replacing) {
    while (!run.turns.empty() &&
           ((!key.empty() && claim_blocked(run.claims, key)) || run.turns.size() >= run.turns_ahead ||
            (replacing && run.replacements >= most_replacements_waiting)))
        if (!tell_front(run, true)) return false;
    return !run.ended;
}

// ---- handing turns out -------------------------------------------------------

// Makes the folders on the way to relative that are not there, noting each
// with the turn it is made for. Where one cannot be made, the making of the
// entry itself tells why.
void make_folders_for(Run& run, const std::string& relative, size_t number) {
    const size_t slash = platform::path_last_separator(relative);
    if (slash == std::string::npos) return;
    const std::string parent = tidy_path(relative.substr(0, slash));
    for (size_t at = 0; at < parent.size();) {
        at = std::min(parent.find('/', at + 1), parent.size());
        std::string folder = parent.substr(0, at);
        if (run.folders.count(folder)) continue;
        bool made = false;
        if (zok::extract::make_folder(run.destination, folder.c_str(), &made) != platform::IoStatus::ok) return;
        if (made) run.made_ahead.push_back({number, folder});
        run.folders.insert(folder);
    }
}

// Adds a turn that is told at once when nothing waits before it.
bool add_turn(Run& run, Turn&& t) {
    if (t.line.empty() && !t.job) return true;
    if (!run.parallel) {
        run.turns.push_back(std::move(t));
        return tell_front(run, false);
    }
    run.turns.push_back(std::move(t));
    tell_ready(run);
    return !run.ended;
}

// A directory entry: made (with its parents) unless it exists as one.
void make_directory_entry(Run& run, Turn& t, const zok::FileHeader& h, const std::string& relative) {
    bool made = false;
    if (run.parallel) make_folders_for(run, relative, t.number);
    platform::IoStatus status =
        zok::extract::make_entry_directory(run.destination, relative.c_str(), h, &run.directories, &made);
    if (status != platform::IoStatus::ok) {
        const std::string& name = t.name;
        t.line = status == platform::IoStatus::link_in_path
                     ? name + ": not extracted: " + platform::io_status_text(status) + "\n"
                     : name + ": cannot create directory: " + platform::io_status_text(status) + "\n";
        t.line_failed = true;
        return;
    }
    if (run.parallel) {
        if (made) run.made_ahead.push_back({t.number, relative});
        run.folders.insert(tidy_path(relative));
    }
    t.line = result_line(t.name, "OK");
}

// Starts the workers at the first job handed to them.
void start_workers(Run& run) {
    if (run.workers_started) return;
    run.rules.stop.store(false);
    defer_signals(true);
    jobs_start(&run.pool, run.workers, &run.rules);
    run.workers_started = true;
}

// A turn with a job, handed to the workers or read here at once.
bool add_job_turn(Run& run, Turn&& t, bool solid) {
    EntryJob& job = *t.job;
    const bool writes = !job.relative.empty();
    if (run.parallel) {
        if (writes) t.key = claim_key(job.relative);
        t.replacing = writes && answer_without_asking(run) == Answer::overwrite;
        if (!wait_for_room(run, t.key, t.replacing)) return false;
        if (writes) {
            make_folders_for(run, job.relative, t.number);
            claim(&run.claims, t.key);
            job.existing = t.replacing ? zok::extract::Existing::replace : zok::extract::Existing::fail;
        }
        if (t.replacing) ++run.replacements;
        start_workers(run);
        const size_t slash = platform::path_last_separator(job.relative);
        const std::string folder = slash == std::string::npos ? "" : job.relative.substr(0, slash);
        if (run.batch.size() >= batch_entries || run.batch_packed >= batch_bytes ||
            (writes && folder != run.batch_folder))
            hand_out_batch(run);
        run.batch.push_back(&job);
        run.batch_packed += job.at.entry.packed_size;
        run.batch_folder = folder;
        t.handed_out = true;
        run.turns.push_back(std::move(t));
        tell_ready(run);
        return !run.ended;
    }
    // One after the other: the name is decided before anything is read, as
    // a solid stream cannot be read twice.
    zok::ArchiveReader& r = run.a.reader;
    if (writes) {
        open_job_file(job, run.rules);
        if (job.opened == Opened::exists && !settle_existing(run, job, t.name)) {
            close_archive_in(&run.a);
            run.ended = true;
            run.exit_code = exit_failure;
            return false;
        }
        // A solid stream still has to pass through this entry.
        if (job.opened != Opened::open) t.quiet = true;
    }
    if (!writes || job.opened == Opened::open || solid) {
        if (!t.quiet) progress_name(&run.progress, t.name);
        read_here(run, job, r);
        show_new_authenticity(run);
    }
    return add_turn(run, std::move(t));
}

// The bytes of the archive's files: its first volume and the volumes that
// follow it by name beside it (a plain archive has none).
uint64_t archive_bytes(const ArchiveIn& a) {
    uint64_t total = a.reader.volume_size;
    std::vector<char> name(a.path.begin(), a.path.end());
    name.resize(name.size() + 8, '\0');
    char found[4096];
    platform::FileInfo info;
    while (zok::next_volume_name(name.data(), name.size()) &&
           platform::resolve_name_ignoring_case(name.data(), found, sizeof found) &&
           platform::file_info(found, &info) == platform::IoStatus::ok && info.is_regular)
        total += info.size;
    return total;
}

// Ends the run with a message once the turns before are told.
int fail_run(Run& run, const std::string& message) {
    if (!tell_all(run)) return run.exit_code;
    stop_workers(run);
    close_archive_in(&run.a);
    return complain(exit_failure, message);
}

int walk_entries(Run& run) {
    zok::ArchiveReader& r = run.a.reader;
    progress_start(&run.progress, !run.options.quiet, archive_bytes(run.a));
    const bool solid = (r.main.head.block_flags & zok::main_is_solid) != 0;
    const bool extracting = run.mode == Mode::extract;
    run.parallel = run.workers > 1 && !solid;

    std::string comment;
    if (read_comment(run.a, &comment) == CommentResult::broken) {
        say("comment: CRC FAILED\n");
        ++run.failures;
    }
    show_new_authenticity(run);

    for (;;) {
        end_if_signalled(run);
        run.a.changed_volume = false;
        zok::ReadStatus status = zok::next_entry(r);
        show_new_authenticity(run);
        if (status == zok::ReadStatus::end) break;
        if (status != zok::ReadStatus::ok) return fail_run(run, read_status_text(run.a, status));
        // The rest of an entry whose first part was passed over.
        if (run.a.changed_volume) continue;
        if (!solid) r.entry.head.block_flags &= uint16_t(~zok::file_solid_with_previous);
        const zok::FileHeader h = r.entry;
        if (zok::entry_is_label(h)) continue;
        // The reader changes volumes under the walk within an entry that
        // goes on in the next volume: from there on, one after the other.
        if (run.parallel && zok::entry_continues(r)) {
            if (!tell_all(run)) return run.exit_code;
            stop_workers(run);
            run.parallel = false;
        }

        char shown[zok::file_name_kept * 3 + 1];
        std::string name = zok::dos_name_to_display(r.name, run.glyphs, shown, sizeof shown) ? shown : "?";
        char converted[zok::file_name_kept * 3 + 1];
        const bool converted_ok = zok::dos_name_to_path(r.name, converted, sizeof converted);
        // An entry that is not asked for is still unpacked in a solid
        // archive, since the entries behind it continue its stream.
        bool quiet = !run.selection.words.empty() && !selected(&run.selection, entry_name_of(r.name));
        if (quiet && !zok::entry_feeds_solid_stream(r)) continue;
        if (!quiet) ++run.count;

        Turn t;
        t.number = run.turn_count++;
        t.name = name;
        std::string relative;
        if (extracting && !quiet) {
            if (zok::dos_name_is_unsafe(r.name) || !converted_ok) {
                t.line = name + ": unsafe name, not extracted\n";
                t.line_failed = true;
                if (!solid) {
                    if (!add_turn(run, std::move(t))) return run.exit_code;
                    continue;
                }
                quiet = true;
            } else {
                relative = converted;
                t.path = run.options.destination.empty() ? relative
                                                         : run.options.destination + "/" + relative;
            }
        }
        if (zok::entry_is_directory(h)) {
            if (!relative.empty()) {
                if (run.parallel && !wait_for_room(run, claim_key(relative), false)) return run.exit_code;
                make_directory_entry(run, t, h, relative);
            } else if (!quiet) {
                t.line = result_line(name, "OK");
            }
            if (!add_turn(run, std::move(t))) return run.exit_code;
            continue;
        }
        if (const char* reason = unsupported(run, h)) {
            if (!quiet) {
                t.line = name + ": " + reason + "\n";
                t.line_failed = true;
            }
            if (!add_turn(run, std::move(t))) return run.exit_code;
            continue;
        }
        t.quiet = quiet;
        t.packed_from = run.a.bytes_before + r.data_start;
        t.job.reset(new EntryJob());
        t.job->at = r;
        // A job's copy reads on its own, within the entry's one volume.
        t.job->at.source = run.a.direct;
        t.job->at.volume_change = {nullptr, nullptr};
        t.job->relative = relative;
        if (!add_job_turn(run, std::move(t), solid)) return run.exit_code;
    }
    if (!tell_all(run)) return run.exit_code;
    stop_workers(run);
    close_archive_in(&run.a);
    progress_finish(&run.progress, uint64_t(run.count), run.packed_in, run.unpacked_out, false);
    const std::vector<std::string> missing = selection_misses(run.selection);
    if (run.failures) say("%d of %d entries failed\n", run.failures, run.count);
    for (const std::string& message : missing) warn(message);
    if (run.failures || !missing.empty()) return exit_failure;
    if (run.mode == Mode::test && run.authenticity_failed) {
        say("%s OK, but the authenticity check FAILED\n", count_of_entries(run.count).c_str());
        return exit_failure;
    }
    if (run.options.quiet) return exit_ok;
    if (run.kept)
        say("%s OK, %d existing %s kept\n", count_of_entries(run.count - run.kept).c_str(),
            run.kept, run.kept == 1 ? "file" : "files");
    else
        say("%s OK\n", count_of_entries(run.count).c_str());
    return exit_ok;
}

int walk(Run& run) {
    run.rules.destination = &run.destination;
    run.rules.password = run.password.c_str();
    run.rules.password_length = run.password.size();
    run.tools.work = run.a.work.get();
    run.tools.cipher = &run.a.cipher;
    run.tools.progress = &run.progress;
    run.tools.bytes_before = &run.a.bytes_before;
    run.glyphs = platform::console_output_is_terminal();
    run.keys_typed = platform::console_input_is_terminal();
    int workers = run.options.workers > 0 ? run.options.workers : platform::usable_processors();
    if (run.mode == Mode::extract) workers = std::min(workers, most_writing_workers);
    run.workers = workers;
    run.turns_ahead = std::min(most_turns_ahead, 2 * batch_entries * size_t(workers));
    int code = walk_entries(run);
    stop_workers(run);
    return code;
}

// Writes the archive comment into file ("-": standard output): its bytes
// exactly, as the converter needs them, or for people (-u).
int write_comment(const std::string& archive_name, const std::string& file, bool for_people) {
    ArchiveIn a;
    std::string why;
    if (!open_archive_in(archive_name, &a, &why)) return complain(exit_failure, why);
    std::string comment;
    CommentResult result = read_comment(a, &comment);
    close_archive_in(&a);
    if (result == CommentResult::broken)
        return complain(exit_failure, archive_name + ": the comment fails its check");
    // A terminal is shown the comment as people read it, its control bytes
    // as glyphs and its last line ended: raw bytes from an archive could
    // be escape sequences that change the terminal.
    const bool terminal = file == "-" && platform::console_output_is_terminal();
    if (for_people || terminal) comment = comment_for_people(comment, terminal);
    if (terminal && !comment.empty() && comment.back() != '\n') comment += '\n';
    if (file == "-") {
        if (std::fwrite(comment.data(), 1, comment.size(), stdout) != comment.size() ||
            std::fflush(stdout) != 0)
            return complain(exit_failure, "cannot write the comment to standard output");
        return exit_ok;
    }
    platform::File out;
    platform::IoStatus status = platform::file_create(file.c_str(), 0, &out);
    if (status != platform::IoStatus::ok)
        return complain(exit_failure, "cannot create " + file + ": " + platform::io_status_text(status));
    size_t written = 0;
    status = platform::file_write(out, comment.data(), comment.size(), &written);
    platform::file_close(&out);
    if (status != platform::IoStatus::ok || written != comment.size()) {
        platform::file_delete(file.c_str());
        return complain(exit_failure, "cannot write " + file);
    }
    return exit_ok;
}

// Parses the words after t, l or x. Returns exit_ok or a usage error's code.
int parse_read_options(const std::string& command, int argc, char** argv, ReadOptions* o) {
    std::vector<std::string> words;
    bool options_done = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            words.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-p") {
            // l reads no entry data, so it needs no password; it takes the
            // options all the same, so that one command line serves t, l and x.
            o->ask_password = true;
        } else if (arg == "--password-file") {
            if (i + 1 >= argc) return usage("option " + arg + " needs a file name");
            o->password_file = argv[++i];
        } else if (command != "l" && arg == "-q") {
            o->quiet = true;
        } else if (arg == "-j" || (arg.compare(0, 2, "-j") == 0 && arg.size() > 2)) {
            const int code = take_thread_count(arg, argc, argv, &i, &o->workers);
            if (code != exit_ok) return code;
        } else if (command == "x" && (arg == "-o" || arg == "-n")) {
            Overwrite wanted = arg == "-o" ? Overwrite::always : Overwrite::never;
            if (o->overwrite != Overwrite::ask && o->overwrite != wanted)
                return usage("-o and -n contradict each other; use one");
            o->overwrite = wanted;
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (o->ask_password && !o->password_file.empty())
        return usage("-p and --password-file both give the password; use one");
    if (words.empty()) return usage("no archive name given");
    o->archive = words[0];
    for (size_t i = 1; i < words.size(); ++i) {
        // In x, the first word after the archive is the destination unless
        // it is a mask; the words after it are names and masks.
        if (command == "x" && i == 1 && !platform::has_wildcards(words[i]))
            o->destination = words[i];
        else
            o->masks.push_back(words[i]);
    }
    while (o->destination.size() > 1 && o->destination.back() == '/') o->destination.pop_back();
    if (const std::string* word = word_not_selecting(o->masks))
        return usage(*word + ": wildcards stand in the last part of a mask only");
    return exit_ok;
}

} // namespace

bool is_read_command(const char* word) {
    std::string w = zok::ascii_lower_copy(word);
    return w == "cw" || w == "t" || w == "l" || w == "x";
}

int run_read_command(int argc, char** argv) {
    std::string command = zok::ascii_lower_copy(argv[1]);
    if (command == "cw") {
        std::vector<std::string> words;
        bool for_people = false;
        for (int i = 2; i < argc; ++i) {
            std::string arg = argv[i];
            // "-c-" (no confirmation) is what DOS-era callers pass; there is
            // nothing to confirm here.
            if (arg.size() >= 2 && arg[0] == '-' && zok::ascii_lower(arg[1]) == 'c' &&
                (arg.size() == 2 || (arg.size() == 3 && (arg[2] == '-' || arg[2] == '+'))))
                continue;
            if (arg == "-u") {
                for_people = true;
                continue;
            }
            if (arg.size() >= 2 && arg[0] == '-') return usage("unknown option " + arg);
            words.push_back(arg);
        }
        if (words.size() != 2) return usage("usage: zok cw [-c-] [-u] ARCHIVE FILE");
        return write_comment(words[0], words[1], for_people);
    }

    Run run;
    int code = parse_read_options(command, argc, argv, &run.options);
    if (code != exit_ok) return code;
    if (command == "l") return list_archive(run.options.archive, run.options.masks);
    run.mode = command == "x" ? Mode::extract : Mode::test;

    std::string message;
    if (run.options.ask_password && !ask_password_to_read(&run.password, &message))
        return complain(exit_failure, message);
    if (!run.options.password_file.empty() &&
        !read_password_file(run.options.password_file, &run.password, &message))
        return complain(exit_failure, message);
    run.have_password = run.options.ask_password || !run.options.password_file.empty();

    if (run.mode == Mode::extract && !run.options.destination.empty()) {
        const std::string& d = run.options.destination;
        platform::FileInfo info;
        if (platform::file_info(d.c_str(), &info) != platform::IoStatus::ok) {
            platform::make_parent_directories(d.c_str());
            if (platform::make_directory(d.c_str()) != platform::IoStatus::ok)
                return complain(exit_failure, "cannot create " + d);
        }
    }
    if (run.mode == Mode::extract) {
        // The zone stays as it is for the run, and the entries of an
        // archive share few times.
        platform::keep_dos_time_conversions();
        // As the user names it: a link to a folder is followed.
        platform::IoStatus status =
            zok::extract::open_destination(&run.destination, run.options.destination.c_str());
        if (status != platform::IoStatus::ok)
            return complain(exit_failure, "cannot open " + run.options.destination + ": " +
                                              platform::io_status_text(status));
    }
    std::string why;
    if (!open_archive_in(run.options.archive, &run.a, &why)) return complain(exit_failure, why);
    // A name picks the entries that have it in its letter case when there
    // are any, so every name must be known before the first entry is read.
    run.selection = make_selection(run.options.masks, selection_has_names(run.options.masks)
                                                          ? read_entry_names(run.options.archive)
                                                          : std::vector<std::string>());
    code = walk(run);
    zok::extract::finish_made_directories(&run.directories);
    zok::extract::close_destination(&run.destination);
    for (char& c : run.password) c = '\0';
    return code;
}

} // namespace zok_cli
