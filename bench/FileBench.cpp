// What the settings and log files cost at start when another program made
// them huge, and what one write of a small file costs beside a directory as
// full as the system directory: FileBench.exe [megabytes] (100 unless given).
// It prints figures; it passes or fails nothing.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "app/SettingsFile.h"
#include "core/Switches.h"
#include "framework/Strings.h"
#include "framework/TextFile.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <typename Step>
double Timed(Step&& step) {
    const auto start = std::chrono::steady_clock::now();
    step();
    return Since(start);
}

std::string TempDir() {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "sw-filebench-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? static_cast<size_t>(std::atoi(argv[1])) : 100;
    const std::string dir = TempDir();
    const std::string settings = dir + "\\spurl.vxd";
    const std::string log = dir + "\\tburl.vxd";
    const auto registry = [] { return std::string("about:blank"); };

    // A settings file whose address line is that long.
    sw::WriteWholeFile(settings, std::string(megabytes << 20, 'u') + "\r\n11100\r\n");
    std::printf("settings file, address line of %zu MB:\n", megabytes);
    size_t addressBytes = 0;
    const double whole = Timed([&] {
        sw::TStringList lines;
        lines.LoadFromFile(settings);
        std::vector<std::string> read = lines.Lines();
        sw::guard::RepairSettingsLines(read, registry);
        addressBytes = read[0].size();
    });
    std::printf("  read whole and repaired: %.1f ms, address %zu bytes\n", whole, addressBytes);
    const double bounded = Timed([&] { addressBytes = sw::guard::ReadSettingsFile(settings, registry).lines[0].size(); });
    std::printf("  read to its bound (%zu MB) and repaired: %.1f ms, address %zu bytes\n",
                sw::guard::kSettingsReadLimit >> 20, bounded, addressBytes);

    // A log of short lines that large.
    std::string text;
    text.reserve((megabytes << 20) + 64);
    for (int i = 0; text.size() < (megabytes << 20); ++i) text += "alt " + std::to_string(i) + "\r\n";
    sw::WriteWholeFile(log, text);
    text.clear();
    text.shrink_to_fit();
    std::printf("log of %zu MB of short lines:\n", megabytes);
    size_t count = 0;
    const double wholeLog = Timed([&] {
        sw::TStringList lines;
        lines.LoadFromFile(log);
        count = static_cast<size_t>(lines.Count());
    });
    std::printf("  read whole: %.1f ms, %zu lines\n", wholeLog, count);
    for (const size_t newest : {size_t{100}, size_t{10000}}) {
        const double leading = Timed([&] {
            count = sw::ReadLeadingLines(log, newest, std::numeric_limits<size_t>::max()).lines.size();
        });
        std::printf("  newest %zu lines only: %.2f ms, %zu lines\n", newest, leading, count);
    }
    ::DeleteFileA(settings.c_str());
    ::DeleteFileA(log.c_str());

    // One write of a small file beside as many files as a system directory
    // holds: the write looks for leftovers of crashed writes each time.
    char system[MAX_PATH + 1] = {};
    ::GetSystemDirectoryA(system, sizeof system);
    WIN32_FIND_DATAA found{};
    int files = 0;
    HANDLE find = ::FindFirstFileA((std::string(system) + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do ++files;
        while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    constexpr int kWrites = 200;
    const double alone = Timed([&] {
        for (int i = 0; i < kWrites; ++i) sw::WriteWholeFile(settings, "about:blank\r\n11100\r\n");
    });
    std::printf("write of a small file alone in its directory: %.2f ms each (%d writes)\n", alone / kWrites, kWrites);
    for (int i = 0; i < files; ++i) {
        const std::string name = dir + "\\f" + std::to_string(i) + ".dll";
        HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
    }
    const double writes = Timed([&] {
        for (int i = 0; i < kWrites; ++i) sw::WriteWholeFile(settings, "about:blank\r\n11100\r\n");
    });
    std::printf("write of a small file beside %d files: %.2f ms each (%d writes)\n", files, writes / kWrites, kWrites);

    ::DeleteFileA(settings.c_str());
    for (int i = 0; i < files; ++i) ::DeleteFileA((dir + "\\f" + std::to_string(i) + ".dll").c_str());
    ::RemoveDirectoryA(dir.c_str());
    return 0;
}
