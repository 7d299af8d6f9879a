// The look at an input inside its own conversion run. FFmpeg lists input 0's
// streams before it writes anything that matters, so a job with -copy or
// -track starts its run on the likeliest pick (the first sound track, or
// track N of -track N; copied when -copy asks), and the listing then says
// whether that pick holds, which other one the job needs, or that the file
// cannot give what was asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/job.h"
#include "ffmpeg/ffmpeg_run.h"
#include "ffmpeg/ffmpeg_streams.h"

// The pick a job's first run starts with; the job must need a look.
StreamPick firstPick(const Job& job);

// Whether a track is mixed down to stereo: encoded, with more than two
// channels. A copied track stays as it is.
bool mixesDown(const AudioTrack& track, bool copied);

struct LookResult {
    // landed: the job goes on with pick; failed: error says why, in words
    // that need no FFmpeg command beside them.
    ConvertOutcome outcome = ConvertOutcome::landed;
    std::string error;
    std::optional<AudioTrack> track;  // the track chosen
    StreamPick pick;                  // the run that converts it
};

// What the sound tracks of the listing decide for the job: the track the
// options choose, mapped by its place among the sound tracks, and copied when
// -copy allows. Without sound tracks, or without the one asked for, the job
// fails naming what the file has.
LookResult lookAtTracks(const Job& job, std::vector<AudioTrack> tracks);
