/*
 * Reads and writes registry values. The free functions first try a stack buffer; when the system
 * answers ERROR_MORE_DATA with the needed size, they query once more into a heap buffer of that
 * size. TRegistry keeps one open key under a root hive. Its value methods fail, or give empty or
 * false, while no key is open.
 */
#include "Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Exceptions.h"
#include "StrUtils.h"
#include "Texts.h"

namespace sw {

namespace {

// Stops at the first NUL, or after `size` bytes when the data holds none.
std::string UpToNul(const char* data, size_t size) {
    size_t length = 0;
    while (length < size && data[length] != '\0') ++length;
    return std::string(data, length);
}

std::u16string UpToWideNul(const BYTE* data, size_t size) {
    // An odd last byte is no whole character.
    std::u16string text(size / 2, u'\0');
    memcpy(text.data(), data, text.size() * 2);
    // With no NUL, find gives npos and substr keeps the whole text: 7 bytes give 3 characters, and
    // the odd byte is dropped.
    return text.substr(0, text.find(u'\0'));
}

}  // namespace

std::optional<std::string> QueryStringValue(HKEY key, const char* name, DWORD* typeOut) {
    // Most values fit the stack buffer, so an ordinary read is one query.
    char small[512];
    DWORD type = 0;
    DWORD size = sizeof small;
    LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(small), &size);
    if (typeOut) *typeOut = type;
    if (rc == ERROR_SUCCESS) {
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
        return UpToNul(small, size);
    }
    // On ERROR_MORE_DATA the system reports the type and needed byte count, so the type is checked
    // before anything is allocated.
    if (rc != ERROR_MORE_DATA || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    std::vector<char> large(size);
    rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(large.data()), &size);
    if (typeOut) *typeOut = type;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    return UpToNul(large.data(), std::min<size_t>(size, large.size()));
}

std::optional<std::u16string> QueryWideStringValue(HKEY key, const wchar_t* name, DWORD* typeOut) {
    BYTE small[1024];
    DWORD type = 0;
    DWORD size = sizeof small;
    LONG rc = ::RegQueryValueExW(key, name, nullptr, &type, small, &size);
    if (typeOut) *typeOut = type;
    // A missing value leaves `type` at 0 (REG_NONE), so this returns nothing before `rc` is looked
    // at.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    if (rc == ERROR_SUCCESS) return UpToWideNul(small, size);
    if (rc != ERROR_MORE_DATA) return std::nullopt;
    std::vector<BYTE> large(size);
    rc = ::RegQueryValueExW(key, name, nullptr, &type, large.data(), &size);
    if (typeOut) *typeOut = type;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    return UpToWideNul(large.data(), std::min<size_t>(size, large.size()));
}

std::optional<TRegValue> QueryRawValueW(HKEY key, const wchar_t* name) {
    TRegValue value;
    value.data.resize(1024);
    DWORD size = static_cast<DWORD>(value.data.size());
    LONG rc = ::RegQueryValueExW(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()), &size);
    // The retry uses `size` both as the new buffer length and as its capacity; if the value grew
    // meanwhile, `rc` stays ERROR_MORE_DATA and nothing is returned.
    if (rc == ERROR_MORE_DATA) {
        value.data.resize(size);
        rc = ::RegQueryValueExW(key, name, nullptr, &value.type, reinterpret_cast<BYTE*>(value.data.data()), &size);
    }
    if (rc != ERROR_SUCCESS) return std::nullopt;
    // Trims the buffer to the bytes delivered: a 10-byte value read into the 1024-byte buffer
    // leaves 10 bytes.
    value.data.resize(std::min<size_t>(size, value.data.size()));
    return value;
}

void TRegistry::SetRootKey(HKEY root) {
    // The same hive keeps the open key.
    if (root == root_) return;
    CloseKey();
    root_ = root;
}

bool TRegistry::OpenKey(const std::string& path) {
    CloseKey();
    const char* relative = path.c_str();
    // "\\Software\\X" opens "Software\\X" under `root_`.
    if (*relative == '\\') ++relative;
    return ::RegOpenKeyExA(root_, relative, 0, access_, key_.Receive()) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) const {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // A size-only query: a missing value or no open key gives the empty string.
    if (!key_ || ::RegQueryValueExA(key_.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    // A value with no data is empty before its type is checked, so an empty value of another type
    // raises nothing.
    if (size == 0) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(FormatText(texts::RegInvalidDataType, name));
    return QueryStringValue(key_.Get(), name.c_str()).value_or(std::string());
}

void TRegistry::WriteString(const std::string& name, const std::string& value) const {
    // The size counts the terminating NUL that c_str supplies.
    if (!key_ || ::RegSetValueExA(key_.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS)
        throw ERegistryException(FormatText(texts::RegSetDataFailed, name));
}

bool TRegistry::DeleteValue(const std::string& name) const {
    return key_ && ::RegDeleteValueA(key_.Get(), name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::ValueExists(const std::string& name) const {
    // A query with every output left null only tests that the value exists.
    return key_ && ::RegQueryValueExA(key_.Get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace sw
