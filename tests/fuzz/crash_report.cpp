#include "tests/fuzz/crash_report.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/fuzz/heap_watch.h"

namespace vantor::fuzz {

namespace {

const Driver* crash_driver = nullptr;
long crash_call_timeout = 0;
volatile std::sig_atomic_t handling = 0;

void write_text(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void on_fatal_signal(int signal_number) {
    if (handling == 0 && crash_driver != nullptr) {
        handling = 1;
        char line[160];
        if (signal_number == SIGALRM) {
            std::snprintf(line, sizeof line, "\nvantor_fuzz: a call took longer than %ld seconds\n",
                          crash_call_timeout);
        } else {
            std::snprintf(line, sizeof line, "\nvantor_fuzz: fatal signal %d (%s)\n", signal_number,
                          strsignal(signal_number));
        }
        write_text(line);
        use_crash_arena();
        crash_driver->describe_current_call_for_crash();
    }
    if (signal_number == SIGALRM) signal_number = SIGABRT;
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_crash_handlers(const Driver* driver, long call_timeout) {
    crash_driver = driver;
    crash_call_timeout = call_timeout;
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(SIGABRT, &action, nullptr);
    sigaction(SIGALRM, &action, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigaction(signal_number, &action, nullptr);
    }
#endif
}

void crash_handlers_done() {
    crash_driver = nullptr;
}

}  // namespace vantor::fuzz
