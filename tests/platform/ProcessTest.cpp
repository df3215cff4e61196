/*
 * Exercises StartHiddenProcess and WaitForProcess by running /bin/sh scripts as child programs and
 * reading back what they write into a scratch folder. The tests check the child's standard
 * handles, its argument vector, its process group and environment, the status that waiting
 * returns, waiting through interrupting signals, and the empty result for what cannot be started.
 */
#include "Process.h"

#include "fakes/ScratchFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class HiddenProcess : public ::testing::Test {
protected:
    // Runs a shell script as the child (the shell is the program here, not a go-between) and
    // returns what it wrote to "$1".
    std::string RunScript(const std::string& script, std::vector<std::string> more = {})
    {
        const std::string out = root_ + "/out";
        // With -c, the word after the script becomes $0 and the next one $1, so "sh" fills $0 and
        // out arrives as $1; further arguments follow as $2 onward.
        std::vector<std::string> argv{"/bin/sh", "-c", script, "sh", out};
        argv.insert(argv.end(), more.begin(), more.end());
        const auto pid = StartHiddenProcess(argv);
        EXPECT_TRUE(pid.has_value());
        // Without a pid there is nothing to wait for, so an empty result is returned after the
        // expectation has recorded the failure.
        if (!pid) return {};
        const int status = WaitForProcess(*pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return ReadWholeFile(out);
    }

    ScratchFolder scratch_;
    const std::string root_ = scratch_.Path();
};

TEST_F(HiddenProcess, StandardHandlesAreOnDevNull)
{
    // $$ is the shell itself, whose handles are still the ones it was started with.
    EXPECT_EQ(RunScript("i=$(readlink /proc/$$/fd/0); o=$(readlink /proc/$$/fd/1); e=$(readlink /proc/$$/fd/2);"
                        " printf '%s\\n' \"$i\" \"$o\" \"$e\" > \"$1\""),
              "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(HiddenProcess, ArgumentsArriveAsTheyAreWithNoShellBetween)
{
    // A shell would change each of these by splitting on blanks, removing quotes or expanding
    // variables and globs, and ;exit 3 would end the script with status 3; the empty string checks
    // that empty arguments survive.
    const std::vector<std::string> arguments{"a b", "\"quoted\"", "$HOME", "*", "été ü", ";exit 3", ""};
    std::string expected;
    for (const std::string& argument : arguments) expected += "[" + argument + "]\n";
    EXPECT_EQ(RunScript("out=$1; shift; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"", arguments),
              expected);
}

TEST_F(HiddenProcess, RunsInAGroupOfItsOwnWithTheEnvironmentInherited)
{
    setenv("QUORVANE_PROCESS_PROBE", "inherited value", 1);
    // Fields 1 and 5 of /proc/<pid>/stat are the process id and its process group id.
    const std::string out = RunScript("{ cut -d' ' -f1,5 /proc/$$/stat; echo \"$QUORVANE_PROCESS_PROBE\"; } > \"$1\"");
    // Removed straight away so the variable cannot leak into later tests.
    unsetenv("QUORVANE_PROCESS_PROBE");
    std::istringstream fields(out);
    std::string pid, group, value;
    fields >> pid >> group;
    std::getline(fields >> std::ws, value);
    EXPECT_EQ(group, pid);
    // The group must also differ from the test process's own group.
    EXPECT_NE(group, std::to_string(getpgrp()));
    EXPECT_EQ(value, "inherited value");
}

struct ExitCase {
    const char* label;
    const char* script;
    bool exited;
    int code;  // exit status, or the signal when it did not exit
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.script; }

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, WaitReturnsTheStatusOfTheEnd)
{
    const auto pid = StartHiddenProcess({"/bin/sh", "-c", GetParam().script});
    ASSERT_TRUE(pid.has_value());
    const int status = WaitForProcess(*pid);
    ASSERT_EQ(WIFEXITED(status), GetParam().exited) << status;
    // kill -KILL $$ makes the shell kill itself, so that case ends by SIGKILL and reports the
    // signal instead of an exit code.
    EXPECT_EQ(GetParam().exited ? WEXITSTATUS(status) : WTERMSIG(status), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExitStatus,
                         ::testing::ValuesIn(std::vector<ExitCase>{
                             {"Success", "exit 0", true, 0},
                             {"Failure", "exit 7", true, 7},
                             {"Killed", "kill -KILL $$", false, SIGKILL},
                         }),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(HiddenProcess, WaitBlocksUntilTheEndEvenWhenSignalsInterruptIt)
{
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};  // no SA_RESTART: waitpid sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGALRM, &quiet, &previous), 0);
    // The timer first fires after 10 ms and then every 10 ms, so the 0.3 s child interrupts the
    // wait about thirty times.
    const itimerval every_10ms{{0, 10000}, {0, 10000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_10ms, nullptr), 0);

    const std::string done = root_ + "/done";
    const auto pid = StartHiddenProcess({"/bin/sh", "-c", "sleep 0.3; echo finished > \"$1\"; exit 5", "sh", done});
    // -1 is used when starting failed so the cleanup below still runs before any fatal assertion.
    const int status = pid ? WaitForProcess(*pid) : -1;

    // Timer and handler are restored before the fatal assertions, so a failure cannot leave
    // SIGALRM firing into later tests.
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(fs::exists(done));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

TEST_F(HiddenProcess, WhatCannotBeStartedGivesNothing)
{
    const std::string plain = root_ + "/not-executable";
    std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
    // Leaves only read and write for the owner, so the script has no execute permission.
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory(root_ + "/folder");
    // An empty argument vector, a missing path, a non-executable file, a folder and a bare name
    // that would need a PATH search must each give no process.
    EXPECT_FALSE(StartHiddenProcess({}).has_value());
    EXPECT_FALSE(StartHiddenProcess({root_ + "/missing"}).has_value());
    EXPECT_FALSE(StartHiddenProcess({plain}).has_value());
    EXPECT_FALSE(StartHiddenProcess({root_ + "/folder"}).has_value());
    EXPECT_FALSE(StartHiddenProcess({"sh", "-c", "exit 0"}).has_value()) << "no search along PATH";
}

}  // namespace
