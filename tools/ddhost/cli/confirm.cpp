/*
 * Asks a yes-or-no question on the terminal and compares the typed line, lower-cased, with each of
 * the language's yes words; a standard input that is no terminal answers no without printing the
 * question.
 */
#include "cli/confirm.h"

#include "format/tool_texts.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace ddhost {

bool confirmed_on_terminal(const std::string& question, const std::string& lang) {
    if (!::isatty(STDIN_FILENO)) return false;
    std::fputs(question.c_str(), stdout);
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    // Lower-casing first lets "Y" or "YES" match a lower-case yes word.
    std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return std::tolower(c); });
    std::istringstream yes(tool_text(Tx::yes_answers, lang));
    for (std::string word; yes >> word;)
        if (!answer.empty() && answer == word) return true;
    return false;
}

}  // namespace ddhost
