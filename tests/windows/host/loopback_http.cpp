#include "loopback_http.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "wine_runner.h"

namespace {

const std::string serverScript =
    (std::filesystem::path(__FILE__).parent_path() / "../../servers/http_server.py").lexically_normal().string();

}  // namespace

std::string python() { return exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

LoopbackServer::LoopbackServer(const std::string& root, const std::string& log) : log_(log) {
    int toServer[2], fromServer[2];
    if (pipe2(toServer, O_CLOEXEC) != 0 || pipe2(fromServer, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(toServer[0], 0);
        dup2(fromServer[1], 1);
        const std::string py = python();
        execlp(py.c_str(), py.c_str(), serverScript.c_str(), "--root", root.c_str(), "--log", log.c_str(),
               "--stdin-watch", "--lifetime", "300", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toServer[0]);
    close(fromServer[1]);
    stdin_ = toServer[1];
    char c;
    while (read(fromServer[0], &c, 1) == 1 && c != '\n') port_ += c;
    close(fromServer[0]);
}

LoopbackServer::~LoopbackServer() {
    if (stdin_ >= 0) close(stdin_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::pair<std::string, std::string>> LoopbackServer::requests() const {
    std::vector<std::pair<std::string, std::string>> result;
    std::istringstream lines(exists(log_) ? readFile(log_) : "");
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string target, agent;
        std::getline(fields, target, '\t');
        std::getline(fields, agent, '\t');
        result.emplace_back(target, agent);
    }
    return result;
}
