// One NEF decoded again and again, two ways in turn: our per-file working steps (remove the last
// working files, copy the source into the private temporary folder, RunDecoder) and `dcraw -T` run
// directly on the same file. Prints the seconds of every round, the medians and their ratio.
// Usage: decoder_run_bench NEF ROUNDS   (decoder_run_bench.sh makes the NEF and runs it)
#include "FileSystem.h"
#include "ProgramFolder.h"
#include "WorkingFiles.h"
#include "fakes/FakeConverterWindow.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// A field of /proc/self/status in kilobytes ("VmHWM:").
long StatusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    return -1;
}

// The reference: the system's dcraw as a user would type it, quiet, waited for.
double RunDcrawDirectly(const std::string& nef)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "dcraw", option = "-T", input = nef;
    char* argv[] = {program.data(), option.data(), input.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "dcraw", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
        std::fprintf(stderr, "dcraw did not run\n");
        std::exit(1);
    }
    const double seconds = SecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

// Ours: what the batch does for each file once the names are made. Returns the seconds of the
// whole and of the removal and copy alone.
std::pair<double, double> RunOurSteps(FakeConverterWindow& window)
{
    const auto start = Clock::now();
    window.DeleteTempFiles();
    CopyFileReplacing(window.Source_File, window.Temp_File);
    const double preparation = SecondsSince(start);
    const bool ok = window.RunDecoder();
    const double seconds = SecondsSince(start);
    if (!ok) {
        std::fprintf(stderr, "RunDecoder failed: %s\n", window.errors.empty() ? "" : window.errors.back().c_str());
        std::exit(1);
    }
    return {seconds, preparation};
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s NEF ROUNDS\n", argv[0]);
        return 2;
    }
    FakeConverterWindow window;
    window.App_Path = ProgramFolder();
    window.Source_File = argv[1];
    if (!window.CheckDecoder()) return 1;
    window.Temp_File = MakeTempFileName("temp.nef");
    window.Temp_TIFF = ReplaceExtension(window.Temp_File, ".tiff");

    const int rounds = std::atoi(argv[2]);
    std::vector<double> ours, preparation, direct;
    const long start_kb = StatusKilobytes("VmHWM:");
    for (int round = 1; round <= rounds; ++round) {
        // Alternate who goes first, so that neither always finds the caches warmed by the other.
        if (round % 2 == 0) direct.push_back(RunDcrawDirectly(argv[1]));
        const auto [seconds, copy] = RunOurSteps(window);
        ours.push_back(seconds);
        preparation.push_back(copy);
        if (round % 2 == 1) direct.push_back(RunDcrawDirectly(argv[1]));
        std::printf("round %d: copy + RunDecoder %.3f s (removal and copy %.3f s), dcraw -T %.3f s\n", round,
                    ours.back(), preparation.back(), direct.back());
        std::fflush(stdout);
    }
    window.DeleteTempFiles();
    std::printf("median: copy + RunDecoder %.3f s (removal and copy %.3f s), dcraw -T %.3f s, ratio %.3f;"
                " our process peak %ld KB (+%ld KB over the runs)\n",
                Median(ours), Median(preparation), Median(direct), Median(ours) / Median(direct),
                StatusKilobytes("VmHWM:"), StatusKilobytes("VmHWM:") - start_kb);
    return 0;
}
