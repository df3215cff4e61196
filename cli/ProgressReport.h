// What a run tells on standard error: progress while it runs, the files that failed, a summary.
#pragma once

#include "ConversionJob.h"
#include "ConversionPlan.h"

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

enum class ProgressStyle {
    Terminal,  // one status line redrawn in place; failures printed above it
    Lines,     // one line per file, for logs and pipes
    Quiet,     // failures only
};

struct RunTotals {
    int total = 0;
    int converted = 0;
    int skipped = 0;
    int failed = 0;
    int Done() const { return converted + skipped + failed; }
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatClock(long long seconds);

// Safe to call from every job at once.
class ProgressReport {
public:
    // width: the terminal's columns, for the Terminal style. The clock starts here.
    ProgressReport(std::ostream& out, ProgressStyle style, int width = 80);

    // The number of files of the run, once they are known.
    void SetTotal(int total);
    void Warn(const std::string& text);
    void Skipped(const PlannedFile& file);
    void Started(const PlannedFile& file);
    void Finished(const PlannedFile& file, const FileResult& result);
    void Stopping();
    void Summary(bool stopped);
    RunTotals Totals() const;

private:
    using Clock = std::chrono::steady_clock;

    void Count(FileOutcome outcome);
    void PrintLine(const std::string& text);
    void Redraw();
    std::string StatusLine() const;
    std::string TimeLeft() const;

    mutable std::mutex lock_;
    std::ostream& out_;
    ProgressStyle style_;
    int width_;
    Clock::time_point start_ = Clock::now();
    RunTotals totals_;
    std::vector<std::string> in_work_;  // file names, in the order they started
    bool stopping_ = false;
};
