// Hidden child processes: no shell, standard input, output and error on /dev/null.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// Starts argv[0] with the arguments that follow, in its own process group, with no signal blocked.
// Nothing when it could not be started, or once EndStartedProcesses has run.
std::optional<pid_t> StartHiddenProcess(const std::vector<std::string>& argv);

// Blocks until the process has ended; returns its wait status.
int WaitForProcess(pid_t pid);

// Kills the process group of every process that StartHiddenProcess started and WaitForProcess has
// not yet seen end, and refuses every later start. For a program that is being stopped: its waits
// return at once. Safe to call from any thread (not from a signal handler).
void EndStartedProcesses();
