/*
 * Reads and writes counted blocks of the settings file, each a marker line with a count followed
 * by that many lines, and carries the extra start pages between the file, the registry's
 * multi-string and the editing field. PageLine escapes a page into one file line and PageOfLine
 * restores it; in the field, line breaks inside a page become control pictures. StoredPages,
 * PagesOfStored and ShownPages convert between the stored and displayed forms through the code
 * page.
 */
#include "SecondaryPages.h"

#include "Formats.h"
#include "Texts.h"
#include "StoredAddress.h"

namespace sw::guard {

namespace {

// The index of the block's marker line, from the third line on.
std::optional<size_t> MarkerAt(const std::vector<std::string>& lines, std::string_view marker) {
    // The first two lines are never searched. A marker line needs a blank and one to nine digits
    // after the marker, so "[X] 3" matches while "[X] ", "[X]3" and "[X] 3a" do not.
    for (size_t at = 2; at < lines.size(); ++at) {
        const std::string_view line = lines[at];
        if (line.substr(0, marker.size()) != marker || line.size() < marker.size() + 2 || line[marker.size()] != ' ')
            continue;
        const std::string_view digits = line.substr(marker.size() + 1);
        // Allowing at most nine digits keeps the count below a billion, so the later stoul cannot
        // fail or overflow on it.
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        return at;
    }
    return std::nullopt;
}

size_t CountOf(const std::string& markerLine, std::string_view marker) {
    return std::stoul(markerLine.substr(marker.size() + 1));
}

}  // namespace

std::optional<std::vector<std::string>> BlockOfSettings(const std::vector<std::string>& lines, std::string_view marker) {
    const auto at = MarkerAt(lines, marker);
    if (!at) return std::nullopt;
    // A count larger than the lines that follow is cut to what is there: with the marker at index
    // 5 of 8 lines and a count of 10, the block is the 2 lines after it.
    const size_t count = std::min(CountOf(lines[*at], marker), lines.size() - *at - 1);
    return std::vector<std::string>(lines.begin() + static_cast<ptrdiff_t>(*at + 1),
                                    lines.begin() + static_cast<ptrdiff_t>(*at + 1 + count));
}

void PutBlockIntoSettings(std::vector<std::string>& lines, std::string_view marker,
                          const std::vector<std::string>& entries) {
    while (lines.size() < 2) lines.emplace_back(lines.empty() ? "" : DefaultSwitches);
    size_t at = lines.size();
    if (const auto found = MarkerAt(lines, marker)) {
        at = *found;
        const size_t count = std::min(CountOf(lines[at], marker), lines.size() - at - 1);
        // An existing block is replaced where it stood; without one, the new block is appended at
        // the end.
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(at), lines.begin() + static_cast<ptrdiff_t>(at + 1 + count));
    }
    std::vector<std::string> block;
    block.reserve(entries.size() + 1);
    block.push_back(std::string(marker) + " " + std::to_string(entries.size()));
    block.insert(block.end(), entries.begin(), entries.end());
    lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), block.begin(), block.end());
}

// A page is one line of the block: one that holds a line break (which
// another program may write, never the browser) or the escape byte itself is
// kept behind the escape byte, with ESC r, ESC n and ESC ESC in their place.
constexpr char kEscape = '\x1B';

std::string PageLine(const std::string& page) {
    // A page with no CR, LF or ESC is stored as it is, so a leading ESC marks exactly the escaped
    // lines; a page a, CR, b becomes ESC a ESC r b.
    if (page.find_first_of("\r\n\x1B") == std::string::npos) return page;
    std::string line(1, kEscape);
    for (const char c : page) {
        if (c == '\r') line += "\x1Br";
        else if (c == '\n') line += "\x1Bn";
        else if (c == kEscape) line += "\x1B\x1B";
        else line += c;
    }
    return line;
}

std::string PageOfLine(const std::string& line) {
    if (line.empty() || line[0] != kEscape) return line;
    std::string page;
    for (size_t at = 1; at < line.size(); ++at) {
        // A lone ESC at the end is kept as an ordinary byte, and ESC before any code other than r
        // or n yields that code, so ESC ESC gives one ESC.
        if (line[at] != kEscape || at + 1 == line.size()) {
            page += line[at];
            continue;
        }
        const char code = line[++at];
        page += code == 'r' ? '\r' : code == 'n' ? '\n' : code;
    }
    return page;
}

std::optional<TPages> PagesOfSettings(const std::vector<std::string>& lines) {
    auto block = BlockOfSettings(lines, PagesMarker);
    if (!block) return block;
    for (std::string& line : *block) {
        line = PageOfLine(line);
        // A damaged block (a page no address can be) holds no pages of the
        // user's: the registry's hold, as for a file without a block.
        if (!FitsAsStoredAddress(line)) return std::nullopt;
    }
    return block;
}

void PutPagesIntoSettings(std::vector<std::string>& lines, const TPages& pages) {
    std::vector<std::string> block;
    block.reserve(pages.size());
    for (const std::string& page : pages) block.push_back(PageLine(page));
    PutBlockIntoSettings(lines, PagesMarker, block);
}

std::vector<std::u16string> SplitMultiString(std::u16string_view data) {
    std::vector<std::u16string> pages;
    size_t at = 0;
    while (at < data.size()) {
        // find returns npos when no terminator follows, so the last string is taken up to the end
        // of the data.
        const size_t end = std::min(data.find(u'\0', at), data.size());
        if (end == at) break;  // the empty string that ends the list
        pages.emplace_back(data.substr(at, end - at));
        at = end + 1;
    }
    return pages;
}

std::u16string MultiStringOf(const std::vector<std::u16string>& pages) {
    std::u16string data;
    for (const std::u16string& page : pages) {
        data += page;
        data += u'\0';
    }
    // The extra terminator ends the list, so an empty list becomes a single NUL, which
    // SplitMultiString reads back as no pages.
    data += u'\0';
    return data;
}

// A line break inside a page shows as its control picture (U+240D, U+240A),
// so that the page stays one line of the field and comes back unchanged.
constexpr char16_t kCarriageReturnPicture = u'\u240D';
constexpr char16_t kLineFeedPicture = u'\u240A';

std::vector<std::u16string> PagesOfFieldText(std::u16string_view text) {
    std::vector<std::u16string> pages;
    size_t at = 0;
    // The <= lets the piece after the final break be read, and setting at to end + 1 past the text
    // ends the loop. Empty pieces are dropped, so a, CR LF, CR LF, b gives two pages.
    while (at <= text.size()) {
        const size_t end = std::min(text.find_first_of(u"\r\n", at), text.size());
        if (end > at) {
            std::u16string page(text.substr(at, end - at));
            for (char16_t& c : page) {
                if (c == kCarriageReturnPicture) c = u'\r';
                else if (c == kLineFeedPicture) c = u'\n';
            }
            pages.push_back(std::move(page));
        }
        at = end + 1;
    }
    return pages;
}

std::u16string FieldTextOfPages(const std::vector<std::u16string>& pages) {
    std::u16string text;
    for (const std::u16string& page : pages) {
        if (!text.empty()) text += u"\r\n";
        // This is the reverse of PagesOfFieldText: breaks inside a page become pictures, so pages
        // and field lines match one to one, except that an empty page shows as an empty line,
        // which reading drops.
        for (const char16_t c : page) text += c == u'\r' ? kCarriageReturnPicture : c == u'\n' ? kLineFeedPicture : c;
    }
    return text;
}

TPages StoredPages(const std::vector<std::u16string>& pages, const AnsiCodePage& codePage) {
    TPages stored;
    stored.reserve(pages.size());
    for (const std::u16string& page : pages) stored.push_back(StoredAddress(page, codePage));
    return stored;
}

std::vector<std::u16string> PagesOfStored(const TPages& stored, const AnsiCodePage& codePage) {
    std::vector<std::u16string> pages;
    pages.reserve(stored.size());
    for (const std::string& page : stored) pages.push_back(AddressOfStored(page, codePage));
    return pages;
}

std::string ShownPages(const TPages& stored, const AnsiCodePage& codePage) {
    std::string shown = PagesShownPrefix;
    // An empty list shows the prefix and the "none" text rather than nothing.
    if (stored.empty()) return shown + PagesShownNone;
    for (size_t index = 0; index < stored.size(); ++index) {
        if (index > 0) shown += PagesShownSeparator;
        shown += DisplayedAddress(stored[index], codePage);
    }
    return shown;
}

}  // namespace sw::guard
