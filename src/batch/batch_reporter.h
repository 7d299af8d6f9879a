// What a batch reports besides messages and questions: the usage where no
// input can be chosen, and the course of the jobs. A job's header and its
// outcome are facts and values; the reporter words them. The job on screen is
// the one whose lines the user reads; its progress and FFmpeg's lines belong
// to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/progress.h"
#include "base/reporter.h"
#include "convert/cover_choice.h"
#include "ffmpeg/diagnose.h"
#include "ffmpeg/ffmpeg_streams.h"

// Job k of n, as its header names it.
struct JobFacts {
    int k = 0;  // from 1
    int n = 0;
    std::string name;    // the input as the header shows it
    std::string output;  // its output, or its chapter files as one name
};

// -split: the chapter files made; none when the source had too few chapters
// and was converted whole.
struct SplitMade {
    std::size_t files = 0;
    std::size_t chaptersListed = 0;    // with no files: the chapters the source has, none or one
    std::vector<int> afterSound = {};  // chapters (from 1) not written: they start where the sound has ended

    bool operator==(const SplitMade&) const = default;
};

// What the batch found of the track converted.
struct TrackNotice {
    enum class Kind {
        unlabelledTaken,  // -track asked for languages; the file's only track has none and was converted
        reencoded         // -copy met a track an MP4 cannot hold as it is: encoded to AAC at `bitrate`
    };
    Kind kind = Kind::unlabelledTaken;
    std::string codec = {};  // reencoded: the track's codec as the user reads it ("opus", "aac (Main)")
    std::string bitrate = {};

    bool operator==(const TrackNotice&) const = default;
};

// Something the user is told under a job that landed.
using JobNotice = std::variant<CoverProblem, TrackNotice, InputNotice>;

// How a job ended and what it made; a landed job's fields first, then a
// failure's.
struct JobOutcome {
    enum class End {
        landed,      // the output is there
        skipped,     // its output existed and was kept; nothing ran
        failed,      // nothing landed, for the reason given
        notStarted,  // FFmpeg itself could not be started
        interrupted  // the user stopped the batch; nothing more is said of it
    };
    End end = End::landed;
    std::int64_t size = 0;  // bytes written, every chapter file together
    std::chrono::nanoseconds elapsed{0};
    bool copied = false;                   // the track was copied as it is, not encoded
    std::optional<AudioTrack> track = {};  // the track converted, when its listing chose it
    std::optional<CoverArt> cover = {};    // -music: where the output's cover came from
    std::size_t chapters = 0;              // -music: the chapters the output holds
    std::optional<SplitMade> split = {};   // -split
    std::vector<JobNotice> notices = {};   // in the order they are told
    std::string reason = {};               // why it failed or could not start
    std::string command = {};              // the command that ran; empty: none to show
    std::vector<std::string> tail = {};    // FFmpeg's last lines, oldest first
};

struct BatchReporter : virtual Reporter {
    // The command's usage, where the command line has to be given again.
    virtual void showUsage() = 0;

    // A batch of n jobs begins; batchEnded comes on every way out of it.
    virtual void batchStarted(int jobs) = 0;
    // The job whose header comes now: the job on screen, or one that finished
    // in the background shown after the batch stopped.
    virtual void jobHeader(const JobFacts& job) = 0;
    // Job k (from 1) is the one on screen; its header has been given.
    virtual void jobShown(int k) = 0;
    // How far the job on screen is.
    virtual void progress(const Progress& p) = 0;
    // FFmpeg's own lines of the job on screen (-v), each with its line break;
    // leftOut: lines it printed in the background past what was held.
    virtual void ffmpegLines(std::string_view lines, long leftOut) = 0;
    // The job's run is over: how it ended, under its header.
    virtual void jobResult(const JobFacts& job, const JobOutcome& outcome) = 0;
    virtual void batchEnded() = 0;
};
