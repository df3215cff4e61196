/*
 * Turns argv into a ParsedCommandLine with getopt_long. Each option sets a CliOptions field or a
 * local flag as it is met, and the first bad option, format or job count ends the parse at once
 * with a usage error. After the loop, help wins over version, and both win over the later checks:
 * the clash of the two existing-output flags and the required folder and inputs. The words left
 * over become inputs. HelpText holds the manual that --help prints.
 */
#include "CommandLine.h"

#include <getopt.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

// Long options without a short form.
enum LongOnly : int {
    // The values start at 256, above any char, so these returns of getopt_long never clash with a
    // short option letter or with ':' and '?'.
    kOverwrite = 256,
    kSkipExisting,
    kKeepTree,
    kHelp,
    kVersion,
};

// A leading ':' makes getopt tell a missing argument (':') from an unknown option ('?').
constexpr const char* kShortOptions = ":o:f:waj:q";

// Nine options and the all-null entry that getopt_long needs to find the end of the table.
// getopt_long also accepts an unambiguous prefix, e.g. --out for --output, while --o matches both
// --output and --overwrite.
constexpr std::array<option, 10> kLongOptions{{
    {"output", required_argument, nullptr, 'o'},
    {"format", required_argument, nullptr, 'f'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"skip-existing", no_argument, nullptr, kSkipExisting},
    {"keep-tree", no_argument, nullptr, kKeepTree},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
}};

// The format names in the order of the format index.
constexpr std::array<std::string_view, 5> kFormatNames{"jpeg", "bmp", "gif", "png", "tiff"};

// A linear, case-sensitive search: "JPEG" gives -1. The index is the one format_index uses, e.g.
// "gif" gives 2.
int FormatIndexOf(std::string_view name)
{
    for (std::size_t i = 0; i < kFormatNames.size(); ++i) {
        if (kFormatNames[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// A whole decimal number from 1 to kMaxJobs, or 0.
int JobCountOf(const char* text)
{
    char* end = nullptr;
    // errno is cleared first, because strtol sets it only when the value overflows.
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // Every malformed case gives 0. "" and "x" leave end at text, "4x" stops end at 'x', a huge
    // number sets ERANGE, and "0" or "257" fall outside 1 to kMaxJobs. " 4" and "+4" pass, since
    // strtol skips leading spaces and takes a sign.
    if (errno != 0 || end == text || *end != '\0' || count < 1 || count > kMaxJobs) return 0;
    return static_cast<int>(count);
}

// The option getopt stopped at, as the user typed it.
std::string OffendingOption(char* argv[])
{
    // The word just before optind is taken as the one getopt rejected.
    const std::string_view word = argv[optind - 1];
    // A long option is cut at any '=', e.g. "--jobs=x" is reported as "--jobs". Otherwise the
    // letter that getopt stored in optopt is shown after a dash, e.g. "-x".
    if (word.starts_with("--")) return std::string(word.substr(0, word.find('=')));
    return std::string("-") + static_cast<char>(optopt);
}

// Only error is set; the action stays at its default UsageError and the options stay at their
// defaults.
ParsedCommandLine UsageError(std::string error)
{
    ParsedCommandLine parsed;
    parsed.error = std::move(error);
    return parsed;
}

// Everything the options alone cannot say is wrong.
std::string MissingPieces(const CliOptions& options)
{
    // The folder is checked before the inputs, so a line that lacks both reports only the missing
    // folder.
    if (options.output_folder.empty()) return "an output folder is required (-o DIR)";
    if (options.inputs.empty()) return "no input files or folders given";
    return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char* argv[])
{
    ParsedCommandLine parsed;
    CliOptions& options = parsed.options;
    bool help = false;
    bool version = false;
    bool overwrite = false;
    bool skip_existing = false;
    // Zero keeps getopt from printing its own messages; the errors are worded here instead.
    opterr = 0;
    optind = 0;  // a full restart, so that the parse can run more than once
    // The index argument is nullptr because long options are told apart by their return values
    // alone.
    for (int c; (c = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr)) != -1;) {
        switch (c) {
        case 'o':
            options.output_folder = optarg;
            break;
        case 'f':
            // An unknown name ends the parse at once. Valid repeats overwrite each other, so the
            // last one wins, e.g. "-f png -f bmp" gives 1.
            options.format_index = FormatIndexOf(optarg);
            if (options.format_index < 0)
                return UsageError("unknown format '" + std::string(optarg) + "' (jpeg, bmp, gif, png or tiff)");
            break;
        case 'w':
            options.camera_white_balance = true;
            break;
        case 'a':
            options.average_white_balance = true;
            break;
        case 'j':
            // A repeated -j behaves the same way: the last valid count wins, and any invalid one
            // stops the parse.
            options.jobs = JobCountOf(optarg);
            if (options.jobs == 0)
                return UsageError("invalid job count '" + std::string(optarg) + "' (1 to " +
                                  std::to_string(kMaxJobs) + ")");
            break;
        case 'q':
            options.quiet = true;
            break;
        case kOverwrite:
            overwrite = true;
            break;
        case kSkipExisting:
            skip_existing = true;
            break;
        case kKeepTree:
            options.keep_tree = true;
            break;
        case kHelp:
            help = true;
            break;
        case kVersion:
            version = true;
            break;
        // For example "-o" as the last word, or "--format" with nothing after it.
        case ':':
            return UsageError("option '" + OffendingOption(argv) + "' needs a value");
        // Catches '?': an unknown short letter, an unknown or ambiguous long name, or a value
        // given to a long option that takes none, such as --quiet=1.
        default:
            return UsageError("unknown option '" + OffendingOption(argv) + "'");
        }
    }
    // Help and version are decided only after every word is read. So "--help -f xyz" still reports
    // the bad format, "--help --overwrite --skip-existing" shows help, and "--version --help"
    // shows help too.
    if (help) {
        parsed.action = CliAction::ShowHelp;
        return parsed;
    }
    if (version) {
        parsed.action = CliAction::ShowVersion;
        return parsed;
    }
    // With neither flag, existing keeps its default, Refuse.
    if (overwrite && skip_existing) return UsageError("--overwrite and --skip-existing exclude each other");
    if (overwrite) options.existing = ExistingOutputs::Overwrite;
    if (skip_existing) options.existing = ExistingOutputs::Skip;
    // getopt_long moves the non-option words behind the options, so optind now indexes the first
    // of them. Words after "--" are inputs even when they start with a dash.
    for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[i]);
    if (std::string missing = MissingPieces(options); !missing.empty()) return UsageError(std::move(missing));
    // Convert is set only here, after every check has passed.
    parsed.action = CliAction::Convert;
    return parsed;
}

std::string HelpText()
{
    // A raw string, printed exactly as laid out. The 1 to 256 range shown for -j is literal text
    // and does not read kMaxJobs.
    return R"(NAME
    quorvane-cli - convert Nikon NEF raw files to JPEG, BMP, GIF, PNG or TIFF

SYNOPSIS
    quorvane-cli -o DIR [-f FORMAT] [-w] [-a] [-j N] [--overwrite | --skip-existing]
                 [--keep-tree] [-q] INPUT...

DESCRIPTION
    Converts raw files as the Quorvane window does, without a window and with several files at
    a time. Each INPUT is a file, converted whatever its extension, or a folder, searched with
    all folders below it for files ending in .nef in any letter case. A path met twice is
    converted once. Each output is named after its source with the extension of the format
    (DSC_0001.NEF becomes DSC_0001.jpg) and written whole or not at all.

    A file that the decoder cannot read is reported and the others are still converted.
    Without --keep-tree, same-named files from different folders share one output: they are
    converted one after the other in the order listed, and the last one's output stays.

OPTIONS
    -o, --output DIR     output folder (required); made with its parents when missing
    -f, --format FORMAT  jpeg (the default, quality 100), bmp, gif, png or tiff (the decoder's
                         own TIFF)
    -w                   use the camera's white balance, if possible
    -a                   average the whole image for white balance
    -j, --jobs N         convert N files at a time (1 to 256; default: one per processor)
        --overwrite      replace outputs that already exist
        --skip-existing  leave outputs that already exist, and their sources, alone
                         (with neither, nothing is converted when some output exists)
        --keep-tree      files found in a folder INPUT keep the folders below it under DIR
    -q, --quiet          report failures only: no progress and no summary
        --help           show this text
        --version        show the version

PROGRESS
    On a terminal, one line shows the files done, the failures, the file in work and the time
    left. Otherwise each file gets one line: converted, skipped or failed with the reason. A
    summary ends the run. Ctrl-C (or SIGTERM, SIGHUP) stops the run: no new file is started,
    the running decoders are ended, files being written are finished, and no temporary file
    or partial output is left.

EXIT STATUS
    0    every file converted or skipped
    1    some files failed
    2    usage error, missing input, existing outputs, no usable decoder or output folder
    130  stopped by Ctrl-C or a termination signal

EXAMPLES
    quorvane-cli -o ~/Pictures/jpeg /media/card/DCIM
    quorvane-cli -f png -j 2 --skip-existing -o out shoot/*.NEF
    quorvane-cli --keep-tree -f tiff -o /archive/tiff /archive/raw
)";
}
