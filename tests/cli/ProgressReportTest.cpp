/*
 * Tests ProgressReport's three styles on one scripted run, plus FormatClock. Script feeds a skip,
 * a conversion, a failure and a file interrupted by Stopping. Lines style prints one numbered line
 * per finished file plus a stopping notice and a summary. Quiet keeps only failures. Terminal
 * redraws a status line after each "\r\033[K", which Redraws splits apart and Columns measures in
 * UTF-8 characters.
 */
#include "ProgressReport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

namespace {

// Source "in/<name>", file name, destination folder "out/" and destination file "out/<name>.jpg".
PlannedFile File(const std::string& name) { return {"in/" + name, name, "out/", "out/" + name + ".jpg"}; }

// The text with the elapsed time, which no test can know, put as "T".
std::string WithoutTime(const std::string& text)
{
    // Only the seconds after "elapsed " vary between runs, so they alone are replaced.
    return std::regex_replace(text, std::regex("elapsed [0-9.]+ s"), "elapsed T");
}

// One run's events: a skipped file, a converted one, a failed one, one stopped in work.
void Script(ProgressReport& report)
{
    // Numbering follows finished events, not starts: c starts before b finishes, yet b is [2/4]
    // and c [3/4]; d, interrupted after Stopping, gets no numbered line and counts as "not
    // converted".
    report.SetTotal(4);
    report.Skipped(File("a.NEF"));
    report.Started(File("b.NEF"));
    report.Started(File("c.NEF"));
    report.Finished(File("b.NEF"), {FileOutcome::Converted, ""});
    report.Finished(File("c.NEF"), {FileOutcome::Failed, "Failed to convert."});
    report.Started(File("d.NEF"));
    report.Stopping();
    report.Finished(File("d.NEF"), {FileOutcome::Interrupted, ""});
    report.Summary(true);
}

TEST(Progress, LinesTellEveryFileAndTheSummary)
{
    std::ostringstream out;
    ProgressReport report(out, ProgressStyle::Lines);
    Script(report);

    EXPECT_EQ(WithoutTime(out.str()),
              "[1/4] skipped in/a.NEF: out/a.NEF.jpg exists\n"
              "[2/4] converted in/b.NEF -> out/b.NEF.jpg\n"
              "[3/4] failed in/c.NEF: Failed to convert.\n"
              "stopping: ending the decoders, finishing the files being written, removing temporary files\n"
              "stopped: converted 1, skipped 1, failed 1, not converted 1, elapsed T\n");
    // Totals count one per outcome, matching the summary line.
    const RunTotals totals = report.Totals();
    EXPECT_EQ(totals.converted, 1);
    EXPECT_EQ(totals.skipped, 1);
    EXPECT_EQ(totals.failed, 1);
}

TEST(Progress, QuietTellsFailuresOnly)
{
    std::ostringstream out;
    ProgressReport report(out, ProgressStyle::Quiet);
    Script(report);

    EXPECT_EQ(out.str(), "[3/4] failed in/c.NEF: Failed to convert.\n");
}

// Every piece drawn over the status line: what a terminal shows after each redraw.
std::vector<std::string> Redraws(const std::string& text)
{
    std::vector<std::string> pieces;
    const std::string clear = "\r\033[K";
    // Each piece runs from just after a clear sequence to the next one or to the end;
    // "\r\033[KA\r\033[KB" gives "A" and "B".
    for (std::size_t at = text.find(clear); at != std::string::npos;) {
        const std::size_t next = text.find(clear, at + clear.size());
        // When no clear follows, npos as the length takes the rest of the text.
        pieces.push_back(text.substr(at + clear.size(), next == std::string::npos ? next : next - at - clear.size()));
        at = next;
    }
    return pieces;
}

std::size_t Columns(const std::string& text)
{
    std::size_t columns = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two-byte "Ü"
    // counts as one column.
    for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

TEST(Progress, TerminalLineStaysWithinTheWidthAndKeepsItsCounts)
{
    std::ostringstream out;
    // Width 60; each status line must fit in 59 columns, one less than the width.
    ProgressReport report(out, ProgressStyle::Terminal, 60);
    report.SetTotal(12);
    report.Started(File("a-very-long-name-from-a-card-dump-Ünïcödé-0001.NEF"));
    report.Finished(File("a-very-long-name-from-a-card-dump-Ünïcödé-0001.NEF"), {FileOutcome::Failed, "Failed."});
    report.Started(File("Ünïcödé-then-a-very-long-name-from-a-card-dump-0002.NEF"));

    const std::vector<std::string> redraws = Redraws(out.str());
    ASSERT_FALSE(redraws.empty());
    for (const std::string& line : redraws) {
        // Pieces holding a newline carry the failure line printed above the status line and are
        // not measured.
        if (line.find('\n') == std::string::npos) {  // a status line, not one printed above it
            EXPECT_LE(Columns(line), 59U) << line;
        }
    }
    // The counts stay at the front while the long name is cut from its start, keeping its tail
    // "0002.NEF".
    EXPECT_EQ(redraws.back().rfind("1/12 done, 1 failed | ...", 0), 0U) << redraws.back();
    EXPECT_NE(redraws.back().find("0002.NEF | "), std::string::npos) << redraws.back();
    EXPECT_NE(out.str().find("[1/12] failed in/a-very-long-name"), std::string::npos);
}

struct ClockCase {
    long long seconds;
    std::string text;
};

class Clock : public ::testing::TestWithParam<ClockCase> {};

// Below an hour the clock shows m:ss; from 3600 s it shows h:mm:ss, so 36125 = 10·3600 + 2·60 + 5
// gives "10:02:05".
TEST_P(Clock, ShowsMinutesAndHours) { EXPECT_EQ(FormatClock(GetParam().seconds), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Cases, Clock,
                         ::testing::Values(ClockCase{0, "0:00"}, ClockCase{59, "0:59"}, ClockCase{61, "1:01"},
                                           ClockCase{3599, "59:59"}, ClockCase{3600, "1:00:00"},
                                           ClockCase{36125, "10:02:05"}));

}  // namespace
