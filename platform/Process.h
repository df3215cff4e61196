// Hidden child processes: no shell, standard input, output and error on /dev/null.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Starts argv[0] with the arguments that follow, in its own process group. Nothing when it
// could not be started.
std::optional<pid_t> StartHiddenProcess(const std::vector<std::string>& argv);

// Blocks until the process has ended; returns its wait status.
int WaitForProcess(pid_t pid);
