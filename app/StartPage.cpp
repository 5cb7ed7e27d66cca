/*
 * Reads and writes the current user's "Start Page" and "Secondary Start Pages" values in UTF-16,
 * turning registry text into the stored address form with the system ANSI code page and back.
 * Reads open the key with query rights only and give empty results on any failure. Writes open it
 * with set rights, never create it, and raise ERegistryException when the open or the write fails.
 * The overloads taking a RegKey let a caller read both values through one open of the key.
 */
#include "StartPage.h"

#include <windows.h>

#include <algorithm>

#include "core/Formats.h"
#include "core/StoredAddress.h"
#include "framework/Exceptions.h"
#include "framework/Handles.h"
#include "framework/Registry.h"
#include "framework/StrUtils.h"
#include "framework/SystemCodePage.h"
#include "framework/Texts.h"

namespace sw::guard {

namespace {

// The value is read and written in UTF-16: the ANSI calls would fold a
// character that the code page lacks into a look-alike or a "?".
constexpr const wchar_t* kStartPageValueW = L"Start Page";
constexpr const wchar_t* kSecondaryPagesValueW = L"Secondary Start Pages";

// Reading asks for read rights only: a program that took the write rights
// away from the key (a DACL of its own) must not leave the guard blind.
bool OpenGuardedKey(RegKey& key, REGSAM access = KEY_QUERY_VALUE) {
    // Only opens, never creates; on failure the key stays unopened, which the readers below take
    // as empty.
    return ::RegOpenKeyExA(HKEY_CURRENT_USER, StartPageKey, 0, access, key.Receive()) == ERROR_SUCCESS;
}

std::string StartPageOf(const RegKey& key) {
    const auto value = QueryWideStringValue(key.Get(), kStartPageValueW);
    return value ? StoredAddress(*value, SystemAnsiCodePage()) : std::string();
}

TPagesValue PagesOf(const RegKey& key) {
    TPagesValue pages;
    const auto value = QueryRawValueW(key.Get(), kSecondaryPagesValueW);
    if (!value) return pages;
    pages.present = true;
    // Kept apart from multiString so that HoldsPages can take an empty REG_SZ or REG_EXPAND_SZ as
    // no pages.
    pages.stringType = value->type == REG_MULTI_SZ || value->type == REG_SZ || value->type == REG_EXPAND_SZ;
    // Whole UTF-16 units only: 7 bytes of data give 3 units, from 6 copied bytes, and the odd byte
    // is dropped.
    std::u16string text(value->data.size() / 2, u'\0');
    std::copy_n(value->data.data(), text.size() * 2, reinterpret_cast<char*>(text.data()));
    if (value->type == REG_MULTI_SZ) {
        pages.multiString = true;
        pages.pages = StoredPages(SplitMultiString(text), SystemAnsiCodePage());
    } else if (value->type == REG_SZ || value->type == REG_EXPAND_SZ) {
        // Cut at the first NUL; with none, find gives npos and min keeps the whole text, so
        // "a\0\0" gives "a".
        text.resize(std::min(text.find(u'\0'), text.size()));
        if (!text.empty()) pages.pages.push_back(StoredAddress(text, SystemAnsiCodePage()));
    }
    return pages;
}

}  // namespace

std::string ReadStartPage() {
    RegKey key;
    return OpenGuardedKey(key) ? StartPageOf(key) : std::string();
}

bool HoldsPages(const TPagesValue& value, const TPages& protectedPages) {
    // No pages: no value, or an empty one of any string type.
    if (protectedPages.empty() && (!value.present || (value.stringType && value.pages.empty()))) return true;
    if (!value.present) return false;
    // A REG_SZ holding the one protected page does not count as held: only a REG_MULTI_SZ whose
    // pages match in the same order does.
    return value.multiString && value.pages == protectedPages;
}

RegKey OpenGuardedKeyForReading() {
    RegKey key;
    // The result of the open is ignored here; callers test the key itself, as the readers below
    // do.
    OpenGuardedKey(key);
    return key;
}

std::string ReadStartPage(const RegKey& key) { return key ? StartPageOf(key) : std::string(); }

TPagesValue ReadSecondaryPages(const RegKey& key) { return key ? PagesOf(key) : TPagesValue(); }

TPagesValue ReadSecondaryPages() {
    RegKey key;
    return OpenGuardedKey(key) ? PagesOf(key) : TPagesValue();
}

void WriteSecondaryPagesData(const std::u16string& data) {
    RegKey key;
    bool written = OpenGuardedKey(key, KEY_SET_VALUE);
    if (written && data.empty()) {
        // A value that is already missing counts as deleted.
        const LONG rc = ::RegDeleteValueW(key.Get(), kSecondaryPagesValueW);
        written = rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
    } else if (written) {
        // The size covers data.size() units and nothing more, so the multi-string's closing NULs
        // must already be in the caller's data.
        written = ::RegSetValueExW(key.Get(), kSecondaryPagesValueW, 0, REG_MULTI_SZ,
                                   reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() * sizeof(char16_t))) == ERROR_SUCCESS;
    }
    if (!written) {
        key.Close();
        throw ERegistryException(FormatText(texts::RegSetDataFailed, SecondaryPagesValue));
    }
}

// Turns the stored form back into UTF-16 using the ANSI code page before writing.
void WriteStartPage(const std::string& url) { WriteStartPageText(AddressOfStored(url, SystemAnsiCodePage())); }

void WriteStartPageText(const std::u16string& value) {
    RegKey key;
    if (!OpenGuardedKey(key, KEY_SET_VALUE) ||
        ::RegSetValueExW(key.Get(), kStartPageValueW, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))) != ERROR_SUCCESS) {
        key.Close();
        throw ERegistryException(FormatText(texts::RegSetDataFailed, StartPageValue));
    }
}

}  // namespace sw::guard
