#include "TextLines.h"

#include <algorithm>
#include <limits>

namespace sw {

std::vector<std::string> SplitTextLines(std::string_view data) {
    return SplitLeadingLines(data, std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max()).lines;
}

std::string JoinTextLines(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const auto& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

TLineSplitter::TLineSplitter(size_t maxLines, size_t maxBytes) : maxLines_(maxLines), maxBytes_(maxBytes) {
    done_ = maxLines_ == 0;
}

bool TLineSplitter::Feed(std::string_view piece) {
    size_t at = 0;
    while (at < piece.size()) {
        if (afterCr_) {
            afterCr_ = false;
            if (piece[at] == '\n') {
                ++at;
                ++offset_;
                continue;
            }
        }
        const size_t end = std::min(piece.find_first_of("\r\n", at), piece.size());
        // A line that begins at the bound, or whose bytes reach past it, is
        // not given; nor is anything after the last line asked for.
        if (done_ || (line_.empty() && offset_ >= maxBytes_) || end - at > maxBytes_ - std::min(offset_, maxBytes_)) {
            line_.clear();
            result_.more = true;
            done_ = true;
            return false;
        }
        line_.append(piece.substr(at, end - at));
        offset_ += end - at;
        at = end;
        if (at == piece.size()) break;
        afterCr_ = piece[at] == '\r';
        ++at;
        ++offset_;
        result_.lines.push_back(std::move(line_));
        line_.clear();
        if (result_.lines.size() >= maxLines_) done_ = true;
    }
    // Once the lines are complete, one more byte tells whether the file goes on.
    return true;
}

TLeadingLines TLineSplitter::Finish() {
    if (!done_ && !line_.empty()) result_.lines.push_back(std::move(line_));
    line_.clear();
    done_ = true;
    return std::move(result_);
}

TLeadingLines SplitLeadingLines(std::string_view data, size_t maxLines, size_t maxBytes) {
    TLineSplitter splitter(maxLines, maxBytes);
    splitter.Feed(data);
    return splitter.Finish();
}

}  // namespace sw
