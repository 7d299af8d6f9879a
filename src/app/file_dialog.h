// The system's file-open dialog (screen/dialog.h) as the inputs ask for it
// (batch/inputs.h).
#pragma once

#include "batch/inputs.h"

struct SystemFileDialog final : FileDialog {
    std::optional<std::string> unavailable() override;
    std::expected<std::vector<std::string>, Failure> pick(std::span<const std::string_view> extensions) override;
};
