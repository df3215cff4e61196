/*
 * Spreads the groups over the jobs. Each job runs on a std::jthread that pulls whole groups from a
 * shared GroupQueue, so files sharing an output stay on one thread in list order. RunConversion
 * returns only once the vector of threads goes out of scope, because each jthread joins on
 * destruction.
 */
#include "ConversionRun.h"

#include <thread>

namespace {

// Hands out the groups, each to one job, in order.
class GroupQueue {
public:
    explicit GroupQueue(const std::vector<std::vector<PlannedFile>>& groups) : groups_(groups) {}

    const std::vector<PlannedFile>* Next()
    {
        // The atomic post-increment gives each caller a distinct index, and every call past the
        // end gets null.
        const std::size_t at = next_++;
        return at < groups_.size() ? &groups_[at] : nullptr;
    }

private:
    const std::vector<std::vector<PlannedFile>>& groups_;
    std::atomic<std::size_t> next_{0};
};

void RunJob(ConversionJob& job, GroupQueue& queue, ProgressReport& report, const std::atomic<bool>& stopping)
{
    while (const std::vector<PlannedFile>* group = stopping ? nullptr : queue.Next()) {
        for (const PlannedFile& file : *group) {
            // Also checked before each file, so a group in progress is left unfinished once
            // stopping is set.
            if (stopping) return;
            report.Started(file);
            report.Finished(file, job.Convert(file, stopping));
        }
    }
}

}  // namespace

JobList MakeJobs(std::size_t count, const JobSettings& settings)
{
    JobList jobs;
    for (std::size_t i = 0; i < count; ++i) {
        jobs.push_back(std::make_unique<ConversionJob>(settings.format_index, settings.camera_white_balance,
                                                       settings.average_white_balance));
    }
    return jobs;
}

void RunConversion(const JobList& jobs, const std::vector<std::vector<PlannedFile>>& groups,
                   ProgressReport& report, const std::atomic<bool>& stopping)
{
    GroupQueue queue(groups);
    std::vector<std::jthread> threads;
    for (const auto& job : jobs) {
        threads.emplace_back([&job, &queue, &report, &stopping] { RunJob(*job, queue, report, stopping); });
    }
}
