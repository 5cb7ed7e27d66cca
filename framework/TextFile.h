// Whole-file reading and writing.
#pragma once

#include <cstdint>
#include <string>

#include "TextLines.h"

namespace sw {

// True when a file (not a directory) of that path exists.
bool FileExists(const std::string& path);

// Reads the whole file. Raises EFOpenError "Datei <path> kann nicht geöffnet
// werden" when it can't be opened or read.
std::string ReadWholeFile(const std::string& path);

// Reads the file's first lines piece by piece (TLineSplitter's rules):
// at most `maxLines` lines, none reaching past its first `maxBytes` bytes,
// so that a huge file costs no more than what is taken of it. Raises
// EFOpenError as ReadWholeFile does.
TLeadingLines ReadLeadingLines(const std::string& path, size_t maxLines, size_t maxBytes);

// Replaces the file with the given bytes. The bytes go to a temporary file
// of this write's own beside it first, which then takes the file's place, so
// a crash or a power loss leaves either the old or the new file, never a
// truncated one, and writes of the same file by several processes at once
// each land whole (the last one stays). Raises EFCreateError "Datei <path>
// kann nicht erstellt werden" on failure; the old file is then untouched.
void WriteWholeFile(const std::string& path, const std::string& data);

// The name of the temporary file that a write of `path` by the process
// `processId` uses as its `serial`th: beside the file, "<path>.<process
// id>.<serial>.tmp". A crash between the write and the rename leaves it
// behind; writes of the file remove such leftovers of processes that have
// ended, never a file that a running process may still be writing.
std::string TemporaryPathOf(const std::string& path, uint32_t processId, uint64_t serial);

// How many writes of `path` by WriteWholeFile have succeeded in this process
// so far: a count that grew since a failed write means the file was put
// right after it.
uint64_t SuccessfulWritesOf(const std::string& path);

// The attribute query (GetFileAttributesA) that the removal of a leftover
// asks right before it deletes one: only a plain file goes, never a
// directory or a link (a reparse point). Tests put in their own where Wine
// can make no link; nullptr puts the system's back.
using FileAttributesQuery = uint32_t (*)(const std::string& path);
void SetLeftoverAttributesQuery(FileAttributesQuery query);

}  // namespace sw
