// Whole-file text lists: the line rules shared by the settings and the log.
// No Windows dependency.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sw {

// Splits file content into lines. A line ends at CR LF, a lone CR or a lone
// LF; a last line without line end is still a line; a line end at the very end
// makes no empty last line. Every other byte, NUL included, is part of its
// line.
std::vector<std::string> SplitTextLines(std::string_view data);

// Joins lines for a file: every line, the last one included, is followed by
// CR LF. No lines give an empty text.
std::string JoinTextLines(const std::vector<std::string>& lines);

// The first lines of a file, read no further than needed.
struct TLeadingLines {
    std::vector<std::string> lines;
    // The file goes on past them (past the line end of the last one).
    bool more = false;
};

// Splits a file given piece by piece by the same rules as SplitTextLines,
// and stops once it holds `maxLines` lines or a line would reach past the
// first `maxBytes` bytes (a line end there still ends the line before it).
// A line cut by that bound is dropped: only whole lines are given.
class TLineSplitter {
public:
    TLineSplitter(size_t maxLines, size_t maxBytes);

    // Takes the next piece; false once it needs nothing more.
    bool Feed(std::string_view piece);
    // The end of the file: the lines, and whether the file went on.
    TLeadingLines Finish();

private:
    size_t maxLines_;
    size_t maxBytes_;
    size_t offset_ = 0;  // of the next byte in the file
    TLeadingLines result_;
    std::string line_;
    bool afterCr_ = false;  // an LF next belongs to the last line's end
    bool done_ = false;
};

// The leading lines of data held whole.
TLeadingLines SplitLeadingLines(std::string_view data, size_t maxLines, size_t maxBytes);

}  // namespace sw
