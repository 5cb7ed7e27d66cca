#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "framework/Application.h"
#include "framework/Exceptions.h"
#include "framework/FileWriter.h"
#include "framework/Handles.h"
#include "framework/Strings.h"
#include "framework/TextFile.h"
#include "support/TestSupport.h"

using namespace sw;
using namespace sw::test;

namespace {

class TextFileTest : public testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH + 1] = {};
        ::GetTempPathA(MAX_PATH, temp);
        dir_ = std::string(temp) + "sw-textfile-" + std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryA(dir_.c_str(), nullptr);
        path_ = dir_ + "\\list.txt";
    }
    void TearDown() override {
        RemoveFile(path_);
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do RemoveFile(dir_ + "\\" + found.cFileName);
            while (::FindNextFileA(find, &found));
            ::FindClose(find);
        }
        ::RemoveDirectoryA(dir_.c_str());
    }
    int FilesInDir() const {
        int count = 0;
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA((dir_ + "\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return 0;
        do
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
        while (::FindNextFileA(find, &found));
        ::FindClose(find);
        return count;
    }
    std::string dir_;
    std::string path_;
};

}  // namespace

TEST_F(TextFileTest, ListsRoundTripWithCrLfAndEmptyListGivesEmptyFile) {
    TStringList list({"about:test", "11100", "dritte Zeile \xE4"});
    list.SaveToFile(path_);
    EXPECT_EQ(ReadFileBytes(path_), "about:test\r\n11100\r\ndritte Zeile \xE4\r\n");

    TStringList back;
    back.Add("replaced");
    back.LoadFromFile(path_);
    EXPECT_EQ(back.Lines(), list.Lines());

    TStringList().SaveToFile(path_);
    EXPECT_EQ(ReadFileBytes(path_), "");
    EXPECT_EQ(FilesInDir(), 1) << "no temporary file may stay behind";
}

TEST_F(TextFileTest, OtherLineEndsReadTheSameAndAreWrittenBackWithCrLf) {
    for (const char* data : {"a\nb\n", "a\rb\r", "a\r\nb"}) {
        WriteFileBytes(path_, data);
        TStringList list;
        list.LoadFromFile(path_);
        list.SaveToFile(path_);
        EXPECT_EQ(ReadFileBytes(path_), "a\r\nb\r\n") << "from " << testing::PrintToString(std::string(data));
    }
}

TEST_F(TextFileTest, UnwritableTargetsRaiseTheCreateErrorAndKeepTheOldFile) {
    // Read-only file.
    WriteFileBytes(path_, "old\r\n");
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
    try {
        WriteWholeFile(path_, "new\r\n");
        FAIL() << "read-only file was overwritten";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Datei " + path_ + " kann nicht erstellt werden");
    }
    EXPECT_EQ(ReadFileBytes(path_), "old\r\n");
    EXPECT_EQ(FilesInDir(), 1);
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);

    // A directory in the file's place.
    const std::string asDir = dir_ + "\\folder";
    ::CreateDirectoryA(asDir.c_str(), nullptr);
    EXPECT_THROW(WriteWholeFile(asDir, "x"), EFCreateError);
    EXPECT_EQ(::GetFileAttributesA(asDir.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD(FILE_ATTRIBUTE_DIRECTORY));
    ::RemoveDirectoryA(asDir.c_str());

    // A missing directory.
    EXPECT_THROW(WriteWholeFile(dir_ + "\\missing\\x.txt", "x"), EFCreateError);
}

TEST_F(TextFileTest, TheNewFileKeepsTheOldOnesHiddenAndSystemFlags) {
    WriteFileBytes(path_, "old\r\n");
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    WriteWholeFile(path_, "new\r\n");
    const DWORD flags = ::GetFileAttributesA(path_.c_str());
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(flags & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(ReadFileBytes(path_), "new\r\n");
    EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(TextFileTest, AFileLockedByAnotherHandleIsNotReplaced) {
    WriteFileBytes(path_, "old\r\n");
    FileHandle lock(::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_THROW(WriteWholeFile(path_, "new\r\n"), EFCreateError);
    lock.Close();
    EXPECT_EQ(ReadFileBytes(path_), "old\r\n");
    EXPECT_EQ(FilesInDir(), 1);
}

TEST_F(TextFileTest, AReaderThatLetsGoWithinMomentsDoesNotMakeTheWriteFail) {
    // Shared for everything, as a careful reader opens it: under Wine even
    // that stops the replacement while it is open.
    WriteFileBytes(path_, "old\r\n");
    FileHandle reader(::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    std::thread letGo([&reader] {
        ::Sleep(30);
        reader.Close();
    });
    EXPECT_NO_THROW(WriteWholeFile(path_, "new\r\n"));
    letGo.join();
    EXPECT_EQ(ReadFileBytes(path_), "new\r\n");
    EXPECT_EQ(FilesInDir(), 1);
}

namespace {

// Sets a file's last write time that many hours back.
void AgeFile(const std::string& path, int hours) {
    FileHandle file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file) << path;
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= static_cast<ULONGLONG>(hours) * 3600ull * 10000000ull;
    const FILETIME then{time.LowPart, time.HighPart};
    ASSERT_TRUE(::SetFileTime(file.Get(), nullptr, nullptr, &then));
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string WriteLoop() { return "\"" + ProgramDir() + "\\WriteLoop.exe\""; }

}  // namespace

// A crash between the write and the rename leaves its temporary file behind
// (with the old file's flags when it had any). The next write of the file
// removes such leftovers of processes that have ended, of this process's own
// writes that are over, and any an hour old, and nothing else: not the
// temporary file of a process that may still be writing, not what only looks
// like one.
TEST_F(TextFileTest, TheNextWriteRemovesLeftoversOfEndedProcessesAndNothingElse) {
    ChildProcess ended(WriteLoop() + " x 0 e");
    ASSERT_EQ(ended.Wait(std::chrono::seconds(60)), std::optional<DWORD>(0));  // its handle keeps its id ours
    ChildProcess running(WriteLoop() + " --wait");
    ASSERT_TRUE(running.Running());
    const DWORD self = ::GetCurrentProcessId();
    const struct {
        const char* name;
        std::string path;
        DWORD flags;
        int hoursOld;
        bool removed;
    } cases[] = {
        {"of an ended process", TemporaryPathOf(path_, ended.Id(), 1), FILE_ATTRIBUTE_NORMAL, 0, true},
        {"hidden and system", TemporaryPathOf(path_, ended.Id(), 2), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0,
         true},
        {"of this process, its write over", TemporaryPathOf(path_, self, 77), FILE_ATTRIBUTE_NORMAL, 0, true},
        {"of a running process", TemporaryPathOf(path_, running.Id(), 1), FILE_ATTRIBUTE_NORMAL, 0, false},
        {"an hour old, its process's id in use again", TemporaryPathOf(path_, running.Id(), 2), FILE_ATTRIBUTE_NORMAL,
         2, true},
        {"an earlier version's, just written", path_ + ".tmp", FILE_ATTRIBUTE_NORMAL, 0, false},
        {"of another file", TemporaryPathOf(dir_ + "\\list.txt2", ended.Id(), 1), FILE_ATTRIBUTE_NORMAL, 2, false},
        {"no process id", path_ + ".x.1.tmp", FILE_ATTRIBUTE_NORMAL, 2, false},
        {"no serial", path_ + "." + std::to_string(ended.Id()) + ".tmp", FILE_ATTRIBUTE_NORMAL, 2, false},
        {"another ending", TemporaryPathOf(path_, ended.Id(), 3) + "x", FILE_ATTRIBUTE_NORMAL, 2, false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(c.path, "half of an older write");
        ::SetFileAttributesA(c.path.c_str(), c.flags);
        if (c.hoursOld > 0) AgeFile(c.path, c.hoursOld);
    }
    WriteFileBytes(path_, "old\r\n");
    EXPECT_NO_THROW(WriteWholeFile(path_, "new\r\n"));
    EXPECT_EQ(ReadFileBytes(path_), "new\r\n");
    int kept = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(Exists(c.path), !c.removed) << c.name;
        kept += c.removed ? 0 : 1;
    }
    EXPECT_EQ(FilesInDir(), kept) << "the write left nothing of its own";

    // An earlier version's leftover of an hour ago goes too.
    AgeFile(path_ + ".tmp", 2);
    EXPECT_NO_THROW(WriteWholeFile(path_, "newer\r\n"));
    EXPECT_FALSE(Exists(path_ + ".tmp"));
    EXPECT_EQ(ReadFileBytes(path_), "newer\r\n");
    for (const auto& c : cases) ::SetFileAttributesA(c.path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {

// Where Wine can make no link: the attribute query says the leftover's name
// is one.
std::string linkName;
uint32_t LinkAtName(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (_stricmp(path.c_str(), linkName.c_str()) != 0 || attributes == INVALID_FILE_ATTRIBUTES) return attributes;
    return attributes | FILE_ATTRIBUTE_REPARSE_POINT;
}

}  // namespace

// A leftover that can't be removed (another program holds it, it is
// read-only, another user's) stays and stops no write; nor does a name in the
// way that is a directory or a link, which is never removed.
TEST_F(TextFileTest, ALeftoverThatCannotBeRemovedStopsNoWriteAndALinkOrDirectoryIsNeverRemoved) {
    ChildProcess ended(WriteLoop() + " x 0 e");
    ASSERT_EQ(ended.Wait(std::chrono::seconds(60)), std::optional<DWORD>(0));
    // This process's id came from one that crashed before it, whose
    // leftover is held open: this process's first write must not need its
    // name.
    const std::string heldOwn = TemporaryPathOf(path_, ::GetCurrentProcessId(), 1);
    const std::string held = TemporaryPathOf(path_, ended.Id(), 1);
    const std::string readOnly = TemporaryPathOf(path_, ended.Id(), 2);
    const std::string folder = TemporaryPathOf(path_, ended.Id(), 3);
    linkName = TemporaryPathOf(path_, ended.Id(), 4);
    for (const std::string& leftover : {heldOwn, held, readOnly, linkName}) WriteFileBytes(leftover, "half");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    std::vector<FileHandle> holds;
    for (const std::string& leftover : {heldOwn, held}) {
        holds.emplace_back(::CreateFileA(leftover.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holds.back());
    }
    SetLeftoverAttributesQuery(&LinkAtName);

    for (const char* data : {"new\r\n", "newer\r\n"}) {
        EXPECT_NO_THROW(WriteWholeFile(path_, data));
        EXPECT_EQ(ReadFileBytes(path_), data);
        for (const std::string& leftover : {heldOwn, held, readOnly, folder, linkName})
            EXPECT_TRUE(Exists(leftover)) << leftover;
        EXPECT_EQ(FilesInDir(), 5);
    }

    // Let go, made writable, no link: the next write removes them.
    holds.clear();
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetLeftoverAttributesQuery(nullptr);
    EXPECT_NO_THROW(WriteWholeFile(path_, "last\r\n"));
    for (const std::string& leftover : {heldOwn, held, readOnly, linkName}) EXPECT_FALSE(Exists(leftover)) << leftover;
    EXPECT_TRUE(Exists(folder)) << "a directory is never removed";
    EXPECT_EQ(FilesInDir(), 1);
    ::RemoveDirectoryA(folder.c_str());
}

// Writes of one file from two threads of one process run side by side:
// none fails (neither takes the other's temporary file for a leftover) and
// none leaves anything behind.
TEST_F(TextFileTest, WritesOfOneFileFromTwoThreadsAllSucceed) {
    std::atomic<int> failures{0};
    const auto writeMany = [&](const std::string& data) {
        for (int i = 0; i < 100; ++i) try {
                WriteWholeFile(path_, data);
            } catch (const EFCreateError&) {
                ++failures;
            }
    };
    std::thread other(writeMany, "other\r\n");
    writeMany("this\r\n");
    other.join();
    EXPECT_EQ(failures, 0);
    const std::string last = ReadFileBytes(path_).value_or("(none)");
    EXPECT_TRUE(last == "this\r\n" || last == "other\r\n") << last;
    EXPECT_EQ(FilesInDir(), 1);
}

// Two copies of the program in two user sessions write the same file: every
// write of both succeeds and lands whole, a reader meanwhile always finds one
// whole content, and no temporary file stays.
TEST_F(TextFileTest, TwoProcessesWritingOneFileThousandsOfTimesLoseNothing) {
    constexpr int kWrites = 2000;
    const std::string goName = "sw-writeloop-go-" + std::to_string(::GetCurrentProcessId());
    KernelHandle go(::CreateEventA(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_TRUE(go);
    WriteFileBytes(path_, "A -1 \r\n");
    ChildProcess a(WriteLoop() + " \"" + path_ + "\" " + std::to_string(kWrites) + " A " + goName);
    ChildProcess b(WriteLoop() + " \"" + path_ + "\" " + std::to_string(kWrites) + " B " + goName);
    ASSERT_TRUE(a.Running() && b.Running());
    ::SetEvent(go.Get());

    int reads = 0;
    int torn = 0;
    int unreadable = 0;
    while (a.Running() || b.Running()) {
        try {
            const std::string content = ReadWholeFile(path_);
            ++reads;
            const bool whole = content == "A -1 \r\n" ||
                               (content.size() > 4002 && (content[0] == 'A' || content[0] == 'B') &&
                                content.compare(content.size() - 4002, 4002, std::string(4000, content[0]) + "\r\n") == 0);
            if (!whole) ++torn;
        } catch (const EFOpenError&) {
            ++unreadable;
        }
        ::Sleep(2);
    }
    EXPECT_EQ(a.Wait(std::chrono::seconds(1)), std::optional<DWORD>(0)) << "failed writes of A";
    EXPECT_EQ(b.Wait(std::chrono::seconds(1)), std::optional<DWORD>(0)) << "failed writes of B";
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(unreadable, 0);
    const std::string last = ReadFileBytes(path_).value_or("");
    EXPECT_TRUE(last.rfind("A " + std::to_string(kWrites - 1) + " ", 0) == 0 ||
                last.rfind("B " + std::to_string(kWrites - 1) + " ", 0) == 0)
        << last.substr(0, 20);
    EXPECT_EQ(FilesInDir(), 1);
}

// The first lines of a file, read piece by piece: a huge file gives only
// what is asked for, every byte of a line (NUL too) kept.
TEST_F(TextFileTest, LeadingLinesOfAHugeFileAreReadWithoutTheRest) {
    using namespace std::string_literals;
    std::string data = "erste\0Zeile\r\nzweite\r\n"s;
    data.append(20u << 20, 'x');
    data += "\r\nletzte\r\n";
    WriteFileBytes(path_, data);
    const struct {
        size_t maxLines;
        size_t maxBytes;
        std::vector<std::string> lines;
        bool more;
    } cases[] = {
        {2, 1u << 20, {"erste\0Zeile"s, "zweite"}, true},
        {5, 1u << 20, {"erste\0Zeile"s, "zweite"}, true},
        {1, 5, {}, true},
        {5, 64u << 20, {"erste\0Zeile"s, "zweite", std::string(20u << 20, 'x'), "letzte"}, false},
    };
    for (const auto& c : cases) {
        const TLeadingLines read = ReadLeadingLines(path_, c.maxLines, c.maxBytes);
        EXPECT_TRUE(read.lines == c.lines) << c.maxLines << " lines, " << c.maxBytes << " bytes: " << read.lines.size();
        EXPECT_EQ(read.more, c.more) << c.maxLines << " lines, " << c.maxBytes << " bytes";
    }
    EXPECT_THROW(ReadLeadingLines(dir_ + "\\missing.txt", 5, 100), EFOpenError);
}

TEST_F(TextFileTest, ReadingAMissingFileOrADirectoryRaisesTheOpenError) {
    try {
        ReadWholeFile(path_);
        FAIL() << "missing file was read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Datei " + path_ + " kann nicht ge\xF6" "ffnet werden");
    }
    EXPECT_THROW(ReadWholeFile(dir_), EFOpenError);
    EXPECT_FALSE(FileExists(dir_));
}

namespace {

// Runs the thread's messages until `done` holds or five seconds passed.
template <typename Condition>
bool PumpUntil(Condition done) {
    const DWORD until = ::GetTickCount() + 5000;
    while (!done() && ::GetTickCount() < until) {
        Application->ProcessMessages();
        ::Sleep(5);
    }
    return done();
}

}  // namespace

TEST_F(TextFileTest, TheWriterReturnsAtOnceAndWritesOnlyTheNewestContent) {
    WriteFileBytes(path_, "old\r\n");
    TFileWriter writer;
    writer.SetMinimumGap(600000);  // a rest that nothing waits for
    // A reader holds the file: the replacement has to wait for it, the
    // hand-over does not.
    FileHandle reader(::CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader);
    writer.Write(path_, "first\r\n");
    EXPECT_EQ(ReadFileBytes(path_), "old\r\n");
    reader.Close();
    writer.Wait();
    EXPECT_EQ(ReadFileBytes(path_), "first\r\n");

    // After a write the writer rests; what comes meanwhile waits, and only
    // the newest of it is written. Wait does not wait for the rest.
    writer.Write(path_, "second\r\n");
    writer.Write(path_, "third\r\n");
    EXPECT_EQ(ReadFileBytes(path_), "first\r\n");
    writer.Wait();
    EXPECT_EQ(ReadFileBytes(path_), "third\r\n");
    EXPECT_EQ(FilesInDir(), 1) << "no temporary file may stay behind";

    // Content still waiting when the writer goes is written.
    writer.Write(path_, "last\r\n");
}

TEST_F(TextFileTest, TheWriterWritesWhatWaitsWhenItGoesAndTellsAFailureOnItsOwnersThread) {
    {
        TFileWriter writer;
        writer.SetMinimumGap(600000);  // a rest that nothing waits for
        writer.Write(path_, "a\r\n");
        writer.Wait();
        writer.Write(path_, "b\r\n");
    }
    EXPECT_EQ(ReadFileBytes(path_), "b\r\n");

    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
    TFileWriter writer;
    std::vector<std::string> told;
    DWORD toldOn = 0;
    writer.OnFailure = [&](const std::string& message) {
        told.push_back(message);
        toldOn = ::GetCurrentThreadId();
    };
    writer.Write(path_, "c\r\n");
    writer.Wait();
    EXPECT_TRUE(PumpUntil([&] { return !told.empty(); }));
    ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(told, std::vector<std::string>{"Datei " + path_ + " kann nicht erstellt werden"});
    EXPECT_EQ(toldOn, ::GetCurrentThreadId());
    EXPECT_EQ(ReadFileBytes(path_), "b\r\n");
}

// A failed write is told only when no later write of the file put it right:
// a later write of the writer, or one of the program itself, that succeeded
// before the failure was to be told leaves nothing to tell; newer content
// still waiting holds the failure back until its own write ends.
TEST_F(TextFileTest, TheWriterTellsOnlyAFailureThatNoLaterWritePutRight) {
    enum Later { WriterWrite, OwnWrite, WaitingWrite, WaitingWriteFailsToo, Nothing };
    const struct {
        const char* name;
        Later later;
        size_t told;
    } cases[] = {
        {"a later write of the writer succeeded", WriterWrite, 0},
        {"the program wrote the file itself", OwnWrite, 0},
        {"newer content waited and was written", WaitingWrite, 0},
        {"newer content waited and failed too", WaitingWriteFailsToo, 1},
        {"nothing came after it", Nothing, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path_, "old\r\n");
        ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_READONLY);
        std::vector<std::string> told;
        TFileWriter writer;
        writer.OnFailure = [&](const std::string& message) { told.push_back(message); };
        // After the failed write the writer rests: content handed over then
        // waits, as a burst of attempts' logs does.
        writer.SetMinimumGap(c.later == WaitingWrite || c.later == WaitingWriteFailsToo ? 600000 : 0);
        writer.Write(path_, "failed\r\n");
        // Once the write failed, its message is queued; nothing ran it yet.
        writer.Wait();
        if (c.later != WaitingWriteFailsToo) ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        std::string expected = "old\r\n";
        switch (c.later) {
            case WriterWrite:
                writer.Write(path_, expected = "later\r\n");
                writer.Wait();
                break;
            case OwnWrite:
                WriteWholeFile(path_, expected = "own\r\n");
                break;
            case WaitingWrite:
            case WaitingWriteFailsToo:
                writer.Write(path_, "waiting\r\n");
                // The queued failure is looked at while the content waits.
                Application->ProcessMessages();
                EXPECT_TRUE(told.empty()) << "told while newer content waited";
                if (c.later == WaitingWrite) expected = "waiting\r\n";
                writer.Wait();
                break;
            case Nothing:
                break;
        }
        // Every message of the writer is queued by now.
        Application->ProcessMessages();
        PumpUntil([&] { return told.size() >= c.told; });
        ::SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(told.size(), c.told);
        EXPECT_EQ(ReadFileBytes(path_), expected);
    }
}
