#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vaskoro::core
{

class DiskScanner;

// The command mode of the elevated copy:
//   vaskoro … --admin-scan PATH RESULT PROGRESS CANCEL NAME …
// scans PATH, reports "COUNT BYTES" in PROGRESS every 0.25 s, stops when CANCEL exists, and
// writes the scan result JSON to RESULT. It prints nothing; the exit code tells the outcome.
class AdminScanCLI
{
public:
    enum ExitCode { written = 0, failed = 1, cancelled = 2 };

    struct Arguments {
        std::string scanPath; // absolute, without a trailing slash
        std::string resultPath;
        std::string progressPath;
        std::string cancelPath;
        std::optional<std::string> displayName; // none for an empty argument
    };

    // Never returns when argv asks for the mode (the process exits with an ExitCode);
    // returns at once otherwise, also when fewer than five arguments follow "--admin-scan".
    static void runIfRequested(int argc, char** argv);

    // The mode's arguments, or none when it is not requested.
    static std::optional<Arguments> parse(const std::vector<std::string>& argv);

    // Runs one scan and returns its exit code. `folderHook`, for tests, is called on the
    // walking thread before each folder is listed.
    using FolderHook = std::function<void(const DiskScanner& scanner, const std::string& path)>;
    static ExitCode run(const Arguments& arguments, const FolderHook& folderHook = {});

    static constexpr int kTickMilliseconds = 250;
};

} // namespace vaskoro::core
