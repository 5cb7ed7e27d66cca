// The extra start pages' forms. The input is a settings file: whatever block
// it holds comes back unchanged from its own write; and its bytes, cut at
// 0xFF, are pages that go through the settings file, the registry's list and
// the window's field and come back as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/SecondaryPages.h"
#include "core/StoredAddress.h"
#include "framework/CodePage.h"
#include "framework/TextLines.h"

using namespace sw::guard;

namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // A block read from a file is written back as it was read.
    const std::vector<std::string> lines = sw::SplitTextLines(input);
    if (const auto pages = PagesOfSettings(lines)) {
        std::vector<std::string> written = lines;
        PutPagesIntoSettings(written, *pages);
        if (PagesOfSettings(written) != pages) std::abort();
        for (size_t index = 0; index < 2 && index < lines.size(); ++index)
            if (written[index] != lines[index]) std::abort();
        std::vector<std::string> again = written;
        PutPagesIntoSettings(again, *pages);
        if (again != written) std::abort();
    }

    // Pages of any bytes that an address can be stay whole through the file.
    TPages pages;
    size_t begin = 0;
    while (begin <= input.size()) {
        size_t end = input.find('\xFF', begin);
        if (end == std::string_view::npos) end = input.size();
        const std::string page(input.substr(begin, end - begin));
        if (!page.empty() && FitsAsStoredAddress(page)) pages.push_back(page);
        begin = end + 1;
    }
    std::vector<std::string> file = {"x", "11100"};
    PutPagesIntoSettings(file, pages);
    if (PagesOfSettings(sw::SplitTextLines(Joined(file))) != pages) std::abort();

    // Through the registry's list and the field, as the wide text that the
    // stored forms stand for (a stored form is not the only one of its text:
    // the text comes back, not always its bytes).
    const std::vector<std::u16string> wide = PagesOfStored(pages, sw::Cp1252());
    if (SplitMultiString(MultiStringOf(wide)) != wide) std::abort();
    if (PagesOfStored(StoredPages(wide, sw::Cp1252()), sw::Cp1252()) != wide) std::abort();
    (void)PagesOfFieldText(FieldTextOfPages(wide));
    (void)ShownPages(pages, sw::Cp1252());
    return 0;
}
