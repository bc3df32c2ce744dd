// The simulated controller as a process of its own on a pseudo-terminal, so that a bench sees
// the program's CPU time and the controller's apart. The controller prints its terminal's path
// first and serves until its standard input closes.
#pragma once
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvbench {

// CPU seconds (user + system) a process has used so far, from /proc/<pid>/stat.
inline double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');   // the command name may hold blanks
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    // Fields after the name: state(3) ... utime(14) stime(15).
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The machine's load average over the last minute (the figures are read against it).
inline double loadAverage()
{
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

class SimProcess {
public:
    // Starts `exe` with `args`; path() is empty when it did not come up.
    SimProcess(const std::string& exe, const std::vector<std::string>& args)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // The first line is the terminal's path.
        char c = 0;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 5000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            path_ += c;
        ::close(out[0]);
    }
    ~SimProcess()
    {
        if (stdin_ >= 0)
            ::close(stdin_);   // the controller ends
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& path() const { return path_; }
    pid_t pid() const { return pid_; }
    double cpuSeconds() const { return pid_ > 0 ? processCpuSeconds(pid_) : 0; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string path_;
};

} // namespace kvbench
