#include "recording_reporter.h"

#include <utility>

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

std::vector<std::string> RecordingReporter::take() { return std::exchange(log, {}); }

void RecordingReporter::line(Tone tone, std::string_view text) { log.push_back(said(tone, text)); }

std::string RecordingReporter::ask(std::string_view prompt) {
    log.push_back("ask: " + std::string(prompt));
    if (answers.empty()) return "";
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

void RecordingReporter::downloadProgress(std::int64_t done, std::int64_t total) {
    log.push_back("download " + std::to_string(done) + "/" + std::to_string(total));
}
