// Writes one file over and over with the program's whole-file write, as a
// copy of the program in another user session does with the shared files:
//   WriteLoop.exe <path> <count> <tag> [<event>]
// waits for the named event (when given), then writes "<tag> <n>" followed
// by a filler of <tag> and CR LF, n = 0 .. count-1. The exit code is the
// number of failed writes (at most 250).
//   WriteLoop.exe --wait
// runs until it is ended: a process that may still be writing.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/Exceptions.h"
#include "framework/TextFile.h"

// The content of write n: whole contents can be told apart from torn ones.
std::string ContentOf(const std::string& tag, int n) {
    std::string content = tag + " " + std::to_string(n) + " ";
    content.append(4000, tag[0]);
    return content + "\r\n";
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--wait") {
        ::Sleep(INFINITE);
        return 0;
    }
    if (argc != 4 && argc != 5) return 251;
    const std::string path = argv[1];
    const int count = std::atoi(argv[2]);
    const std::string tag = argv[3];
    if (argc == 5) {
        HANDLE go = ::OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
        if (!go || ::WaitForSingleObject(go, 60000) != WAIT_OBJECT_0) return 252;
        ::CloseHandle(go);
    }
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        try {
            sw::WriteWholeFile(path, ContentOf(tag, n));
        } catch (const sw::Exception& e) {
            if (failures++ < 5) std::fprintf(stderr, "%s %d: %s\n", tag.c_str(), n, e.Message().c_str());
        }
    }
    return failures > 250 ? 250 : failures;
}
