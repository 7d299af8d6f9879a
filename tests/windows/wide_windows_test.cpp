// The system's error texts: never an unfilled insert.
#include "system/wide_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Each code is tried without and with a file name, because some system messages, such as that of
// ERROR_BAD_EXE_FORMAT, have a "%1" where a name belongs.
TEST(SystemErrorText, InsertsAreFilledOrLeftOut) {
    for (DWORD code : {DWORD{ERROR_BAD_EXE_FORMAT}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED},
                       DWORD{ERROR_EXE_MACHINE_TYPE_MISMATCH}, DWORD{ERROR_INVALID_EXE_SIGNATURE}}) {
        const std::string bare = systemErrorText(code);
        EXPECT_FALSE(bare.empty()) << code;
        EXPECT_EQ(bare.find('%'), std::string::npos) << code << ": " << bare;
        // When "%1" opens the message and no name is given, the blank after it has to go too, or
        // the text would begin with that blank.
        EXPECT_FALSE(bare.starts_with(" ")) << bare;
        const std::string named = systemErrorText(code, "C:\\视频\\ffmpeg.exe");
        EXPECT_EQ(named.find('%'), std::string::npos) << code << ": " << named;
    }
    // Windows and Wine both word this one around the file's name.
    EXPECT_NE(systemErrorText(ERROR_BAD_EXE_FORMAT, "C:\\视频\\ffmpeg.exe").find("C:\\视频\\ffmpeg.exe"),
              std::string::npos)
        << systemErrorText(ERROR_BAD_EXE_FORMAT, "C:\\视频\\ffmpeg.exe");
}

TEST(Failure, NamesTheOperationAndWhatItWasAbout) {
    // Without a subject, the operation is followed directly by ": " and the system's text.
    EXPECT_EQ(failure("无法创建管道", ERROR_ACCESS_DENIED), "无法创建管道: " + systemErrorText(ERROR_ACCESS_DENIED));
    EXPECT_EQ(failure("open", "C:\\视频\\a b.mp4", ERROR_FILE_NOT_FOUND),
              "open C:\\视频\\a b.mp4: " + systemErrorText(ERROR_FILE_NOT_FOUND));
    // Only a given insert fills the message's "%1".
    EXPECT_EQ(failure("无法启动", "C:\\x.exe", ERROR_BAD_EXE_FORMAT, "C:\\x.exe"),
              "无法启动 C:\\x.exe: " + systemErrorText(ERROR_BAD_EXE_FORMAT, "C:\\x.exe"));
    // The path stands in the prefix only: with no fourth argument the expected text is the bare
    // one, just as systemErrorText gives it without an insert.
    EXPECT_EQ(failure("stat", "C:\\x.exe", ERROR_BAD_EXE_FORMAT),
              "stat C:\\x.exe: " + systemErrorText(ERROR_BAD_EXE_FORMAT));
}

}  // namespace
