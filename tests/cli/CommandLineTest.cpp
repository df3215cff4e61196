/*
 * Checks ParseCommandLine through a wrapper that builds argc and argv the way main receives them.
 * Table cases compare every CliOptions field with expected options that start from defaults. Two
 * plain tests check that one parse leaves nothing to the next, and how help, version and errors
 * rank.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Arguments come by value, so their buffers stay writable and alive during parsing; argc counts
// the program name but not the trailing null.
ParsedCommandLine Parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "quorvane-cli");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

struct ParseCase {
    std::string name;
    std::vector<std::string> arguments;
    CliOptions expected;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) { return out << c.name; }

// Every case sets output "out"; adjust changes only the fields that case expects to differ.
CliOptions Options(std::vector<std::string> inputs, void (*adjust)(CliOptions&) = nullptr)
{
    CliOptions options;
    options.output_folder = "out";
    options.inputs = std::move(inputs);
    if (adjust) adjust(options);
    return options;
}

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, FillsTheOptions)
{
    const ParsedCommandLine parsed = Parse(GetParam().arguments);
    // A result other than Convert stops the case and prints the parser's error.
    ASSERT_EQ(parsed.action, CliAction::Convert) << parsed.error;
    const CliOptions& got = parsed.options;
    const CliOptions& expected = GetParam().expected;
    EXPECT_EQ(got.output_folder, expected.output_folder);
    EXPECT_EQ(got.format_index, expected.format_index);
    EXPECT_EQ(got.camera_white_balance, expected.camera_white_balance);
    EXPECT_EQ(got.average_white_balance, expected.average_white_balance);
    EXPECT_EQ(got.jobs, expected.jobs);
    EXPECT_EQ(got.existing, expected.existing);
    EXPECT_EQ(got.keep_tree, expected.keep_tree);
    EXPECT_EQ(got.quiet, expected.quiet);
    EXPECT_EQ(got.inputs, expected.inputs);
}

// The cases fix bmp as 1, gif 2, png 3 and tiff 4; 256 jobs is accepted; after "--", even "--help"
// is an input.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parsing,
    ::testing::Values(
        ParseCase{"Defaults", {"-o", "out", "a.NEF"}, Options({"a.NEF"})},
        ParseCase{"LongFormsWithEquals",
                  {"--output=out", "--format=png", "--jobs=3", "--quiet", "a.NEF"},
                  Options({"a.NEF"}, [](CliOptions& o) {
                      o.format_index = 3;
                      o.jobs = 3;
                      o.quiet = true;
                  })},
        ParseCase{"ShortFormsClustered",
                  {"-wa", "-j2", "-ftiff", "-oout", "a.NEF"},
                  Options({"a.NEF"}, [](CliOptions& o) {
                      o.camera_white_balance = true;
                      o.average_white_balance = true;
                      o.jobs = 2;
                      o.format_index = 4;
                  })},
        ParseCase{"LastFormatCounts",
                  {"-f", "jpeg", "-f", "bmp", "-o", "out", "a.NEF"},
                  Options({"a.NEF"}, [](CliOptions& o) { o.format_index = 1; })},
        ParseCase{"GifIsTwo", {"-f", "gif", "-o", "out", "a"}, Options({"a"}, [](CliOptions& o) { o.format_index = 2; })},
        ParseCase{"OptionsAfterInputsInOrder",
                  {"b", "-o", "out", "a", "--keep-tree", "c"},
                  Options({"b", "a", "c"}, [](CliOptions& o) { o.keep_tree = true; })},
        ParseCase{"DoubleDashEndsOptions",
                  {"-o", "out", "--", "-w", "--help"},
                  Options({"-w", "--help"})},
        ParseCase{"Overwrite", {"--overwrite", "-o", "out", "a"},
                  Options({"a"}, [](CliOptions& o) { o.existing = ExistingOutputs::Overwrite; })},
        ParseCase{"SkipExisting", {"--skip-existing", "-o", "out", "a"},
                  Options({"a"}, [](CliOptions& o) { o.existing = ExistingOutputs::Skip; })},
        ParseCase{"MostJobs", {"-j", "256", "-o", "out", "a"}, Options({"a"}, [](CliOptions& o) { o.jobs = 256; })}),
    [](const auto& info) { return info.param.name; });

TEST(ParsingAgain, StartsAfreshEachTime)
{
    // A rejected parse must not affect the next one, which must succeed with only its own two
    // inputs.
    EXPECT_EQ(Parse({"-x", "-o", "out", "a"}).action, CliAction::UsageError);
    const ParsedCommandLine second = Parse({"-o", "out", "a", "b"});
    EXPECT_EQ(second.action, CliAction::Convert) << second.error;
    EXPECT_EQ(second.options.inputs, (std::vector<std::string>{"a", "b"}));
}

TEST(ParsingActions, HelpAndVersionNeedNothingElse)
{
    // Help outranks version in either order, but an unknown option after --help is still a usage
    // error.
    EXPECT_EQ(Parse({"--help"}).action, CliAction::ShowHelp);
    EXPECT_EQ(Parse({"--version", "-f", "png"}).action, CliAction::ShowVersion);
    EXPECT_EQ(Parse({"--version", "--help"}).action, CliAction::ShowHelp);
    EXPECT_EQ(Parse({"--help", "--frobnicate"}).action, CliAction::UsageError);
}

}  // namespace
