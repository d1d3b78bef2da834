// Building a Windows command line that a program's C runtime, or
// CommandLineToArgvW, splits back into exactly the arguments it was built
// from.
#pragma once

#include <string>
#include <vector>

namespace xfersum {

// One argument as it stands in a command line: as it is when it holds no
// blank, tab, line end or quote and is not empty; otherwise in quotes,
// with each quote, and the backslashes before a quote or before the
// closing quote, escaped by backslashes.
std::wstring QuotedArgument(const std::wstring& argument);

// The program's name (in quotes: the first word is split by its own rule,
// which knows no escapes) and each argument quoted, separated by blanks.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

}  // namespace xfersum
