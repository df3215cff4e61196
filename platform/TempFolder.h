// The user's private temporary folder and unique names in it.
#pragma once

#include <string>

// $TMPDIR (or /tmp) + "quorvane-<uid>/", created with mode 0700; ends in '/'. Raises
// std::system_error when it cannot be made, or is a link, not a folder or not the user's own.
std::string PrivateTempFolder();

// Creates a new empty file folder + prefix + upper-case hex number + ".TMP" exclusively, trying the
// next number while a name is taken, and returns its path. Raises std::system_error when it cannot.
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);
