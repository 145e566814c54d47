// The command line a Windows program receives: one text that its runtime splits into the
// argument vector again. Kept apart from the Windows layer so that it is tested everywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument as the Microsoft C runtime (and CommandLineToArgvW) splits it back out of
// a command line: unchanged when it holds no blank, tab, line break or quote and is not
// empty; otherwise in quotes, a quote inside escaped by a backslash and the backslashes
// right before a quote (or before the closing quote) doubled.
[[nodiscard]] std::string quoteWindowsArgument(std::string_view argument);

// The whole command line for `argv`. The program name (argv[0]) follows other rules: the
// runtime takes it up to the next blank, or, when it begins with a quote, up to the next
// quote, without treating backslashes. It is put in quotes when it holds a blank or a tab,
// and a name holding a quote cannot be passed at all (nothing is returned), as no Windows
// file name holds one.
[[nodiscard]] std::optional<std::string> windowsCommandLine(const std::vector<std::string>& argv);

}  // namespace platform
