/*
 * Finds where a connection URI holds passwords and masks them. passwordsInUri records offsets into
 * the original text: the password of the user part and each password= parameter.
 * uriWithoutPasswords replaces the spans from last to first, so earlier offsets stay valid as the
 * lengths change.
 */
#include "collection/StoreAddress.h"

namespace kv {

std::vector<std::pair<std::size_t, std::size_t>> passwordsInUri(const std::string& uri)
{
    std::vector<std::pair<std::size_t, std::size_t>> at;
    const std::size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return at;
    // libpq ends the user part at the first '@' before the path.
    const std::size_t authority = scheme + 3;
    const std::size_t end = uri.find_first_of("@/", authority);
    if (end != std::string::npos && uri[end] == '@') {
        const std::size_t colon = uri.find(':', authority);
        if (colon < end)
            at.push_back({colon + 1, end - colon - 1});
    }
    // Visits the '?' and then each '&'. Without a '?' no parameter is checked.
    for (std::size_t p = uri.find('?'); p != std::string::npos; p = uri.find('&', p + 1)) {
        if (uri.compare(p + 1, 9, "password=") != 0)
            continue;
        const std::size_t from = p + 10;
        const std::size_t stop = uri.find('&', from);
        at.push_back({from, (stop == std::string::npos ? uri.size() : stop) - from});
    }
    return at;
}

std::string uriWithoutPasswords(const std::string& uri)
{
    std::string s = uri;
    const auto at = passwordsInUri(uri);
    for (auto it = at.rbegin(); it != at.rend(); ++it)
        s.replace(it->first, it->second, "***");
    return s;
}

} // namespace kv
