#include "batch/options.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>

#include "base/text.h"
#include "system/send_to.h"

namespace {

// A count (or a track) is a text option whose value is checked after
// parsing, like the bit rate, and that is absent unless given.
enum class optionKind { text, boolean, count };

struct optionDefinition {
    std::string_view name;
    optionKind kind;
    std::string options::*textCell = nullptr;
    bool options::*boolCell = nullptr;
    std::optional<std::string> options::*countCell = nullptr;
};

// Both names of an option share one cell, so the later occurrence wins.
const std::array<optionDefinition, 20> optionTable = {{
    {"b", optionKind::text, &options::bitrate},
    {"bitrate", optionKind::text, &options::bitrate},
    {"o", optionKind::text, &options::output},
    {"output", optionKind::text, &options::output},
    {"d", optionKind::text, &options::outdir},
    {"outdir", optionKind::text, &options::outdir},
    {"j", optionKind::count, nullptr, nullptr, &options::jobs},
    {"jobs", optionKind::count, nullptr, nullptr, &options::jobs},
    {"y", optionKind::boolean, nullptr, &options::overwrite},
    {"overwrite", optionKind::boolean, nullptr, &options::overwrite},
    {"n", optionKind::boolean, nullptr, &options::skipExisting},
    {"skip", optionKind::boolean, nullptr, &options::skipExisting},
    {"a", optionKind::count, nullptr, nullptr, &options::track},
    {"track", optionKind::count, nullptr, nullptr, &options::track},
    {"c", optionKind::boolean, nullptr, &options::copy},
    {"copy", optionKind::boolean, nullptr, &options::copy},
    {"ffmpeg", optionKind::text, &options::ffmpeg},
    {"v", optionKind::boolean, nullptr, &options::verbose},
    {"verbose", optionKind::boolean, nullptr, &options::verbose},
    {"no-pause", optionKind::boolean, nullptr, &options::noPause},
}};

const optionDefinition versionOption{"version", optionKind::boolean, nullptr, &options::version};

// Only where there is a "发送到" menu; elsewhere they are unknown options.
const std::array<optionDefinition, 2> sendToOptions = {{
    {"sendto", optionKind::boolean, nullptr, &options::sendTo},
    {"sendto-remove", optionKind::boolean, nullptr, &options::sendToRemove},
}};

const optionDefinition* findOption(std::string_view name) {
    if (name == versionOption.name) return &versionOption;
    for (const optionDefinition& definition : sendToOptions) {
        if (sendToMenuOffered && definition.name == name) return &definition;
    }
    for (const optionDefinition& definition : optionTable) {
        if (definition.name == name) return &definition;
    }
    return nullptr;
}

std::optional<bool> parseBool(std::string_view value) {
    for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
        if (value == yes) return true;
    }
    for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
        if (value == no) return false;
    }
    return std::nullopt;
}

enum class step { option, stop, help, refused };

class parser {
public:
    parser(const std::vector<std::string>& args, const std::function<void(std::string_view)>& write,
           const std::function<void()>& usage)
        : args_(args), write_(write), usage_(usage) {}

    parsedCommandLine parse() {
        parsedCommandLine result;
        for (;;) {
            step s = parseOne(result.values);
            if (s == step::option) continue;
            if (s == step::help) result.outcome = parseOutcome::help;
            if (s == step::refused) result.outcome = parseOutcome::refused;
            break;
        }
        if (result.outcome == parseOutcome::ok) {
            result.values.inputs.assign(args_.begin() + static_cast<std::ptrdiff_t>(next_), args_.end());
        }
        return result;
    }

private:
    step refuse(const std::string& complaint) {
        write_(complaint + "\n");
        usage_();
        return step::refused;
    }

    step parseOne(options& values) {
        if (next_ >= args_.size()) return step::stop;
        const std::string& arg = args_[next_];
        if (arg.size() < 2 || arg[0] != '-') return step::stop;
        std::size_t dashes = 1;
        if (arg[1] == '-') {
            dashes = 2;
            if (arg.size() == 2) {
                ++next_;  // "--" ends the options and is dropped
                return step::stop;
            }
        }
        std::string name = arg.substr(dashes);
        if (name.empty() || name[0] == '-' || name[0] == '=') {
            return refuse("bad flag syntax: " + arg);
        }
        ++next_;

        std::optional<std::string> value;
        std::size_t equals = name.find('=', 1);
        if (equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }

        const optionDefinition* definition = findOption(name);
        if (definition == nullptr) {
            if (name == "h" || name == "help") {
                usage_();
                return step::help;
            }
            return refuse("flag provided but not defined: -" + name);
        }

        if (definition->kind == optionKind::boolean) {
            if (!value) {
                values.*(definition->boolCell) = true;
                return step::option;
            }
            std::optional<bool> parsed = parseBool(*value);
            if (!parsed) {
                return refuse("invalid boolean value " + quoteGo(*value) + " for -" + name + ": parse error");
            }
            values.*(definition->boolCell) = *parsed;
            return step::option;
        }

        if (!value && next_ < args_.size()) value = args_[next_++];
        if (!value) return refuse("flag needs an argument: -" + name);
        if (definition->kind == optionKind::count) {
            values.*(definition->countCell) = *value;
        } else {
            values.*(definition->textCell) = *value;
        }
        return step::option;
    }

    const std::vector<std::string>& args_;
    const std::function<void(std::string_view)>& write_;
    const std::function<void()>& usage_;
    std::size_t next_ = 0;
};

}  // namespace

parsedCommandLine parseCommandLine(const std::vector<std::string>& args,
                                   const std::function<void(std::string_view)>& write,
                                   const std::function<void()>& usage) {
    return parser(args, write, usage).parse();
}

std::optional<int> parseJobCount(std::string_view text) {
    std::string_view value = trimSpace(text);
    if (value.empty()) return std::nullopt;
    long long count = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        count = std::min<long long>(count * 10 + (c - '0'), INT_MAX);
    }
    if (count < 1) return std::nullopt;
    return static_cast<int>(count);
}
