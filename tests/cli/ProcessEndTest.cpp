// Ending the started processes together, as a stopping program does.

#include "Process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The decoder must be killable whatever the starting thread blocks: a stopping program blocks
// its stop signals in every thread.
TEST(StartedProcess, BlocksNoSignalThoughItsStarterDoes)
{
    std::string pattern = (fs::temp_directory_path() / "process-end-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string out = pattern + "/mask";
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &stop_signals, &before);

    const auto pid = StartHiddenProcess({"/bin/sh", "-c", "grep SigBlk /proc/$$/status > \"$1\"", "sh", out});
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(pid.has_value());
    WaitForProcess(*pid);

    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "SigBlk:\t0000000000000000\n");
    fs::remove_all(pattern);
}

// In a child process of its own, for the refusal of later starts lasts for the rest of a process.
TEST(EndStartedProcesses, EndsTheWaitsOfEveryGroupAndRefusesLaterStarts)
{
    EXPECT_EXIT(
        {
            // The shell's own child belongs to its group and must go with it, or the wait would
            // go on for it through the shell's wait.
            const auto first = StartHiddenProcess({"/bin/sh", "-c", "sleep 60 & wait"});
            const auto second = StartHiddenProcess({"/bin/sleep", "60"});
            if (!first || !second) std::exit(3);
            int first_status = 0;
            int second_status = 0;
            std::thread waiting_first([&] { first_status = WaitForProcess(*first); });
            std::thread waiting_second([&] { second_status = WaitForProcess(*second); });
            EndStartedProcesses();
            waiting_first.join();
            waiting_second.join();
            const bool killed = WIFSIGNALED(first_status) && WTERMSIG(first_status) == SIGKILL &&
                                WIFSIGNALED(second_status) && WTERMSIG(second_status) == SIGKILL;
            const bool refused = !StartHiddenProcess({"/bin/true"}).has_value();
            std::exit(killed && refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
