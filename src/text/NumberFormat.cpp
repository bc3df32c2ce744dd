/*
 * Formats doubles and pads texts into the fixed columns the user sees, and reads typed numbers,
 * report cells and configuration integers back, without relying on the C library's locale for the
 * separator. formatReal checks its format by hand before handing it to snprintf, then swaps
 * whatever separator the library wrote for the chosen one. padLeft and padRight count UTF-8
 * characters through charCount. Each of the three parsers trims blanks and handles the sign itself
 * before converting the digits.
 */
#include "text/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "text/Cp1251.h"

namespace kv::text {

DecimalSeparators DecimalSeparators::forSystem(char systemSeparator)
{
    if (systemSeparator == '.')
        return {'.', ','};
    return {',', '.'};
}

namespace {

// Copies literal text of a format, turning "%%" into "%". False on a lone '%'.
bool appendLiteral(std::string& out, std::string_view lit)
{
    // Example: "a%%b" gives "a%b". A '%' that starts a further conversion also gives false, which
    // is how formatReal rejects a format with a second conversion in its text.
    for (std::size_t i = 0; i < lit.size(); ++i) {
        if (lit[i] == '%') {
            if (i + 1 >= lit.size() || lit[i + 1] != '%')
                return false;
            ++i;
        }
        out += lit[i];
    }
    return true;
}

} // namespace

std::string formatReal(const char* printfFormat, double v, char decimal)
{
    if (!printfFormat)
        return {};
    const std::string_view fmt(printfFormat);
    // Locate the one conversion.
    std::size_t start = std::string_view::npos;
    // Pairs of "%%" are stepped over, so the first '%' not followed by another starts the
    // conversion; in "100%% %5.1f" that is the '%' before 5.
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    if (start == std::string_view::npos)
        return {};
    std::size_t j = start + 1;
    while (j < fmt.size() && std::strchr("-+ #0", fmt[j]))
        ++j;
    std::size_t digits = 0;
    while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 3)
        ++j, ++digits;
    if (j < fmt.size() && fmt[j] == '.') {
        ++j;
        digits = 0;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9' && digits < 2)
            ++j, ++digits;
    }
    // Width is capped at three digits and precision at two, so a longer run leaves a digit here
    // and fails, as "%1234f" does. '*', length modifiers such as the 'l' of "%lf" and any letter
    // outside fFeEgG fail the same way, so snprintf only sees a spec that takes one double.
    if (j >= fmt.size() || !std::strchr("fFeEgG", fmt[j]))
        return {};
    const std::string spec(fmt.substr(start, j - start + 1));

    std::string out;
    if (!appendLiteral(out, fmt.substr(0, start)))
        return {};
    // The first call only measures. The buffer gets one byte more for the terminating null that
    // snprintf writes, and the resize drops it again.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), v);
    if (n < 0)
        return {};
    std::string number(std::size_t(n) + 1, '\0');
    std::snprintf(number.data(), number.size(), spec.c_str(), v);
    number.resize(std::size_t(n));
    // The C library writes the separator of its numeric locale, which need not be the point.
    for (char& ch : number)
        if (ch == '.' || ch == ',')
            ch = decimal;
    out += number;
    if (!appendLiteral(out, fmt.substr(j + 1)))
        return {};
    return out;
}

// Example: "Знач" is 8 bytes but 4 characters, so width 6 puts 2 blanks before it.
std::string padLeft(std::string_view utf8, std::size_t width)
{
    const std::size_t n = charCount(utf8);
    std::string out;
    if (n < width)
        out.assign(width - n, ' ');
    out += utf8;
    return out;
}

std::string padRight(std::string_view utf8, std::size_t width)
{
    const std::size_t n = charCount(utf8);
    std::string out(utf8);
    if (n < width)
        out.append(width - n, ' ');
    return out;
}

// Both separators of `seps` become '.', so "1,5" and "1.5" both read as 1.5. "1.234,5" then holds
// two points; from_chars stops at the second, and the unread rest gives false.
bool parseReal(std::string_view typed, const DecimalSeparators& seps, double& out)
{
    std::string s(trimBlanks(typed));
    for (char& ch : s) {
        if (ch == seps.toReplace || ch == seps.inUse)
            ch = '.';
    }
    std::string_view body(s);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // Only digits, one point and an exponent: no "inf", "nan" or hexadecimal floats.
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.'))
        return false;
    for (char ch : body)
        if (!((ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-'))
            return false;
    double v = 0;
    const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != body.data() + body.size() || !std::isfinite(v))
        return false;
    out = negative ? -v : v;
    return true;
}

// Example: " -12,50 " becomes "-12.50" with separatorAt 3, giving value -12.5 and decimals 6 - 3 -
// 1 = 2. "1.2.3" fails on the separator count, and "-" alone fails for having no digits.
bool parseCellNumber(std::string_view cell, double& value, int& decimals)
{
    std::string t(trimBlanks(cell));
    std::size_t digits = 0, separators = 0, separatorAt = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char ch = t[i];
        if (ch >= '0' && ch <= '9') {
            ++digits;
        } else if (ch == '.' || ch == ',') {
            ++separators;
            separatorAt = i;
            t[i] = '.';
        } else if (!(i == 0 && (ch == '-' || ch == '+'))) {
            return false;
        }
    }
    if (digits == 0 || separators > 1)
        return false;
    const std::size_t signs = t[0] == '-' || t[0] == '+' ? 1 : 0;
    double v = 0;
    const char* first = t.data() + signs;
    const char* last = t.data() + t.size();
    const auto r = std::from_chars(first, last, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return false;
    value = t[0] == '-' ? -v : v;
    decimals = separators ? int(t.size() - separatorAt - 1) : 0;
    return true;
}

bool parseInteger(std::string_view text, long& out)
{
    std::string_view s = trimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    // Accumulation stops as soon as the value passes FFFFFFFF, so the 64-bit sum cannot overflow
    // however many digits follow.
    uint64_t v = 0;
    for (char ch : s) {
        int d = -1;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        if (d < 0)
            return false;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > 0xFFFFFFFFull)
            return false;
    }
    int64_t r = 0;
    if (base == 16) {
        // Hexadecimal keeps the 32-bit pattern: "$FFFFFFFF" gives -1.
        r = int64_t(int32_t(uint32_t(v)));
    } else {
        // A decimal magnitude is limited by its sign: 2147483648 passes only when negative, so
        // "-2147483648" is accepted and "2147483648" is not.
        if (v > (negative ? 0x80000000ull : 0x7FFFFFFFull))
            return false;
        r = int64_t(v);
    }
    // A negated hexadecimal word wraps within 32 bits as well.
    out = long(int32_t(uint32_t(uint64_t(negative ? -r : r))));
    return true;
}

} // namespace kv::text
