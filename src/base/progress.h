// One progress report of a running conversion.
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct Progress {
    std::chrono::nanoseconds total{0};    // the input's length; 0 when unknown
    std::chrono::nanoseconds current{0};  // the position reached
    std::string speed;                    // such as "2.5x"; empty until seen

    // -1 without a length, else current/total clamped to [0, 1].
    double ratio() const;
};

// Receives every report; may be empty.
using ProgressReceiver = std::function<void(const Progress&)>;
