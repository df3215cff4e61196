#include "Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <mutex>
#include <set>

extern char** environ;

namespace {

// The file actions and attributes of one start, released on every way out.
class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings()
    {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }

    // Standard input, output and error on /dev/null; a group of its own, led by the child; no
    // signal blocked, whatever the starting thread blocks.
    bool MakeHidden()
    {
        sigset_t none;
        sigemptyset(&none);
        return posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK) == 0 &&
               posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               posix_spawnattr_setsigmask(&attributes_, &none) == 0;
    }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// The processes started and not yet seen end (each leads its own group), and whether starts are
// refused because the program is stopping.
struct StartedProcesses {
    std::mutex lock;
    std::set<pid_t> running;
    bool refused = false;
};

StartedProcesses& Started()
{
    static StartedProcesses started;
    return started;
}

}  // namespace

std::optional<pid_t> StartHiddenProcess(const std::vector<std::string>& argv)
{
    if (argv.empty()) return std::nullopt;
    SpawnSettings settings;
    if (!settings.MakeHidden()) return std::nullopt;
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    // Held across the start, so that EndStartedProcesses either sees the new process or refuses it.
    StartedProcesses& started = Started();
    const std::lock_guard<std::mutex> hold(started.lock);
    if (started.refused) return std::nullopt;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv.front().c_str(), settings.Actions(), settings.Attributes(), pointers.data(), environ) != 0)
        return std::nullopt;
    started.running.insert(pid);
    return pid;
}

// -1 when pid names no child of ours to wait for.
int WaitForProcess(pid_t pid)
{
    // The ended process is left unreaped until it is off the list, so that its number (and that
    // of its group) cannot pass to another process while EndStartedProcesses may still kill it.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        StartedProcesses& started = Started();
        const std::lock_guard<std::mutex> hold(started.lock);
        started.running.erase(pid);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

void EndStartedProcesses()
{
    StartedProcesses& started = Started();
    const std::lock_guard<std::mutex> hold(started.lock);
    started.refused = true;
    for (const pid_t pid : started.running) kill(-pid, SIGKILL);
}
