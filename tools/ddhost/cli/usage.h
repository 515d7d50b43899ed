// What `ddhost SUBCOMMAND --help` prints: the subcommand's synopsis, what it does and its options.
#pragma once

#include <string>
#include <string_view>

namespace ddhost {

// The help text of one subcommand with its options section (cli/declare.h options_help), empty when there is
// no such subcommand.
std::string subcommand_help(std::string_view command, const std::string& options);

}  // namespace ddhost
