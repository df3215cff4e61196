// The command line of quorvane-cli: its options, its inputs and its help text.
#pragma once

#include <string>
#include <vector>

// What a run does with outputs that exist before it starts.
enum class ExistingOutputs {
    Refuse,     // convert nothing and name the first one
    Overwrite,  // replace them
    Skip,       // leave them and their sources alone
};

struct CliOptions {
    std::string output_folder;           // -o
    int format_index = 0;                // -f: 0 JPEG, 1 BMP, 2 GIF, 3 PNG, 4 TIFF
    bool camera_white_balance = false;   // -w
    bool average_white_balance = false;  // -a
    int jobs = 0;                        // -j; 0 means one per processor
    ExistingOutputs existing = ExistingOutputs::Refuse;
    bool keep_tree = false;
    bool quiet = false;
    std::vector<std::string> inputs;     // files and folders, in the order given
};

enum class CliAction { Convert, ShowHelp, ShowVersion, UsageError };

struct ParsedCommandLine {
    CliAction action = CliAction::UsageError;
    CliOptions options;
    std::string error;  // what is wrong, for UsageError
};

// The most jobs -j accepts.
inline constexpr int kMaxJobs = 256;

// Reads GNU-style options (getopt_long; options and inputs in any order, "--" ends the options).
// --help and --version win over everything but an unknown option.
ParsedCommandLine ParseCommandLine(int argc, char* argv[]);

// What --help prints: the manual in short.
std::string HelpText();
