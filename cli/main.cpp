// quorvane-cli: the window's conversion without a window, on every processor.

#include "CommandLine.h"
#include "ConversionPlan.h"
#include "ConversionRun.h"
#include "ProgressReport.h"
#include "StopSignals.h"
#include "TiffImaging.h"

#include "FileSystem.h"

#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Exit code 1 means some file failed, 2 covers anything Fail reports, and 130 follows a stop, as
// shells report a run ended by Ctrl-C.
constexpr int kExitDone = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStopped = 130;

constexpr const char* kProgram = "quorvane-cli";

// Writes "quorvane-cli: " and the text on standard error, and gives kExitUsage for the caller to
// return.
int Fail(const std::string& text)
{
    std::cerr << kProgram << ": " << text << '\n';
    return kExitUsage;
}

// The processors this process may run on.
int ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // On failure, one processor is assumed. Pid 0 asks about the calling thread, and the count is
    // never below 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

ProgressReport MakeReport(const CliOptions& options)
{
    if (options.quiet) return ProgressReport(std::cerr, ProgressStyle::Quiet);
    winsize size{};
    // The Terminal style is used only when standard error is a terminal whose size can be read,
    // and a width of 0 falls back to 80.
    if (!isatty(STDERR_FILENO) || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0)
        return ProgressReport(std::cerr, ProgressStyle::Lines);
    return ProgressReport(std::cerr, ProgressStyle::Terminal, size.ws_col > 0 ? size.ws_col : 80);
}

// Leaves out, as skipped, the files whose outputs exist; stops the run when neither --overwrite
// nor --skip-existing allows them. False when the run must stop.
bool SettleExistingOutputs(const CliOptions& options, std::vector<PlannedFile>& files, ProgressReport& report)
{
    if (options.existing == ExistingOutputs::Overwrite) return true;
    // Reports only the first existing output, and converts nothing.
    if (options.existing == ExistingOutputs::Refuse) {
        const std::string existing = FirstExistingOutput(files);
        if (existing.empty()) return true;
        Fail("output \"" + existing + "\" already exists; nothing converted (use --overwrite or --skip-existing)");
        return false;
    }
    // In the remaining mode, each file whose output exists is reported as skipped and removed, in
    // list order.
    std::erase_if(files, [&report](const PlannedFile& file) {
        if (!FileExists(file.dest_file)) return false;
        report.Skipped(file);
        return true;
    });
    return true;
}

void WarnOfSharedOutputs(const std::vector<std::vector<PlannedFile>>& groups, ProgressReport& report)
{
    for (const auto& group : groups) {
        if (group.size() < 2) continue;
        report.Warn(std::to_string(group.size()) + " files share the output \"" + group.front().dest_file +
                    "\"; they are converted one after the other and the last one listed stays (--keep-tree keeps "
                    "them apart)");
    }
}

int Convert(const CliOptions& options)
{
    ProgressReport report = MakeReport(options);
    // Made before any thread starts, and after report, which it captures. Locals are destroyed in
    // reverse order, so report outlives it.
    StopSignals stop([&report] { report.Stopping(); });

    SourceList sources = ListSources(options.inputs, options.output_folder, options.keep_tree, options.format_index);
    if (!sources.missing_input.empty()) return Fail("cannot find \"" + sources.missing_input + "\"");
    // The total includes the files about to be skipped, since Skipped counts them into Done.
    report.SetTotal(static_cast<int>(sources.files.size()));

    if (!SettleExistingOutputs(options, sources.files, report)) return kExitUsage;

    const std::vector<std::vector<PlannedFile>> groups = GroupBySharedOutput(sources.files);
    // A jobs option of 0 or less uses every available processor. The count is capped at the number
    // of groups, and with no groups the list is empty.
    const auto jobs = static_cast<std::size_t>(options.jobs > 0 ? options.jobs : ProcessorCount());
    JobList job_list = MakeJobs(std::min(jobs, groups.size()),
                                {options.format_index, options.camera_white_balance, options.average_white_balance});
    // Only the first job's CheckDecoder result decides, with its LastError as the message, and the
    // check is skipped when there is nothing to convert.
    if (!job_list.empty() && !job_list.front()->CheckDecoder()) return Fail(job_list.front()->LastError());
    if (!ForceDirectories(options.output_folder))
        return Fail("cannot create the output folder \"" + options.output_folder + "\"");
    WarnOfSharedOutputs(groups, report);
    RunConversion(job_list, groups, report, stop.Stopping());
    job_list.clear();  // the jobs' temporary files go before the summary is told

    // Read after every job has ended, so a stop at any point of the run counts.
    const bool stopped = stop.Stopping();
    report.Summary(stopped);
    if (stopped) return kExitStopped;
    return report.Totals().failed > 0 ? kExitSomeFailed : kExitDone;
}

}  // namespace

int main(int argc, char* argv[])
{
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    switch (parsed.action) {
    case CliAction::ShowHelp:
        std::cout << HelpText();
        return kExitDone;
    case CliAction::ShowVersion:
        std::cout << kProgram << ' ' << QUORVANE_VERSION << '\n';
        return kExitDone;
    case CliAction::UsageError:
        std::cerr << kProgram << ": " << parsed.error << "\nTry '" << kProgram << " --help' for more information.\n";
        return kExitUsage;
    case CliAction::Convert:
        break;
    }
    signal(SIGPIPE, SIG_IGN);  // a closed standard error must not end the run halfway
    InstallSilentTiffHandlers();
    // A std::system_error from MakeJobs, among other exceptions, is reported through Fail with
    // exit code 2.
    try {
        return Convert(parsed.options);
    } catch (const std::exception& error) {
        return Fail(error.what());
    }
}
