/*
 * Turns the listed sound tracks into the pick a conversion runs with. firstPick guesses before any
 * listing, and lookAtTracks decides from the real tracks, reporting failure through the outcome
 * rather than an exception.
 */
#include "convert/input_look.h"

#include <algorithm>
#include <utility>

#include "convert/track_choice.h"
#include "ffmpeg/diagnose.h"

namespace {

LookResult failedLook(std::string why) {
    LookResult look;
    look.outcome = ConvertOutcome::failed;
    look.error = std::move(why);
    return look;
}

}  // namespace

StreamPick firstPick(const Job& job) {
    // -track counts from 1 and the pick from 0, so track 2 becomes 1; no number gives 0.
    const int number = job.track ? job.track->number : 0;
    return StreamPick{number > 0 ? number - 1 : 0, job.copyAac};
}

bool mixesDown(const AudioTrack& track, bool copied) { return !copied && track.channels > 2; }

LookResult lookAtTracks(const Job& job, std::vector<AudioTrack> tracks) {
    if (tracks.empty()) return failedLook(noSoundTrack);
    // FFmpeg counts "0:a:N" in stream order; an MPEG-TS with several
    // programs may list them in another.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const AudioTrack& a, const AudioTrack& b) { return a.index < b.index; });
    auto chosen = chooseTrack(tracks, job.track);
    if (!chosen) return failedLook(std::move(chosen.error()));
    LookResult look;
    // index counts all the input's streams, the pick only its sound tracks: with sound at indexes
    // 1 and 3, choosing 3 gives place 1.
    const auto place = std::find_if(tracks.begin(), tracks.end(),
                                    [&](const AudioTrack& track) { return track.index == chosen->index; });
    const bool copy = job.copyAac && copiesIntoMp4(*chosen);
    look.pick = StreamPick{static_cast<int>(place - tracks.begin()), copy, false, mixesDown(*chosen, copy)};
    look.track = std::move(*chosen);
    return look;
}
