/*
 * Runs the watches' live loop with its own Ctrl-C handling. A SIGINT handler only sets a flag,
 * which the loop, live_interrupted and live_wait read. The previous handler is put back when the
 * loop ends.
 */
#include "format/live_blocks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace ddhost {

namespace {
volatile std::sig_atomic_t interrupted = 0;
void on_interrupt(int) { interrupted = 1; }
}  // namespace

bool live_interrupted() { return interrupted != 0; }

void live_wait(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Checking every 50 ms lets Ctrl-C end the wait within one step; a zero or negative time
    // returns at once.
    while (!interrupted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void show_live_blocks(long long count, bool json, const std::function<std::optional<std::string>(long long)>& next) {
    const bool terminal = !json && ::isatty(STDOUT_FILENO);
    interrupted = 0;
    struct sigaction action {
    }, previous{};
    action.sa_handler = on_interrupt;
    action.sa_flags = SA_RESTART;  // a transaction under way finishes; the loop ends after it
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous);
    int shown_lines = 0;
    for (long long n = 0; !interrupted && (count == 0 || n < count); ++n) {
        const std::optional<std::string> block = next(n);
        if (!block) break;
        // On a terminal the cursor goes up as many lines as the last block had newlines, and the
        // screen below is cleared; piped text gets a newline between blocks, and JSON gets none.
        if (terminal && shown_lines)
            std::printf("\x1b[%dF\x1b[J", shown_lines);  // back over the last block
        else if (!terminal && !json && n)
            std::fputc('\n', stdout);
        std::fputs(block->c_str(), stdout);
        std::fflush(stdout);
        shown_lines = static_cast<int>(std::count(block->begin(), block->end(), '\n'));
    }
    sigaction(SIGINT, &previous, nullptr);
}

}  // namespace ddhost
