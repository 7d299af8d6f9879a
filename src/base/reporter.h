// What a stage of the tool tells the user and asks, apart from how it is
// shown. The stages decide what to say; a reporter shows it: the console's
// (app/console_reporter.h) colours and prints, a test's records. batch/ and
// supply/ add what only they report (batch_reporter.h, supply_reporter.h).
// Every call comes from the tool's main thread.
#pragma once

#include <string>
#include <string_view>

// What a message is: the console shows an error in red, a success in green
// and a notice in yellow.
enum class Tone { plain, success, notice, error };

struct Reporter {
    virtual ~Reporter() = default;

    // One message, which may span lines; the reporter ends it with a line break.
    virtual void line(Tone tone, std::string_view text) = 0;
    // Whether someone is there to answer: a console, not a pipe or a file.
    virtual bool canAsk() const = 0;
    // Shows the prompt where the answer is typed and gives the answer, trimmed
    // of white space; the empty text when none comes.
    virtual std::string ask(std::string_view prompt) = 0;
    // The run is about to end on what was just said: the user gets to read it.
    virtual void pauseBeforeExit() = 0;
};
