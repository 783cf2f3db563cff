// Replays a fuzz target's corpus without libFuzzer: every file under the
// folders (or the files) given on the command line is passed once, unchanged,
// to LLVMFuzzerTestOneInput, in name order. Built with the normal compiler, so
// the corpora are checked in every build, with or without sanitizers.
//
// Exit 0 when every input ran; 1 when no input was found, an input ran longer
// than VDL_REPLAY_INPUT_SECONDS (default 60) or the target exited during an
// input. A crash ends the process by its signal (or the sanitizer's report)
// after a line "fuzz-replay: ... on input <path>" naming the input. Each input
// is also named on standard error before it runs, so that the last
// "fuzz-replay:" line names it whatever ends the process (a report of a
// sanitizer runtime whose exit no callback sees, a kill by ctest's timeout).
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// Present only in a sanitized build: its reports end the process through Die,
// which calls this back first.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)(void));

namespace {

// The input being run, for the crash handlers; null between inputs.
const char* volatile gCurrentInput = nullptr;
unsigned gInputSeconds = 60;

void WriteAll(const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= size_t(written);
    }
}

// Async-signal-safe: writes "fuzz-replay: <what> on input <path>".
void NameInput(const char* what) {
    const char* input = gCurrentInput;
    if (input == nullptr) return;
    WriteAll("fuzz-replay: ");
    WriteAll(what);
    WriteAll(" on input ");
    WriteAll(input);
    WriteAll("\n");
}

void OnSanitizerDeath() { NameInput("sanitizer report"); }

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void OnCrashSignal(int signal) {
    NameInput(SignalName(signal));
    // The handler was installed with SA_RESETHAND: re-raising ends the
    // process by the same signal, so the caller sees a crash, not an exit.
    raise(signal);
}

void OnTimeout(int) {
    NameInput("timeout");
    _exit(1);
}

void OnExit() {
    if (gCurrentInput == nullptr) return;
    NameInput("the target exited");
    _exit(1);
}

void InstallHandlers() {
    // Deep recursion is a crash to name too: handle it on a stack of its own.
    static std::vector<char> alternateStack(1 << 16);
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    sigaltstack(&stack, nullptr);

    struct sigaction crash {};
    crash.sa_handler = OnCrashSignal;
    crash.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&crash.sa_mask);
    // A sanitizer reports memory faults itself, with more than a signal name.
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(OnSanitizerDeath);
    } else {
        for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signal, &crash, nullptr);
    }
    sigaction(SIGABRT, &crash, nullptr);

    struct sigaction timeout {};
    timeout.sa_handler = OnTimeout;
    sigemptyset(&timeout.sa_mask);
    sigaction(SIGALRM, &timeout, nullptr);
    std::atexit(OnExit);
}

bool ReadFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    if (const char* seconds = std::getenv("VDL_REPLAY_INPUT_SECONDS")) {
        gInputSeconds = unsigned(std::strtoul(seconds, nullptr, 10));
    }

    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(root, error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
                if (entry.is_regular_file()) inputs.push_back(entry.path());
            }
        } else if (std::filesystem::is_regular_file(root, error)) {
            inputs.push_back(root);
        }
        if (error) {
            std::fprintf(stderr, "fuzz-replay: cannot read %s: %s\n", argv[i], error.message().c_str());
            return 1;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz-replay: no input found in the corpus\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());

    InstallHandlers();
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);

    std::vector<uint8_t> bytes;
    for (const auto& input : inputs) {
        if (!ReadFile(input, bytes)) {
            std::fprintf(stderr, "fuzz-replay: cannot read %s\n", input.c_str());
            return 1;
        }
        // An exact-size heap copy, as libFuzzer passes it, so that a read one
        // past the end is caught by a sanitizer.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), copy.get());
        gCurrentInput = input.c_str();
        std::fprintf(stderr, "fuzz-replay: running %s\n", gCurrentInput);
        alarm(gInputSeconds);
        LLVMFuzzerTestOneInput(copy.get(), bytes.size());
        alarm(0);
        gCurrentInput = nullptr;
    }
    std::printf("fuzz-replay: %zu inputs ran\n", inputs.size());
    return 0;
}
