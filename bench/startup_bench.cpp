// Start-up of the built program on one core: from the spawn of `quorvane --headless` to its first
// frame on disk (a screenshot taken at 0 ms, written whole), with a data folder left by an earlier
// run and with a fresh one. The game server's port is closed, so the launch requests fail at once
// and the figures are the client's own. Also reports when the process has exited.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "checked.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string programPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "quorvane").string();
}

// A port on 127.0.0.1 that is bound but never listens: connecting is refused at once.
struct ClosedPort {
    int fd = -1;
    int port = 0;
    ClosedPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd >= 0) ::close(fd);
    }
};

struct Run {
    double firstFrameMs = 0;
    double exitMs = 0;
};

class Launcher {
  public:
    Launcher() : root_(fs::temp_directory_path() / ("quorvane-startup-bench-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_);
        script_ = (root_ / "first-frame.txt").string();
        std::ofstream(script_) << "0 shot first\n";
        pinToOneCore();
    }
    ~Launcher() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string folder(const std::string& name) const { return (root_ / name).string(); }

    // Runs the program to its first frame and to its exit; nothing on failure.
    std::optional<Run> launch(const std::string& dataDir, const std::string& runForMs = "1") {
        fs::path shots = root_ / "shots";
        fs::remove_all(shots);
        fs::create_directories(shots);
        int watch = inotify_init1(IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, shots.c_str(), IN_CLOSE_WRITE) < 0) return fail(watch);

        std::string exe = programPath();
        std::vector<std::string> args = {exe,      "--headless",  "--data-dir",    dataDir,
                                         "--server", server(),    "--run-for",     runForMs,
                                         "--script", script_,     "--shots-dir",   shots.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        auto start = Clock::now();
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return fail(watch);

        std::optional<Clock::time_point> frame;
        while (!frame) {
            pollfd p{watch, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0) break;
            alignas(inotify_event) char buf[4096];
            ssize_t n = ::read(watch, buf, sizeof buf);
            for (ssize_t off = 0; off < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buf + off);
                if (e->len && std::string(e->name) == "first.png") frame = Clock::now();
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        auto end = Clock::now();
        ::close(watch);
        if (!frame || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(-1);
        auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - start).count(); };
        return Run{ms(*frame), ms(end)};
    }

  private:
    // The child inherits the mask: everything it runs, it runs on this one core.
    static void pinToOneCore() {
        int cpu = sched_getcpu();
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu < 0 ? 0 : cpu, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    std::string server() const { return "http://127.0.0.1:" + std::to_string(port_.port); }
    static std::optional<Run> fail(int fd) {
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }

    fs::path root_;
    std::string script_;
    ClosedPort port_;
};

Launcher& launcher() {
    static Launcher l;
    return l;
}

void report(benchmark::State& state, const std::optional<Run>& run, double& exitSum) {
    if (!run) {
        bench::fail(state, "the program did not reach its first frame");
        return;
    }
    state.SetIterationTime(run->firstFrameMs / 1000);
    exitSum += run->exitMs;
}

// A data folder as a returning player leaves it: one earlier run past the first-run settings.
void BM_FirstFrameExistingData(benchmark::State& state) {
    Launcher& l = launcher();
    std::string data = l.folder("existing");
    if (!fs::exists(data) && !l.launch(data, "6000")) {
        bench::fail(state, "the preparing run failed");
        return;
    }
    double exitSum = 0;
    for (auto _ : state) report(state, l.launch(data), exitSum);
    state.counters["exit_ms"] = benchmark::Counter(exitSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstFrameExistingData)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

void BM_FirstFrameFreshData(benchmark::State& state) {
    Launcher& l = launcher();
    double exitSum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string data = l.folder("fresh-" + std::to_string(n++));
        fs::remove_all(data);
        state.ResumeTiming();
        report(state, l.launch(data), exitSum);
    }
    state.counters["exit_ms"] = benchmark::Counter(exitSum, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FirstFrameFreshData)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(21)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    return bench::runChecked(argc, argv);
}
