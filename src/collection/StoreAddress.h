#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A database server's connection URI as the store's messages show it. Apart from the server's
// own store, so that a build without the server's client library shows the same addresses.

namespace kv {

// Where the passwords of a connection URI stand: in the user part (user:password@) and as a
// password= parameter. Each as {offset, length}.
std::vector<std::pair<std::size_t, std::size_t>> passwordsInUri(const std::string& uri);

// The URI with each of its passwords replaced by "***".
std::string uriWithoutPasswords(const std::string& uri);

} // namespace kv
