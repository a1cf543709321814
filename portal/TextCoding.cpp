// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/TextCoding.h"

#include <iconv.h>

#include <vector>

// Escapes the five characters that are special in HTML text and attribute values in one pass. An
// input "&lt;" becomes "&amp;lt;", and entities this loop writes are never escaped again.
std::string HtmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PercentEncode(const std::string &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Works on unsigned bytes, so the UTF-8 byte 0xE4 yields hex[14] and hex[4], giving "%E4", and
    // a space gives "%20".
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool Utf8ToGbk(const std::string &utf8, std::string &gbk)
{
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // iconv needs a non-const input pointer, hence the copy. The output buffer allows four bytes
    // per input byte plus slack, and gbk is left unchanged when opening or converting fails.
    std::string input = utf8;
    std::vector<char> output(input.size() * 4 + 4);
    char *in = input.data();
    size_t inLeft = input.size();
    char *out = output.data();
    size_t outLeft = output.size();
    const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        return false;
    gbk.assign(output.data(), output.size() - outLeft);
    return true;
}

std::string TrimAscii(const std::string &text)
{
    // " ab\n" gives "ab"; an empty string, or one made only of spaces, tabs, CR and LF, gives an
    // empty string.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}
