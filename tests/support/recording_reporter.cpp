/*
 * Turns the calls a stage makes on its reporter into short strings in one log, so a test can
 * compare the whole order of events at once. Messages go through said, and job headers and results
 * are first worded by the shared job line functions and then logged through line. Questions take
 * their answers from a queue the test fills beforehand.
 */
#include "recording_reporter.h"

#include <utility>

#include "app/job_lines.h"

std::string said(Tone tone, std::string_view text) {
    const char* word = "plain";
    switch (tone) {
        case Tone::plain: break;
        case Tone::success: word = "success"; break;
        case Tone::notice: word = "notice"; break;
        case Tone::error: word = "error"; break;
    }
    return std::string(word) + ": " + std::string(text);
}

// The exchange hands out the log and leaves an empty one, so a test can check one step at a time.
std::vector<std::string> RecordingReporter::take() { return std::exchange(log, {}); }

void RecordingReporter::line(Tone tone, std::string_view text) { log.push_back(said(tone, text)); }

std::string RecordingReporter::ask(std::string_view prompt) {
    log.push_back("ask: " + std::string(prompt));
    // The question is already logged here, so it shows even when the script has run out.
    if (answers.empty()) return "";
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

void RecordingReporter::downloadProgress(std::int64_t done, std::int64_t total) {
    log.push_back("download " + std::to_string(done) + "/" + std::to_string(total));
}

void RecordingReporter::jobHeader(const JobFacts& job) {
    for (const ShownLine& shown : jobHeaderLines(job)) line(shown.tone, shown.text);
}

void RecordingReporter::ffmpegLines(std::string_view lines, long leftOut) {
    // One call can log two entries, the text and then the count, or none when both are empty.
    if (!lines.empty()) log.push_back("ffmpeg: " + std::string(lines));
    if (leftOut > 0) log.push_back("ffmpeg left out " + std::to_string(leftOut));
}

void RecordingReporter::jobResult(const JobFacts&, const JobOutcome& outcome) {
    const char* end = "landed";
    switch (outcome.end) {
        case JobOutcome::End::landed: break;
        case JobOutcome::End::skipped: end = "skipped"; break;
        case JobOutcome::End::failed: end = "failed"; break;
        case JobOutcome::End::notStarted: end = "not started"; break;
        case JobOutcome::End::interrupted: end = "interrupted"; break;
    }
    // The end comes first, so a test finds it before the worded lines.
    log.push_back(std::string("result ") + end);
    for (const ShownLine& shown : jobResultLines(outcome)) line(shown.tone, shown.text);
}
