// The files of a run converted on several jobs at once.
#pragma once

#include "ConversionJob.h"
#include "ConversionPlan.h"
#include "ProgressReport.h"

#include <atomic>
#include <memory>
#include <vector>

struct JobSettings {
    int format_index = 0;
    bool camera_white_balance = false;
    bool average_white_balance = false;
};

using JobList = std::vector<std::unique_ptr<ConversionJob>>;

// count jobs, each with its own temporary names. Raises std::system_error when one cannot be made.
JobList MakeJobs(std::size_t count, const JobSettings& settings);

// Converts the groups of files (GroupBySharedOutput), each job on a thread of its own taking the
// next group. The files of one group go one after another in list order, so that the last one's
// output stays whatever the number of jobs. Once stopping is set no file starts. Returns when
// every job has ended.
void RunConversion(const JobList& jobs, const std::vector<std::vector<PlannedFile>>& groups,
                   ProgressReport& report, const std::atomic<bool>& stopping);
