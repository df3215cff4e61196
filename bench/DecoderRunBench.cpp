// One NEF decoded again and again, two ways in turn: our per-file working steps (remove the last
// working files, copy the source into the private temporary folder, RunDecoder) and `dcraw -T` run
// directly on the same file. Prints every round and the medians of wall time and of processor time
// (the decoder's and this process's own, which holds up better on a busy machine), with ratios.
// Usage: decoder_run_bench NEF ROUNDS   (decoder_run_bench.sh makes the NEF and runs it)
#include "FileSystem.h"
#include "ProgramFolder.h"
#include "WorkingFiles.h"
#include "fakes/FakeConverterWindow.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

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

// Processor seconds spent so far by this process and by its ended children together.
double ProcessorSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Measure {
    double wall = 0;
    double processor = 0;
};

Measure Time(const std::function<void()>& work)
{
    const double processor = ProcessorSeconds();
    const auto start = Clock::now();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), ProcessorSeconds() - processor};
}

// The reference: the system's dcraw as a user would type it, quiet, waited for.
void RunDcrawDirectly(const std::string& nef)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "dcraw", option = "-T", input = nef;
    char* argv[] = {program.data(), option.data(), input.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "dcraw", &actions, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid) {
        std::fprintf(stderr, "dcraw did not run\n");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Ours: what the batch does for each file once the names are made.
void RunOurSteps(FakeConverterWindow& window)
{
    window.DeleteTempFiles();
    CopyFileReplacing(window.Source_File, window.Temp_File);
    if (!window.RunDecoder()) {
        std::fprintf(stderr, "RunDecoder failed: %s\n", window.errors.empty() ? "" : window.errors.back().c_str());
        std::exit(1);
    }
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
    std::vector<double> ours, direct, ours_cpu, direct_cpu, ratios;
    const long start_kb = StatusKilobytes("VmHWM:");
    for (int round = 1; round <= rounds; ++round) {
        // Alternate who goes first, so that neither always finds the caches warmed by the other.
        Measure mine, theirs;
        if (round % 2 == 0) theirs = Time([&] { RunDcrawDirectly(argv[1]); });
        mine = Time([&] { RunOurSteps(window); });
        if (round % 2 == 1) theirs = Time([&] { RunDcrawDirectly(argv[1]); });
        ours.push_back(mine.wall);
        direct.push_back(theirs.wall);
        ours_cpu.push_back(mine.processor);
        direct_cpu.push_back(theirs.processor);
        ratios.push_back(mine.wall / theirs.wall);
        std::printf("round %d: copy + RunDecoder %.3f s (cpu %.3f s), dcraw -T %.3f s (cpu %.3f s)\n", round, mine.wall,
                    mine.processor, theirs.wall, theirs.processor);
        std::fflush(stdout);
    }
    window.DeleteTempFiles();
    std::printf("median wall: copy + RunDecoder %.3f s, dcraw -T %.3f s, ratio %.3f (median of the rounds' ratios %.3f)\n",
                Median(ours), Median(direct), Median(ours) / Median(direct), Median(ratios));
    std::printf("median cpu:  copy + RunDecoder %.3f s, dcraw -T %.3f s, ratio %.3f\n", Median(ours_cpu),
                Median(direct_cpu), Median(ours_cpu) / Median(direct_cpu));
    std::printf("this process's peak %ld KB (+%ld KB over the runs)\n", StatusKilobytes("VmHWM:"),
                StatusKilobytes("VmHWM:") - start_kb);
    return 0;
}
