/*
 * Looks at an input with FFmpeg and plans the files a split writes. The listing of a look becomes
 * a SplitSource with tracks, chapter files and album, or one that holds the error. Many jobs are
 * looked at by a small group of threads, and the planned names are then read from each job's
 * stored source.
 */
#include "convert/split_convert.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <utility>

#include "base/paths.h"
#include "base/text.h"
#include "convert/chapter_names.h"
#include "convert/run_executor.h"
#include "ffmpeg/diagnose.h"

namespace {

// A title of nothing but blanks counts as none; any other is returned untrimmed.
std::string albumOf(const ChapterListing& listing, const std::string& input) {
    if (!trimSpace(listing.title).empty()) return listing.title;
    return fileStem(input);
}

SplitSource sourceOf(const InputFacts& facts, const Job& job) {
    SplitSource source;
    source.tracks = facts.tracks;
    source.videos = facts.videos;
    source.chaptersListed = facts.details.chapters.size();
    source.album = albumOf(facts.details, job.input);
    std::vector<Piece> pieces = piecesOf(facts.details);
    const int count = static_cast<int>(pieces.size());
    for (int k = 1; k <= count; ++k) {
        Piece& piece = pieces[static_cast<std::size_t>(k - 1)];
        ChapterFile file;
        file.output = chapterOutput(job.output, k, count, piece.title);
        file.titleTag = trimSpace(piece.title).empty() ? untitledChapterTag(job.output, k, count) : piece.title;
        // Moved only now, because the output name and the tag above still read the piece's title.
        file.piece = std::move(piece);
        source.files.push_back(std::move(file));
    }
    return source;
}

}  // namespace

SplitSource splitSourceFrom(const RunResult& look, const Job& job) {
    // The listing decides, not the exit status: FFmpeg given an input and no output exits with an
    // error even after listing it.
    if (look.facts.listed) return sourceOf(look.facts, job);
    SplitSource failed;
    failed.lookNotStarted = look.notRun.has_value();
    failed.lookError = look.notRun ? *look.notRun : describeFailure(look.exit, look.tail);
    failed.lookTail = look.tail;
    return failed;
}

SplitSource splitSourceOf(const std::vector<std::string>& lookLines, const Job& job) {
    ListingReader listing;
    for (const std::string& line : lookLines) listing.line(line);
    return sourceOf(listing.facts(), job);
}

std::vector<std::string> lookArgs(const std::string& input) { return {"-hide_banner", "-nostdin", "-i", input}; }

SplitSource readSplitSource(const std::string& ffmpegPath, const Job& job) {
    return splitSourceFrom(executeRun(ffmpegPath, RunRequest{lookArgs(ffmpegSafePath(job.input))}, RunSinks{}), job);
}

void readSplitSources(std::vector<Job>& jobs, const std::string& ffmpegPath, int atOnce) {
    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].split && !jobs[i].refusal && !jobs[i].skip) toRead.push_back(i);
    }
    // Shared by all workers: each fetch-and-increment hands out one position, so no two threads
    // write to the same job.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t at; (at = next++) < toRead.size();) {
            Job& job = jobs[toRead[at]];
            job.splitSource = readSplitSource(ffmpegPath, job);
        }
    };
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread works too: with atOnce 4 and 3 jobs to read, two
    // threads are started. With atOnce at 1 or less, this thread reads them all.
    for (int w = 1; w < atOnce && static_cast<std::size_t>(w) < toRead.size(); ++w) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads only make it slower; those running, and this one, take the remaining
            // jobs.
            break;
        }
    }
    work();
    for (std::thread& worker : workers) worker.join();
}

std::vector<std::string> plannedOutputs(const Job& job) {
    // A source that is not looked at yet, failed its look or has no chapters leaves the one whole
    // output as the plan.
    if (!job.split || !job.splitSource || job.splitSource->files.empty()) return {job.output};
    std::vector<std::string> outputs;
    for (const ChapterFile& file : job.splitSource->files) outputs.push_back(file.output);
    return outputs;
}

std::string shownOutput(const Job& job) {
    if (!job.split || !job.splitSource || job.splitSource->files.empty()) return job.output;
    return chapterOutputsShown(job.output, static_cast<int>(job.splitSource->files.size()));
}
