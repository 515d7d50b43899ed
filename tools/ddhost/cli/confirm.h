// A question asked on a terminal before a command changes a device.
#pragma once

#include <string>

namespace ddhost {

// Prints the question and takes the language's yes (any case); false at once when standard input is no terminal.
bool confirmed_on_terminal(const std::string& question, const std::string& lang);

}  // namespace ddhost
