/*
 * Connects the file-choosing interface the inputs use to the screen's dialog functions, rewrapping
 * a dialog error as the interface's own Failure.
 */
#include "app/file_dialog.h"

#include "screen/dialog.h"

std::optional<std::string> SystemFileDialog::unavailable() { return dialogUnavailable(); }

std::expected<std::vector<std::string>, FileDialog::Failure> SystemFileDialog::pick(
    std::span<const std::string_view> extensions) {
    auto picked = pickVideoFiles(extensions);
    if (!picked) return std::unexpected(Failure{std::move(picked.error().text), picked.error().couldNotOpen});
    return std::move(*picked);
}
