// Where the running program lies.
#pragma once

#include <string>

// The folder of /proc/self/exe, ending in '/'.
std::string ProgramFolder();
