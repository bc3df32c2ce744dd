#pragma once
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

// File access shared by every area: the user's data is never half-written, and files
// written on Windows are found whatever the case of their names.

namespace kv::text {

// Temporary file in the same folder, flush, rename over the old one. On failure the old
// file is untouched, the temporary file removed, and `error` (when given) says why.
bool writeFileAtomic(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Whole file as bytes; false when it cannot be read (missing, a folder, unreadable) or
// when it is larger than `maxBytes`.
bool readFileBytes(const std::string& path, std::string& out,
                   std::size_t maxBytes = std::size_t(256) * 1024 * 1024);
// Appends bytes to a file, creating it when missing; false on failure.
bool appendFile(const std::string& path, const std::string& bytes);
// Appends lines to a file, creating it when missing, and forces them to the disk before it
// returns. The file's last line is ended first when it lacks its line end, so the new lines
// never join it. False with the reason in `error` (when given) on failure.
bool appendLinesDurably(const std::string& path, const std::string& bytes, std::string* error = nullptr);
// Removes a file; false when it was not there or cannot be removed.
bool removeFile(const std::string& path);
// The path of `name` in `folder`, falling back to a case-insensitive match of the name
// (MATR.FIL for Matr.Fil; ASCII and Cyrillic letters). When several names match, the
// first in byte order wins. When nothing matches, the exact path (so it can be created).
std::string resolveInFolder(const std::string& folder, const std::string& name);
// folder + name with one separator between them.
std::string joinPath(const std::string& folder, const std::string& name);
bool fileExists(const std::string& path);   // an existing regular file (or a link to one)

// File names are UTF-8 everywhere in the program. Windows takes them as UTF-16 (its narrow
// calls would read them in the ANSI code page), so every file the program opens goes through
// these: the name as a path, a path's name, a C stream.
std::filesystem::path fsPath(const std::string& name);
std::string pathText(const std::filesystem::path& path);
std::FILE* openFile(const std::string& path, const char* mode);
#ifdef _WIN32
std::wstring toUtf16(const std::string& utf8);
std::string fromUtf16(const std::wstring& utf16);
// Puts a complete file in another's place in one step: its bytes on the disk first, then the
// move, written through. False with the reason in `error` (when given); `from` then stays.
bool replaceFileDurably(const std::string& from, const std::string& to, std::string* error = nullptr);
#endif

} // namespace kv::text
