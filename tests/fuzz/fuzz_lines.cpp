// Line splitting: never reads past the data, never keeps a line break
// inside a line, keeps every other byte (NUL too), and joining then splitting
// again is stable. The first lines of a file, given in pieces of any size and
// bounded in lines and bytes, are the first lines of the whole split, and the
// file counts as going on exactly when lines are left.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first three bytes choose the piece size and the bounds.
    const size_t piece = 1 + data[0] % 16;
    const size_t maxLines = data[1] == 0xFF ? static_cast<size_t>(-1) : data[1] % 8;
    const size_t maxBytes = data[2] == 0xFF ? static_cast<size_t>(-1) : data[2];
    const std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

    const auto lines = sw::SplitTextLines(text);
    size_t bytes = 0;
    for (const auto& line : lines) {
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        bytes += line.size();
    }
    // Every byte is a line's or a line end's.
    const auto lineEnds = std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
    if (bytes + static_cast<size_t>(lineEnds) != text.size()) std::abort();
    if (sw::SplitTextLines(sw::JoinTextLines(lines)) != lines) std::abort();

    sw::TLineSplitter splitter(maxLines, maxBytes);
    for (size_t at = 0; at < text.size(); at += piece)
        if (!splitter.Feed(text.substr(at, piece))) break;
    const sw::TLeadingLines leading = splitter.Finish();
    const sw::TLeadingLines whole = sw::SplitLeadingLines(text, maxLines, maxBytes);
    if (leading.lines != whole.lines || leading.more != whole.more) std::abort();
    if (leading.lines.size() > lines.size() || leading.lines.size() > maxLines) std::abort();
    if (!std::equal(leading.lines.begin(), leading.lines.end(), lines.begin())) std::abort();
    if (leading.more != (leading.lines.size() < lines.size())) std::abort();
    size_t taken = 0;
    for (const auto& line : leading.lines) taken += line.size();
    if (maxBytes != static_cast<size_t>(-1) && taken > maxBytes) std::abort();
    return 0;
}
