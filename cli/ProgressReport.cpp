/*
 * Keeps the run's counts and the names of files in work under one mutex, so jobs can report from
 * their own threads. Each public method locks first and then calls the private helpers, which rely
 * on the lock being held. In the Terminal style, each printed line first clears the status line,
 * and the next Started or Finished call redraws it. The Lines style adds a line for each skipped
 * or converted file, and the Quiet style prints only failures.
 */
#include "ProgressReport.h"

#include <algorithm>
#include <cstdio>

namespace {

// A carriage return back to the first column, then the ANSI erase to the end of the line.
constexpr const char* kClearLine = "\r\033[K";
constexpr std::string_view kCut = "...";

// Characters of UTF-8 text, as a terminal gives each a column.
std::size_t Columns(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the other bytes
        // counts characters.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The end of text that fits in the columns, marked as cut when it had to be; never splits a
// character.
std::string Tail(std::string_view text, std::size_t columns)
{
    if (Columns(text) <= columns) return std::string(text);
    // With no room beyond the marker, only as much of the marker as fits is returned: 2 columns
    // give "..".
    if (columns <= kCut.size()) return std::string(kCut.substr(0, columns));
    std::size_t start = text.size();
    // Walks back over whole characters until columns minus 3 are kept. "DSC_0004.NEF" in 8 columns
    // keeps "4.NEF" and gives "...4.NEF".
    for (std::size_t kept = 0; kept < columns - kCut.size();) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++kept;
    }
    return std::string(kCut) + std::string(text.substr(start));
}

// The start of text that fits in the columns; never splits a character.
std::string Head(std::string_view text, std::size_t columns)
{
    std::size_t end = 0;
    for (std::size_t kept = 0; end < text.size(); ++end) {
        // Stops at the lead byte of the first character past the limit, so the continuation bytes
        // of the last kept character stay: "abcdef" in 3 columns gives "abc".
        if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80 && kept++ == columns) break;
    }
    return std::string(text.substr(0, end));
}

std::string Position(const RunTotals& totals)
{
    return "[" + std::to_string(totals.Done()) + "/" + std::to_string(totals.total) + "] ";
}

}  // namespace

std::string FormatClock(long long seconds)
{
    char text[32];
    if (seconds >= 3600) {
        // 3725 seconds give "1:02:05", and 125 seconds give "2:05".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    }
    return text;
}

ProgressReport::ProgressReport(std::ostream& out, ProgressStyle style, int width)
    : out_(out), style_(style), width_(std::max(width, 20))
{
}

void ProgressReport::SetTotal(int total)
{
    const std::lock_guard<std::mutex> hold(lock_);
    totals_.total = total;
}

void ProgressReport::Warn(const std::string& text)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (style_ != ProgressStyle::Quiet) PrintLine("warning: " + text);
}

void ProgressReport::Skipped(const PlannedFile& file)
{
    const std::lock_guard<std::mutex> hold(lock_);
    ++totals_.skipped;
    if (style_ == ProgressStyle::Lines)
        PrintLine(Position(totals_) + "skipped " + file.source + ": " + file.dest_file + " exists");
}

void ProgressReport::Started(const PlannedFile& file)
{
    const std::lock_guard<std::mutex> hold(lock_);
    in_work_.push_back(file.file_name);
    Redraw();
}

void ProgressReport::Finished(const PlannedFile& file, const FileResult& result)
{
    const std::lock_guard<std::mutex> hold(lock_);
    // Removes one entry with that name, so when two files of the same name are in work, the other
    // stays listed.
    if (const auto at = std::find(in_work_.begin(), in_work_.end(), file.file_name); at != in_work_.end())
        in_work_.erase(at);
    // An interrupted file counts as neither, so the summary reports it among those not converted.
    Count(result.outcome);
    if (result.outcome == FileOutcome::Failed) {
        PrintLine(Position(totals_) + "failed " + file.source + ": " + result.message);
    } else if (result.outcome == FileOutcome::Converted && style_ == ProgressStyle::Lines) {
        PrintLine(Position(totals_) + "converted " + file.source + " -> " + file.dest_file);
    }
    Redraw();
}

void ProgressReport::Stopping()
{
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
    if (style_ != ProgressStyle::Quiet)
        PrintLine("stopping: ending the decoders, finishing the files being written, removing temporary files");
}

void ProgressReport::Summary(bool stopped)
{
    const std::lock_guard<std::mutex> hold(lock_);
    if (style_ == ProgressStyle::Quiet) return;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", elapsed);
    std::string text = (stopped ? "stopped: converted " : "converted ") + std::to_string(totals_.converted) +
                       ", skipped " + std::to_string(totals_.skipped) + ", failed " +
                       std::to_string(totals_.failed);
    if (stopped) text += ", not converted " + std::to_string(totals_.total - totals_.Done());
    PrintLine(text + ", elapsed " + seconds);
}

RunTotals ProgressReport::Totals() const
{
    const std::lock_guard<std::mutex> hold(lock_);
    return totals_;
}

void ProgressReport::Count(FileOutcome outcome)
{
    if (outcome == FileOutcome::Converted) ++totals_.converted;
    if (outcome == FileOutcome::Failed) ++totals_.failed;
}

// A line of its own; on a terminal the status line is cleared first and drawn again after it.
void ProgressReport::PrintLine(const std::string& text)
{
    if (style_ == ProgressStyle::Terminal) out_ << kClearLine;
    out_ << text << '\n' << std::flush;
}

void ProgressReport::Redraw()
{
    // Once stopping, the status line is not drawn again after the stopping message.
    if (style_ != ProgressStyle::Terminal || stopping_) return;
    out_ << kClearLine << StatusLine() << std::flush;
}

// "3/10 done, 1 failed | DSC_0004.NEF | 0:42 left", cut to fit the terminal's width.
std::string ProgressReport::StatusLine() const
{
    std::string counts = std::to_string(totals_.Done()) + "/" + std::to_string(totals_.total) + " done";
    if (totals_.failed > 0) counts += ", " + std::to_string(totals_.failed) + " failed";
    const std::string left = " | " + TimeLeft();
    // The room is one column short of the width. With width 80, room is 79; "3/10 done" takes 9
    // and " | 0:42 left" takes 12, plus 3 for the separator before the name, so fixed is 24 and
    // the name gets up to 55 columns.
    const std::size_t room = static_cast<std::size_t>(width_ - 1);
    const std::size_t fixed = Columns(counts) + Columns(left) + 3;
    // With no file in work, or no room for a name beyond the cut marker, the counts and the time
    // left are cut to fit instead.
    if (in_work_.empty() || fixed + kCut.size() >= room) return Head(counts + left, room);
    // The name shown is that of the file started last.
    return counts + " | " + Tail(in_work_.back(), room - fixed) + left;
}

// From the pace so far; skipped files take no time.
std::string ProgressReport::TimeLeft() const
{
    const int worked = totals_.converted + totals_.failed;
    if (worked == 0) return "estimating";
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // The average time per worked file times the files left: 20 s over 4 worked files, with 5 of
    // 10 done, gives 25 s.
    const double left = elapsed / worked * (totals_.total - totals_.Done());
    return FormatClock(static_cast<long long>(left + 0.5)) + " left";
}
