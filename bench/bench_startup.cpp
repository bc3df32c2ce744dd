// Start-up time of the desktop program: from the process start to its main window painted
// ("shown"), against an empty Qt Widgets window started the same way in the same run (the
// floor: what loading Qt and showing any window costs on this machine), and to the online
// view's first values on the simulated controller of the demo folder ("online": the online
// work starts as soon as the main window is shown). Each start is timed from the fork to the
// probe's line on the child's standard output (KV_STARTUP_PROBE, see app/ui/StartupProbe.h);
// the child's CPU time comes from wait4. Medians of several rounds, the two programs taking
// turns so that the machine's load falls on both alike.
//
//   bench_startup [rounds] [online rounds]      (QT_QPA_PLATFORM=offscreen without a display)
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "SimProcess.h"

namespace fs = std::filesystem;

namespace {

struct Start {
    double toShown = -1;    // ms from the fork to "shown"
    double toOnline = -1;   // ms from the fork to "online"
    double cpu = 0;         // ms of the child's CPU time
};

Start run(const std::vector<std::string>& args, const char* mode, int timeoutMs)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        ::close(out[0]);
        setenv("KV_STARTUP_PROBE", mode, 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(out[1]);
    Start s;
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    const auto deadline = t0 + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        char c = 0;
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 || ::read(out[0], &c, 1) != 1)
            break;
        if (c != '\n') {
            line += c;
            continue;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (line == "shown")
            s.toShown = ms;
        else if (line == "online")
            s.toOnline = ms;
        line.clear();
    }
    ::close(out[0]);
    kill(pid, SIGKILL);   // one that did not reach its mark in time
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    s.cpu = 1000.0 * (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
    return s;
}

double median(std::vector<double> v)
{
    v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int onlineRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
    const fs::path dir = fs::temp_directory_path() / ("kv_bench_startup_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KV_SOURCE_DIR) / "data" / "demo", dir, fs::copy_options::recursive);
    const std::vector<std::string> empty{KV_EMPTY_WINDOW_EXE};
    const std::vector<std::string> program{KV_PROGRAM_EXE, "--data-dir", dir.string()};

    run(empty, "shown", 10000);   // the first start of each loads the libraries from disk
    run(program, "shown", 10000);
    std::vector<double> emptyMs, programMs, emptyCpu, programCpu, onlineMs, onlineCpu;
    for (int i = 0; i < rounds; ++i) {
        const Start e = run(empty, "shown", 10000);
        const Start k = run(program, "shown", 10000);
        emptyMs.push_back(e.toShown);
        emptyCpu.push_back(e.cpu);
        programMs.push_back(k.toShown);
        programCpu.push_back(k.cpu);
    }
    for (int i = 0; i < onlineRounds; ++i) {
        const Start k = run(program, "online", 30000);
        onlineMs.push_back(k.toOnline);
        onlineCpu.push_back(k.cpu);
    }
    const double e = median(emptyMs), k = median(programMs);
    std::printf("start-up, medians of %d rounds, load average %.2f\n", rounds, kvbench::loadAverage());
    std::printf("empty Qt window:       %6.0f ms to shown, %6.0f ms CPU\n", e, median(emptyCpu));
    std::printf("kvarnik main window:   %6.0f ms to shown, %6.0f ms CPU, %.2f x the empty window, %+.0f ms\n", k,
                median(programCpu), e > 0 ? k / e : 0.0, k - e);
    if (onlineRounds > 0)
        std::printf("kvarnik online values: %6.0f ms from start (%d rounds; the first poll is a tick, 1 s, after "
                    "the view opens), %6.0f ms CPU\n",
                    median(onlineMs), onlineRounds, median(onlineCpu));
    fs::remove_all(dir);
    return 0;
}
