// segment_engine.cpp - cutting the items into segments, handing them to the
// workers, joining what comes back.
//
// Cutting depends only on the bytes fed: a segment takes up to
// segment_bytes of input, from one item or (small items) from several. A
// segment that continues a stream carries the stream's last 64 KiB as its
// history; one whose first part starts a new stream carries none. A full
// segment waits until the next bytes arrive, so whether its last part ends
// its item is known before it is handed out.
//
// Joining takes the packed segments in the order they were cut. A segment
// packed on its own starts with a table header that the stream reaches
// through the new-tables symbol of the tables the segment before ended
// with, so the joiner writes that symbol in front of it (pack.h). An audio
// stream's segments are packed in order instead, each from the state the
// one before left, and need no such symbol. Each item's data is padded to a
// byte behind its last part.
#include "pack/segment_engine.h"

#include <algorithm>

namespace zok::pack {

namespace {

std::unique_ptr<SegmentJob> new_job(SegmentEngine* e) {
    std::unique_ptr<SegmentJob> job;
    if (e->spare.empty()) {
        job.reset(new SegmentJob());
        job->data.reserve(segment_history_bytes + segment_bytes);
    } else {
        job = std::move(e->spare.back());
        e->spare.pop_back();
    }
    job->data.clear();
    job->history = 0;
    job->parts.clear();
    job->part_items.clear();
    job->carried = false;
    job->done = false;
    return job;
}

// ---- joining ------------------------------------------------------------------

bool join_oldest(SegmentEngine* e) {
    std::unique_ptr<SegmentJob> job = std::move(e->in_flight.front());
    e->in_flight.pop_front();
    workers_wait(&e->workers, job.get());
    const SegmentSink& sink = e->sink;
    size_t at = job->history;
    for (size_t i = 0; i < job->parts.size(); ++i) {
        const SegmentPart& part = job->parts[i];
        const PartBits& bits = job->out.parts[i];
        BitWriter* out = sink.item_bits(sink.context, job->part_items[i]);
        if (i == 0 && !part.new_stream && !job->carried) put_bits(out, e->join_code, e->join_length);
        // Every part begins on a byte of the segment's output.
        append_bits(out, job->out.bytes.data() + bits.begin / 8, bits.end - bits.begin);
        if (part.ends_item) flush_bits(out);
        JoinedPart joined;
        joined.item = job->part_items[i];
        joined.starts_item = part.starts_item;
        joined.ends_item = part.ends_item;
        joined.bytes = job->data.data() + at;
        joined.size = part.size;
        if (!sink.part_joined(sink.context, joined)) return false;
        at += part.size;
    }
    join_symbol(*job->end, &e->join_code, &e->join_length);
    std::swap(e->last_end, job->end);
    e->spare.push_back(std::move(job));
    return sink.segment_joined(sink.context);
}

bool submit(SegmentEngine* e, std::unique_ptr<SegmentJob> job) {
    job->options = e->options;
    job->carried = e->options.audio && !job->parts[0].new_stream;
    if (job->carried) {
        // Audio mode goes on from the state the segment before left.
        if (!e->in_flight.empty()) {
            workers_wait(&e->workers, e->in_flight.back().get());
            *job->start = *e->in_flight.back()->end;
        } else {
            *job->start = *e->last_end;
        }
    }
    workers_submit(&e->workers, job.get());
    e->in_flight.push_back(std::move(job));
    while (e->in_flight.size() > e->max_in_flight)
        if (!join_oldest(e)) return false;
    return true;
}

// ---- cutting ------------------------------------------------------------------

// The next segment after full, whose bytes go on with the stream of its
// last part or not: it starts with that stream's last 64 KiB as history.
void start_after(const SegmentJob& full, bool same_stream, SegmentJob* next) {
    if (!same_stream) return;
    size_t stream_first = 0;
    size_t at = full.history;
    for (const SegmentPart& part : full.parts) {
        if (part.new_stream) stream_first = at;
        at += part.size;
    }
    size_t keep = std::min(segment_history_bytes, full.data.size() - stream_first);
    next->data.assign(full.data.end() - long(keep), full.data.end());
    next->history = keep;
}

} // namespace

void segments_start(SegmentEngine* e, const PackOptions& options, int count, const SegmentSink& sink) {
    e->options = options;
    e->sink = sink;
    e->max_in_flight = size_t(2 * std::max(1, count));
    workers_start(&e->workers, count);
}

void segments_begin_item(SegmentEngine* e, size_t item, bool continues_stream) {
    e->item = item;
    e->item_continues = continues_stream;
    e->item_fed = 0;
}

bool segments_add(SegmentEngine* e, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        if (!e->filling) e->filling = new_job(e);
        SegmentJob* job = e->filling.get();
        size_t used = job->data.size() - job->history;
        if (used == segment_bytes) {
            bool same_stream = job->part_items.back() == e->item || e->item_continues;
            std::unique_ptr<SegmentJob> next = new_job(e);
            start_after(*job, same_stream, next.get());
            std::unique_ptr<SegmentJob> full = std::move(e->filling);
            e->filling = std::move(next);
            if (!submit(e, std::move(full))) return false;
            continue;
        }
        if (job->parts.empty() || job->part_items.back() != e->item) {
            SegmentPart part;
            part.starts_item = e->item_fed == 0;
            part.new_stream = part.starts_item && !e->item_continues;
            // A new stream has no history.
            if (job->parts.empty() && part.new_stream) {
                job->data.clear();
                job->history = 0;
            }
            job->parts.push_back(part);
            job->part_items.push_back(e->item);
        }
        size_t take = std::min(size, segment_bytes - used);
        job->data.insert(job->data.end(), bytes, bytes + take);
        job->parts.back().size += uint32_t(take);
        e->item_fed += take;
        bytes += take;
        size -= take;
    }
    return true;
}

void segments_end_item(SegmentEngine* e) {
    // The item's last part is in the segment being filled: a full one is
    // handed out only when more bytes come.
    if (e->item_fed > 0) e->filling->parts.back().ends_item = true;
}

bool segments_finish(SegmentEngine* e) {
    if (e->filling && !e->filling->parts.empty() && !submit(e, std::move(e->filling))) return false;
    while (!e->in_flight.empty())
        if (!join_oldest(e)) return false;
    return true;
}

void segments_stop(SegmentEngine* e) { workers_stop(&e->workers); }

} // namespace zok::pack
