/*
 * Runs the external decoder and checks that it is the expected file. CheckDecoder requires the
 * decoder to exist and four bytes of its second 1024-byte block to match expected values.
 * RunDecoder builds a command from App_Path, the two white-balance boxes and Temp_File, starts it
 * hidden and waits for it. Success is judged only by whether Temp_TIFF exists afterwards.
 * CommandLine and Arguments describe the same run: the quoted line is only measured against a
 * length limit, and the vector is what gets started.
 */
#include "DecoderRun.h"

#include "ConverterWindow.h"
#include "DecoderIdentity.h"
#include "FileSystem.h"
#include "Process.h"
#include "WorkingFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr std::size_t kBlockSize = 1024;

// Fills the block from file offset 1024 onward, looping over short reads and retrying on EINTR;
// false on a read error or when the file ends before byte 2048.
bool ReadSecondBlock(int fd, std::array<std::uint8_t, kBlockSize>& block)
{
    std::size_t filled = 0;
    while (filled < block.size()) {
        const ssize_t got = pread(fd, block.data() + filled, block.size() - filled, static_cast<off_t>(kBlockSize + filled));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// The length as the Windows build counts it: UTF-16 units of the UTF-8 text.
std::size_t Utf16Length(const std::string& text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Example: "é" is bytes C3 A9; C3 starts a character and A9 is a continuation, giving 1
        // unit, while a four-byte sequence starting F0 gives 2.
        if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
        if (byte >= 0xF0) ++units;           // beyond the first plane: a surrogate pair
    }
    return units;
}

// Starts the decoder, waits for its end and judges by the TIFF it leaves.
bool StartAndJudge(ConverterWindow& window, const DecoderCommand& command)
{
    // An over-long line is reported exactly like a failed start.
    const auto pid = Utf16Length(command.CommandLine()) <= kMaxCommandLine ? StartHiddenProcess(command.Arguments())
                                                                           : std::nullopt;
    if (!pid) {
        window.ShowError("Failed to convert.");
        return false;
    }
    WaitForProcess(*pid);  // what the decoder's exit status says counts for nothing
    if (OutputExists(window.Temp_TIFF)) return true;
    window.ShowError("Failed to open the file \"" + window.Source_File + "\", unknown format or damaged.");
    return false;
}

}  // namespace

bool DecoderIdentityOk(const std::string& decoder_path, const std::array<std::uint8_t, 4>& expected)
{
    // Non-blocking, so that a FIFO at the path fails here instead of holding the open forever.
    const int fd = open(decoder_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Zero-filled so that a failed read leaves no stale bytes; the result is rejected anyway when
    // the read fails.
    std::array<std::uint8_t, kBlockSize> block{};
    const bool read = ReadSecondBlock(fd, block);
    close(fd);
    if (!read) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (block[kDecoderIdentityPositions[i]] != expected[i]) return false;
    }
    return true;
}

std::string DecoderCommand::CommandLine() const
{
    // This text is only measured, never run, so its quoting and doubled space after the program
    // just add to the counted length.
    std::string line = "\"" + program + "\" ";
    for (const std::string& option : options) line += " " + option;
    return line + " -T \"" + input + "\"";
}

std::vector<std::string> DecoderCommand::Arguments() const
{
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("-T");
    arguments.push_back(input);
    return arguments;
}

DecoderCommand BuildDecoderCommand(const std::string& app_path, bool camera_white_balance, bool average_white_balance,
                                   const std::string& temp_file)
{
    DecoderCommand command{app_path + kDecoderFileName, {}, temp_file};
    if (camera_white_balance) command.options.push_back("-w");
    if (average_white_balance) command.options.push_back("-a");
    return command;
}

bool ConverterWindow::CheckDecoder()
{
    const std::string decoder = App_Path + kDecoderFileName;
    const bool present = FileExists(decoder);
    // Both checks run even when the file is absent; the identity check then fails on open.
    const bool identical = DecoderIdentityOk(decoder, kDecoderIdentityBytes);  // runs also when absent
    if (present && identical) return true;
    ShowError("Error, you need to re-install the software.");
    return false;
}

bool ConverterWindow::RunDecoder()
{
    bool result = false;
    try {
        const DecoderCommand command = BuildDecoderCommand(App_Path, CameraWhiteBalanceChecked(),
                                                           AverageWhiteBalanceChecked(), Temp_File);
        ProcessMessages();
        result = StartAndJudge(*this, command);
    } catch (...) {
        // Pumps queued messages before the exception leaves, matching the normal path below.
        ProcessMessages();
        throw;
    }
    ProcessMessages();
    return result;
}
