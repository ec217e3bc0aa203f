// The main of every test program: a temporary private container, the build's resources, the
// offscreen Qt platform and an application object whose thread is the main queue's.

#include "ZEQAppEnvironment.h"
#include "ZEQFonts.h"
#include "ZEQMemoryPressure.h"
#include "ZEQQueue.h"
#include "ZEQTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// An exception that nobody catches ends the program where it was thrown: say where, so that a
// failure seen once on a busy machine can be traced.
[[noreturn]] void printStackAndAbort()
{
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    static const char header[] = "Uncaught exception or terminate; the stack:\n";
    (void)::write(STDERR_FILENO, header, sizeof header - 1);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::abort();
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::set_terminate(printStackAndAbort);

    std::string root = fs::temp_directory_path().string() + "/brovix-tests-XXXXXX";
    if (!::mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    ::setenv("BROVIX_TEST_ROOT", root.c_str(), 1);
    ::setenv("BROVIX_HOME", (root + "/home").c_str(), 1);
    ::setenv("BROVIX_ALBUM", (root + "/album").c_str(), 1);
    ::setenv("BROVIX_RESOURCES", BROVIX_TEST_RESOURCES, 0);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // No test reaches a content host by chance, not even one that the run command left running:
    // nothing listens on this port. Tests that need one start their own and point the game at it.
    ::setenv("BROVIX_CONTENT_HOST", "http://127.0.0.1:9/", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        std::string runtime = root + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }

    QApplication app(argc, argv);
    ZEQAppEnvironment::Options options = ZEQAppEnvironment::optionsFromProcess(argc, argv);
    auto environment = std::make_shared<ZEQAppEnvironment>(options);
    environment->ensureContainerFolders();
    ZEQAppEnvironment::setShared(environment);
    ZEQFonts::registerApplicationFonts();
    // A busy machine's memory figures would send memory warnings into any test: the watcher sees a
    // calm system unless a test gives it figures of its own.
    ZEQMemoryPressure::shared().setFileReader([](const std::string&) { return std::optional<std::string>(); });

    int result = RUN_ALL_TESTS();

    // Let queued main-queue work finish before the application object goes away.
    ZEQQueue::runMainUntil([] { return false; }, 0.05);
    if (!std::getenv("BROVIX_KEEP_TEST_ROOT")) {
        std::error_code error;
        fs::remove_all(root, error);
    }
    return result;
}
