// Checking and running the external raw decoder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// True when the decoder file holds the expected bytes at the identity positions of its second
// 1024-byte block. Never reports, never raises.
bool DecoderIdentityOk(const std::string& decoder_path, const std::array<std::uint8_t, 4>& expected);

// The decoder's command line, piece by piece: "\"" + app_path + "dcraw\"  -w -a -T \"" + temp_file + "\"".
struct DecoderCommand {
    std::string program;              // app_path + decoder file name
    std::vector<std::string> options; // "-w", "-a" as checked
    std::string input;                // the temporary source copy
    std::string CommandLine() const;  // the text form, as a user would type it
    std::vector<std::string> Arguments() const;  // program, options, "-T", input
};
DecoderCommand BuildDecoderCommand(const std::string& app_path, bool camera_white_balance,
                                   bool average_white_balance, const std::string& temp_file);

// Longest command line that is started.
inline constexpr std::size_t kMaxCommandLine = 512;
