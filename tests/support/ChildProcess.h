#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// One of the programs run as a child process, its standard error read as it comes: for
// tests that watch a running booth (its log) and stop it as a service manager would.
class ChildProcess {
public:
    // Runs `program` with `args` and, on top of this environment, `environment` ("NAME=value";
    // "NAME=" removes NAME). Standard output is discarded.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {})
        : program_(program)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // The program starts with no signal blocked, whatever the forking thread had blocked.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            dup2(ends[1], STDERR_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            close(ends[0]);
            for (const std::string& entry : environment) {
                const std::size_t equals = entry.find('=');
                const std::string name = entry.substr(0, equals), value = entry.substr(equals + 1);
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(ends[1]);
        err_ = ends[0];
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0)
            close(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard error until it holds `text` or `seconds` pass; whether it came.
    bool WaitFor(const std::string& text, double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (err_text_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(int(left.count())))
                return err_text_.find(text) != std::string::npos;
        }
        return true;
    }

    // Waits until the program the child runs (its exec done) has made a pipe or an event file
    // descriptor of its own (what a program does first when it starts taking signals, or once
    // its toolkit starts), polling for up to `seconds`; whether it did. The loader before the
    // program's own code makes neither.
    bool WaitUntilItMakesAPipe(double seconds) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        const std::string proc = "/proc/" + std::to_string(pid_);
        std::error_code error;
        const std::filesystem::path program = std::filesystem::canonical(program_, error);
        while (std::filesystem::read_symlink(proc + "/exe", error) != program) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            sched_yield();
        }
        // What it holds from its parent.
        const auto pipes = [&proc, &error] {
            std::set<std::string> links;
            for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
                const std::string link = std::filesystem::read_symlink(entry.path(), error).string();
                if (link.rfind("pipe:", 0) == 0 || link.rfind("anon_inode:", 0) == 0)
                    links.insert(link);
            }
            return links;
        };
        const std::set<std::string> inherited = pipes();
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& link : pipes())
                if (!inherited.count(link))
                    return true;
            sched_yield();
        }
        return false;
    }

    void Signal(int signal) const
    {
        if (pid_ > 0)
            kill(pid_, signal);
    }

    // Waits up to `seconds` for the child to end; its exit code (-1 for a signal), or nothing.
    std::optional<int> Wait(double seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exitCode_) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            ReadSome(10);
        }
        while (ReadSome(0)) {
        }
        return exitCode_;
    }

    const std::string& Errors() const { return err_text_; }

private:
    // Reads what standard error holds, waiting up to `milliseconds`; false at its end or on a
    // wait that brought nothing.
    bool ReadSome(int milliseconds)
    {
        pollfd wait{err_, POLLIN, 0};
        if (err_ < 0 || poll(&wait, 1, milliseconds) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = read(err_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        err_text_.append(buffer, std::size_t(n));
        return true;
    }

    std::string program_;
    pid_t pid_ = -1;
    int err_ = -1;
    std::string err_text_;
    std::optional<int> exitCode_;
};
