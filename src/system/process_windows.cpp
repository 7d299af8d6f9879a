// FFmpeg as a child process on Windows: CreateProcessW with a command line
// quoted for the C runtime, standard input and output on NUL, standard error
// a pipe, and only those three handles inherited.
#include "system/process.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "system/error_text.h"
#include "system/handle_windows.h"
#include "system/interruption.h"
#include "system/wide_windows.h"
#include "system/windows_command_line.h"

namespace {

struct AttributeList {
    std::vector<char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

    explicit AttributeList(DWORD count) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        storage.resize(size);
        auto candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (InitializeProcThreadAttributeList(candidate, count, 0, &size)) list = candidate;
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        if (list) DeleteProcThreadAttributeList(list);
    }
};

HANDLE openNullDevice(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
}

// A batch file runs under cmd.exe, which reads its command line by other
// rules: a file name could then carry a command of its own.
bool isBatchFile(std::string_view program) {
    // The system drops trailing dots and spaces from a name.
    while (!program.empty() && (program.back() == '.' || program.back() == ' ')) program.remove_suffix(1);
    std::string ext = extension(program, PathStyle::windows);
    return equalFold(ext, ".bat") || equalFold(ext, ".cmd");
}

// Every child goes into one job that ends them all when this process ends:
// a child without a console of its own would otherwise run on, hidden,
// after the user closed the tool's window.
HANDLE childJob() {
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (!created) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(created);
            return HANDLE(nullptr);
        }
        return created;
    }();
    return job;
}

// The names to try for the program: its own, and for a path past the
// length that process creation takes everywhere, its short (8.3) form.
std::vector<std::wstring> applicationNames(const std::string& program) {
    std::wstring given = systemPath(program);
    std::vector<std::wstring> names{given};
    if (given.size() >= MAX_PATH) {
        std::vector<wchar_t> buffer(given.size() + 1);
        DWORD n = GetShortPathNameW(given.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n > 0 && n < buffer.size()) names.emplace_back(buffer.data(), n);
    }
    return names;
}

}  // namespace

std::string signalName(int) { return {}; }

long ChildProcess::readPipe(char* buffer, std::size_t size) {
    if (pipeFd < 0) return -1;
    unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
    return _read(pipeFd, buffer, chunk);
}

// The handle stays open until wait(), so it names this child alone.
void ChildProcess::stop() {
    if (pid != 0 && !waited) TerminateProcess(reinterpret_cast<HANDLE>(pid), 1);
}

ChildExit ChildProcess::wait() {
    for (int* fd : {&pipeFd, &errorPipeFd}) {
        if (*fd >= 0) _close(*fd);
        *fd = -1;
    }
    ChildExit result;
    if (pid == 0 || waited) {
        result.waitFailed = true;
        result.message = noChildToWait;
        return result;
    }
    HANDLE process = reinterpret_cast<HANDLE>(pid);
    waited = true;
    DWORD code = 0;
    DWORD waitedFor = WaitForSingleObject(process, INFINITE);
    // Unlisted before the handle closes: an interruption never ends a
    // process that merely reused the handle's value.
    removeRunningChild(pid);
    if (waitedFor != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code)) {
        result.waitFailed = true;
        result.message = failure(opWait, GetLastError());
    } else {
        result.exitCode = code;
        result.message = "退出码 " + std::to_string(code);
    }
    CloseHandle(process);
    pid = 0;
    return result;
}

std::expected<ChildProcess, std::string> startChild(const std::string& program, const std::vector<std::string>& args,
                                                    ChildPipe piped) {
    if (isBatchFile(program)) {
        return std::unexpected(std::string(opStart) + " " + program +
                               ": 不能运行批处理文件（.bat、.cmd），请指定 ffmpeg.exe");
    }
    auto line = windowsCommandLine(program, args);
    if (!line) return std::unexpected(std::string(opStart) + " " + program + ": " + line.error());
    std::wstring commandLine = wide(*line);

    // One start at a time across the batch's threads: the write end is
    // inheritable until our copy is closed below, and a child made meanwhile
    // could otherwise hold another FFmpeg's pipe open.
    static std::mutex starting;
    std::lock_guard hold(starting);
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return std::unexpected(failure(opPipe, GetLastError()));
    HandleGuard reading(readEnd), writing(writeEnd);
    if (!SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return std::unexpected(failure(opPipe, GetLastError()));
    }
    HandleGuard input(openNullDevice(GENERIC_READ)), output(openNullDevice(GENERIC_WRITE));
    if (!input.valid() || !output.valid()) return std::unexpected(failure(opOpen, "NUL", GetLastError(), "NUL"));
    // Standard error on a pipe of its own, in place of NUL.
    HandleGuard errorReading, errorWriting;
    if (piped == ChildPipe::standardOutputAndError) {
        HANDLE errorRead = nullptr, errorWrite = nullptr;
        if (!CreatePipe(&errorRead, &errorWrite, nullptr, 0)) {
            return std::unexpected(failure(opPipe, GetLastError()));
        }
        errorReading.h = errorRead;
        errorWriting.h = errorWrite;
        if (!SetHandleInformation(errorWrite, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
            return std::unexpected(failure(opPipe, GetLastError()));
        }
    }
    const HANDLE otherStream = errorWriting.valid() ? errorWriting.h : output.h;

    HANDLE inherited[] = {input.h, otherStream, writeEnd};
    AttributeList attributes(1);
    if (!attributes.list || !UpdateProcThreadAttribute(attributes.list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                       sizeof inherited, nullptr, nullptr)) {
        return std::unexpected(failure(opStart, program, GetLastError(), program));
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.h;
    const bool capture = piped != ChildPipe::standardError;
    startup.StartupInfo.hStdOutput = capture ? writeEnd : otherStream;
    startup.StartupInfo.hStdError = capture ? otherStream : writeEnd;
    startup.lpAttributeList = attributes.list;

    HANDLE job = childJob();
    // No console at all, rather than a hidden one: a console host made for
    // the child can outlive it holding the pipe's write end (seen under Wine
    // after Ctrl+C), and then the pipe never ends. FFmpeg needs none: its
    // standard handles are given, and -nostdin keeps it off the keyboard.
    DWORD flags =
        DETACHED_PROCESS | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT | (job ? CREATE_SUSPENDED : 0);
    PROCESS_INFORMATION started{};
    DWORD error = 0;
    for (const std::wstring& application : applicationNames(program)) {
        if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                           &startup.StartupInfo, &started)) {
            error = 0;
            break;
        }
        error = GetLastError();
    }
    if (error != 0) return std::unexpected(failure(opStart, program, error, program));
    HandleGuard thread(started.hThread);
    // Outside the job (a job of our own that allows none) the child still runs.
    if (job) AssignProcessToJobObject(job, started.hProcess);
    addRunningChild(reinterpret_cast<std::intptr_t>(started.hProcess));
    if (job) ResumeThread(started.hThread);

    ChildProcess child;
    child.pid = reinterpret_cast<std::intptr_t>(started.hProcess);
    // Our copy of the write end must go, or the pipe never reaches its end.
    CloseHandle(writing.release());
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(reading.h), _O_RDONLY | _O_BINARY);
    if (fd >= 0) {
        reading.release();
        child.pipeFd = fd;
    }
    if (errorWriting.valid()) {
        CloseHandle(errorWriting.release());
        int errorFd = _open_osfhandle(reinterpret_cast<intptr_t>(errorReading.h), _O_RDONLY | _O_BINARY);
        if (errorFd >= 0) {
            errorReading.release();
            child.errorPipeFd = errorFd;
        }
    }
    return child;
}
