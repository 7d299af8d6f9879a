// The system's file-open dialog with multiple selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why the dialog gave no choice although the user did not cancel.
struct DialogFailure {
    // A plain failure from its text, so that an error text converts.
    DialogFailure(std::string why, bool notOpened = false) : text(std::move(why)), couldNotOpen(notOpened) {}
    std::string text;
    // It never showed (a display it could not open): text is the dialog
    // program's own words, and the tool goes on as without a display.
    bool couldNotOpen = false;
};

// The chosen files; an empty list when the user cancelled; a failure when the
// dialog failed. Its first filter offers the names with these extensions
// (".mov"), which the caller decides. dialog_windows.cpp / dialog_posix.cpp
// supply it.
std::expected<std::vector<std::string>, DialogFailure> pickVideoFiles(std::span<const std::string_view> extensions);

// Why no dialog can be shown here (no display, no dialog program), before
// one is promised; nullopt when it can. dialog_windows.cpp / dialog_posix.cpp.
std::optional<std::string> dialogUnavailable();

// The dialog's title and filter, shared by every system's dialog.
inline constexpr std::string_view dialogTitle = "选择要转换的视频文件（可多选）";
inline constexpr std::string_view videoFilterName = "视频文件 (*.mov, *.mp4, *.mkv, *.avi ...)";
inline constexpr std::string_view allFilesName = "所有文件";
inline constexpr std::string_view allFilesPattern = "*.*";

// The filter's patterns for the extensions: "*.mov" for ".mov", each
// followed by the separator but the last.
std::string filterPatterns(std::span<const std::string_view> extensions, char separator);

// The Windows dialog's result buffer: one full path, or a folder followed by
// file names, each ended by a unit 0, the list closed by an empty text.
// Joined with Windows path rules on every system.
std::vector<std::string> parseFileDialogBuffer(std::u16string_view units);

// FNERR_BUFFERTOOSMALL: the names chosen did not fit into the result buffer.
inline constexpr std::uint32_t bufferTooSmallError = 0x3003;
inline constexpr std::string_view tooManyFilesText = "选中的文件太多，请每次少选一些。";

// After the dialog failed with code: the size, in units, of a buffer that
// holds the choice, when Windows reported one (the buffer's first unit holds
// it) larger than the buffer; nullopt when the dialog cannot be helped so.
std::optional<std::size_t> largerDialogBuffer(std::uint32_t code, std::u16string_view buffer);
