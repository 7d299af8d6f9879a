/*
 * Turns the argument list into Options, using tables that pair each option name with a pointer to
 * the member it sets. Parser handles one option per parseOne call and moves next_ along until an
 * argument stops it, help is asked for or something is refused. What is left from next_ on becomes
 * the inputs. Counts are stored as typed, and parseJobCount is a separate step for the caller.
 * looksLikeFileName and looksLikeOption judge a single argument apart from any parse.
 */
#include "batch/options.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include "base/text.h"
#include "batch/folder_inputs.h"
#include "system/fs.h"

namespace {

// A count (or a track) is a text option whose value is checked after
// parsing, like the bit rate, and that is absent unless given.
enum class OptionKind { text, boolean, count };

// One row of the option tables. The kind decides which cell Parser writes through, without a null
// test, so a row must set the cell that matches its kind: textCell for text, boolCell for boolean,
// countCell for count. The others stay null.
struct OptionDefinition {
    std::string_view name;
    OptionKind kind;
    std::string Options::*textCell = nullptr;
    bool Options::*boolCell = nullptr;
    std::optional<std::string> Options::*countCell = nullptr;
};

// Both names of an option share one cell, so the later occurrence wins.
const std::array<OptionDefinition, 24> optionTable = {{
    {"b", OptionKind::text, &Options::bitrate},
    {"bitrate", OptionKind::text, &Options::bitrate},
    {"o", OptionKind::text, &Options::output},
    {"output", OptionKind::text, &Options::output},
    {"d", OptionKind::text, &Options::outdir},
    {"outdir", OptionKind::text, &Options::outdir},
    {"j", OptionKind::count, nullptr, nullptr, &Options::jobs},
    {"jobs", OptionKind::count, nullptr, nullptr, &Options::jobs},
    {"y", OptionKind::boolean, nullptr, &Options::overwrite},
    {"overwrite", OptionKind::boolean, nullptr, &Options::overwrite},
    {"n", OptionKind::boolean, nullptr, &Options::skipExisting},
    {"skip", OptionKind::boolean, nullptr, &Options::skipExisting},
    {"a", OptionKind::count, nullptr, nullptr, &Options::track},
    {"track", OptionKind::count, nullptr, nullptr, &Options::track},
    {"c", OptionKind::boolean, nullptr, &Options::copy},
    {"copy", OptionKind::boolean, nullptr, &Options::copy},
    {"m", OptionKind::boolean, nullptr, &Options::music},
    {"music", OptionKind::boolean, nullptr, &Options::music},
    {"s", OptionKind::boolean, nullptr, &Options::split},
    {"split", OptionKind::boolean, nullptr, &Options::split},
    {"ffmpeg", OptionKind::text, &Options::ffmpeg},
    {"v", OptionKind::boolean, nullptr, &Options::verbose},
    {"verbose", OptionKind::boolean, nullptr, &Options::verbose},
    {"no-pause", OptionKind::boolean, nullptr, &Options::noPause},
}};

const OptionDefinition versionOption{"version", OptionKind::boolean, nullptr, &Options::version};

// Known everywhere, so that a system without the "发送到" menu can say so.
const std::array<OptionDefinition, 2> sendToOptions = {{
    {"sendto", OptionKind::boolean, nullptr, &Options::sendTo},
    {"sendto-remove", OptionKind::boolean, nullptr, &Options::sendToRemove},
}};

// Names match exactly and by case, so "bit" does not stand for "bitrate". The pointer refers to a
// constant that lives as long as the program; null means no such option.
const OptionDefinition* findOption(std::string_view name) {
    if (name == versionOption.name) return &versionOption;
    for (const OptionDefinition& definition : sendToOptions) {
        if (definition.name == name) return &definition;
    }
    for (const OptionDefinition& definition : optionTable) {
        if (definition.name == name) return &definition;
    }
    return nullptr;
}

// Nullopt is kept apart from false, so that "-y=" and "-y=yes" are refused instead of quietly
// switching the option off.
std::optional<bool> parseBool(std::string_view value) {
    for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
        if (value == yes) return true;
    }
    for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
        if (value == no) return false;
    }
    return std::nullopt;
}

// How one parseOne call ended. Only option keeps the loop in parse going; stop leaves the outcome
// at ok.
enum class Step { option, stop, help, refused };

// Good for a single parse, as next_ is never set back. It keeps references to the arguments and
// callbacks, which must outlive it; parseCommandLine creates and uses it within one expression.
class Parser {
public:
    Parser(const std::vector<std::string>& args, const std::function<void(std::string_view)>& write,
           const std::function<void()>& usage, const std::function<void(std::string_view, std::string_view)>& unknown)
        : args_(args), write_(write), usage_(usage), unknown_(unknown) {}

    ParsedCommandLine parse() {
        ParsedCommandLine result;
        for (;;) {
            Step s = parseOne(result.values);
            if (s == Step::option) continue;
            if (s == Step::help) result.outcome = ParseOutcome::help;
            if (s == Step::refused) result.outcome = ParseOutcome::refused;
            break;
        }
        if (result.outcome == ParseOutcome::ok) {
            // With "-y a.mp4 -n" next_ is 1 here, so both "a.mp4" and "-n" become inputs. After
            // help or a refusal the inputs stay empty, though options read earlier keep their
            // values.
            result.values.inputs.assign(args_.begin() + static_cast<std::ptrdiff_t>(next_), args_.end());
        }
        return result;
    }

private:
    Step refuse(const std::string& complaint, const std::function<void()>& explain = {}) {
        write_(complaint + "\n");
        if (explain) explain();
        usage_();
        return Step::refused;
    }

    Step parseOne(Options& values) {
        if (next_ >= args_.size()) return Step::stop;
        const std::string& arg = args_[next_];
        // The size test makes arg[1] readable below. next_ has not moved, so the argument that
        // stops the parse becomes the first input.
        if (arg.size() < 2 || arg[0] != '-') return Step::stop;
        std::size_t dashes = 1;
        if (arg[1] == '-') {
            dashes = 2;
            if (arg.size() == 2) {
                ++next_;  // "--" ends the options and is dropped
                return Step::stop;
            }
        }
        std::string name = arg.substr(dashes);
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            return refuse("bad flag syntax: " + arg);
        }
        ++next_;

        std::optional<std::string> value;
        // The first character is already known not to be "=". Only the first "=" found splits, so
        // "o=a=b.m4a" gives the name "o" and the value "a=b.m4a".
        std::size_t equals = name.find('=', 1);
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }

        const OptionDefinition* definition = findOption(name);
        if (definition == nullptr) {
            // Tested after any "=value" was cut off, so "-help=x" gives help as well.
            if (name == "h" || name == "help") {
                usage_();
                return Step::help;
            }
            return refuse("flag provided but not defined: -" + name, [&] {
                if (unknown_) unknown_(arg, name);
            });
        }

        if (definition->kind == OptionKind::boolean) {
            if (!value) {
                // A bare boolean never takes the next argument: in "-y false" the word "false" is
                // left over as the first input.
                values.*(definition->boolCell) = true;
                return Step::option;
            }
            std::optional<bool> parsed = parseBool(*value);
            if (!parsed) {
                return refuse("invalid boolean value " + quoteEscaped(*value) + " for -" + name + ": parse error");
            }
            values.*(definition->boolCell) = *parsed;
            return Step::option;
        }

        // "-o=" already holds a value, the empty string, and leaves the next argument alone. A
        // bare "-o" takes the next one even if it starts with a dash, so "-o -y" sets the output
        // to "-y".
        if (!value && next_ < args_.size()) value = args_[next_++];
        if (!value) return refuse("flag needs an argument: -" + name);
        if (definition->kind == OptionKind::count) {
            values.*(definition->countCell) = *value;
        } else {
            values.*(definition->textCell) = *value;
        }
        return Step::option;
    }

    const std::vector<std::string>& args_;
    const std::function<void(std::string_view)>& write_;
    const std::function<void()>& usage_;
    const std::function<void(std::string_view, std::string_view)>& unknown_;
    // Index of the first argument not yet consumed; it never passes args_.size().
    std::size_t next_ = 0;
};

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::function<void(std::string_view)>& write,
                                   const std::function<void()>& usage,
                                   const std::function<void(std::string_view, std::string_view)>& unknown) {
    return Parser(args, write, usage, unknown).parse();
}

bool looksLikeFileName(std::string_view argument) {
    // The name is tested first, so a video name counts even when no such file exists, and the disk
    // is not asked.
    return isVideoName(argument) || fileStat(std::string(argument)).has_value();
}

bool looksLikeOption(std::string_view argument) {
    if (!argument.starts_with('-')) return false;
    const std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    if (name.empty()) return false;
    const char first = name.front();
    // Only ASCII letters count, so "-5" and "---b" do not read as options.
    const bool letterFirst = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    return letterFirst && !isVideoName(argument);
}

std::optional<int> parseJobCount(std::string_view text) {
    std::string_view value = trimSpace(text);
    if (value.empty()) return std::nullopt;
    long long count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping after every digit keeps the next multiplication well inside long long, whatever
        // the length: "99999999999" gives INT_MAX. Signs were refused above, and leading zeros do
        // no harm: "007" gives 7.
        count = std::min<long long>(count * 10 + (c - '0'), INT_MAX);
    }
    if (count < 1) return std::nullopt;
    return static_cast<int>(count);
}
