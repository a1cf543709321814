// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/DocumentBody.h"

#include "portal/SeededRandom.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One row of kKinds: the kind, its name as a kind parameter takes it, and the Content-Type
// DefaultContentType() gives it.
struct KindInfo {
    DocumentKind kind;
    const char *name;
    const char *contentType;
};

const KindInfo kKinds[] = {
    {DocumentKind::Pdf, "pdf", "application/pdf"},
    {DocumentKind::Caj, "caj", "application/caj"},
    {DocumentKind::Kdh, "kdh", "application/kdh"},
    {DocumentKind::Nh, "nh", "application/nh"},
    {DocumentKind::Zip, "zip", "application/zip"},
    {DocumentKind::Doc, "doc", "application/msword"},
    {DocumentKind::Png, "png", "image/png"},
    {DocumentKind::Html, "html", "text/html; charset=utf-8"},
    {DocumentKind::Txt, "txt", "text/plain; charset=utf-8"},
    {DocumentKind::Bin, "bin", "application/octet-stream"},
};

const KindInfo &Info(DocumentKind kind)
{
    for (const KindInfo &info : kKinds) {
        if (info.kind == kind)
            return info;
    }
    // Reached only for a value outside the enum, since every enumerator has a row; it falls back
    // to the pdf row.
    return kKinds[0];
}

// A brace list keeps embedded zero bytes, which would end a string literal.
std::string Bytes(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

// Binary filler that never forms the "TAG" trailer or an HTML tag by accident, so a
// document is recognised by its signature and nothing else.
std::string BinaryPattern(std::uint64_t seed)
{
    std::string pattern(4096, '\0');
    std::uint64_t state = seed;
    for (char &c : pattern) {
        state = Mix64(state);
        auto b = static_cast<unsigned char>(state >> 56);
        // Swapping both bytes for 0xA5 keeps every 'T' and '<' out of the 4096-byte period.
        if (b == 'T' || b == '<')
            b = 0xA5;
        c = static_cast<char>(b);
    }
    return pattern;
}

std::string Le16(std::uint32_t v)
{
    // Little-endian, low byte first; the casts drop every bit above the low 16. Example through
    // Le32: 0x12345678 becomes 78 56 34 12.
    return Bytes({static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
}

std::string Le32(std::uint32_t v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// A PDF text string: FE FF and the text in UTF-16BE, written in hexadecimal.
std::string PdfTextString(const std::string &utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    auto unit = [&out](std::uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(u >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The sequence length comes from the lead byte alone: F0 and up gives 4, E0 gives 3, C0
        // gives 2, anything else 1.
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
        std::uint32_t cp = length == 1 ? c : c & (0xFF >> (length + 1));
        // A sequence cut short by the string's end is decoded from the bytes that are there.
        for (int k = 1; k < length && i + std::size_t(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(length);
        // A code point above U+FFFF becomes a surrogate pair: U+1F600 gives D83D and DE00. "中" (E4
        // B8 AD) instead decodes to 0x4E2D, four digits; empty text yields <FEFF>.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out + ">";
}

std::string RepeatedText(const std::string &line)
{
    std::string pattern;
    // The loop stops at the first length of at least 4096, so the period holds whole lines and the
    // wrap never splits one.
    while (pattern.size() < 4096)
        pattern += line;
    return pattern;
}

} // namespace

void DocumentBody::placePdfStructure(std::uint64_t size, const PdfStructure &pdf)
{
    const std::string header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Object 4, the Info dictionary, exists only with a title or an author; the one not given
    // becomes an empty text string.
    const bool info = !pdf.title.empty() || !pdf.author.empty();
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>",
    };
    if (info)
        objects.push_back("<< /Title " + PdfTextString(pdf.title) + " /Author " + PdfTextString(pdf.author)
                          + " /Producer (litharvest-portal) >>");
    std::string body;
    std::vector<std::uint64_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The body is placed right after the 15-byte header the constructor put at 0, so an
        // object's file offset is the header's length plus what precedes it in the body.
        offsets.push_back(header.size() + body.size());
        body += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The filler after the objects is a comment to a reader that scans the file.
    body += "%";
    // Entry 0 heads the free list; every entry is exactly 20 bytes, which the fixed-width formats
    // keep.
    std::string table = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::uint64_t offset : offsets) {
        char entry[24];
        std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        table += entry;
    }
    table += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + (info ? " /Info 4 0 R" : "")
        + " >>\nstartxref\n";
    // startxref's number has a fixed width (leading zeros), so the tail's length is known
    // before where it starts is.
    const std::uint64_t tailLength = 1 + table.size() + 20 + 7;
    // A document without room for body, tail and a 16-byte gap keeps only the signature and
    // trailer the constructor placed.
    if (header.size() + body.size() + tailLength + 16 > size)
        return;
    const std::uint64_t xrefAt = size - tailLength;
    char number[32];
    // The newline sits at xrefAt, so the table, which startxref names, starts one byte later.
    std::snprintf(number, sizeof number, "%020llu", static_cast<unsigned long long>(xrefAt + 1));
    place(header.size(), body);
    // The tail ends at size with the same seven bytes the constructor already placed there, so the
    // two pieces agree where they overlap.
    place(xrefAt, "\n" + table + number + "\n%%EOF\n");
}

bool DocumentKindFromName(const std::string &name, DocumentKind &kind)
{
    // Matching is exact and case-sensitive; on failure `kind` is left as it was.
    for (const KindInfo &info : kKinds) {
        if (name == info.name) {
            kind = info.kind;
            return true;
        }
    }
    return false;
}

const char *DocumentKindName(DocumentKind kind)
{
    return Info(kind).name;
}

const char *DefaultContentType(DocumentKind kind)
{
    return Info(kind).contentType;
}

DocumentBody::DocumentBody(DocumentKind kind, std::uint64_t size, std::uint64_t seed, const PdfStructure &pdf)
    : m_size(size)
{
    // The kind is mixed into the seed, so the filler depends on the kind as well as the seed.
    const std::uint64_t fillerSeed = Mix64(seed, static_cast<std::uint64_t>(kind) + 1);
    switch (kind) {
    case DocumentKind::Pdf:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
        // Only a document over 64 bytes gets the trailer, seven bytes ending exactly at size.
        if (size > 64)
            place(size - 7, "\n%%EOF\n");
        if (pdf.present)
            placePdfStructure(size, pdf);
        break;
    case DocumentKind::Caj:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({0xC8, 0x00, 0x00, 0x00}));
        break;
    case DocumentKind::Kdh:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, "KDH ");
        break;
    case DocumentKind::Nh:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({'H', 'N', 0x00, 0x00}));
        break;
    case DocumentKind::Zip:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({'P', 'K', 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00}));
        // An empty central directory and the end-of-central-directory record
        // that points at it: how a reader knows the archive is whole.
        if (size >= 64)
            place(size - 22,
                  std::string("PK\x05\x06", 4) + Le16(0) + Le16(0) + Le16(0) + Le16(0) + Le32(0)
                      + Le32(static_cast<std::uint32_t>(size - 22)) + Le16(0));
        break;
    case DocumentKind::Doc:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
        place(512, Bytes({0xEC, 0xA5, 0xC1, 0x00}));
        placeCompoundTable(size);
        break;
    case DocumentKind::Png:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
        // The closing 12-byte IEND chunk ends exactly at size, for documents of 64 bytes or more.
        if (size >= 64)
            place(size - 12, Bytes({0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
        break;
    case DocumentKind::Html: {
        m_pattern = RepeatedText("<!-- litharvest sample portal page padding -->\n");
        const std::string head = "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta charset=\"utf-8\">"
                                 "<title>\xE6\x96\x87\xE7\x8C\xAE\xE4\xB8\x8B\xE8\xBD\xBD\xE5\xA4\xB1\xE8\xB4\xA5"
                                 "</title></head>\n<body>\n<p>\xE8\xAF\xA5\xE6\x96\x87\xE7\x8C\xAE\xE6\x9A\x82"
                                 "\xE6\x97\xB6\xE6\x97\xA0\xE6\xB3\x95\xE4\xB8\x8B\xE8\xBD\xBD</p>\n";
        const std::string tail = "</body>\n</html>\n";
        // A document shorter than head and tail together gets them back to back from 0, and read()
        // cuts whatever passes size.
        if (size >= head.size() + tail.size()) {
            place(0, head);
            place(size - tail.size(), tail);
        } else {
            place(0, head + tail);
        }
        break;
    }
    case DocumentKind::Txt:
        m_pattern = RepeatedText("litharvest sample text document, plain filler line.\n");
        // This 23-byte line covers the start of the filler, so the filler resumes mid-line after
        // it.
        place(0, "litharvest sample text\n");
        break;
    case DocumentKind::Bin:
        m_pattern = BinaryPattern(fillerSeed);
        place(0, Bytes({0x00, 'L', 'H', 'B', 'I', 'N', 0x00}));
        break;
    }
}

// The compound document's allocation table, in the last whole sectors of
// 512 bytes: every sector before it is in use, the table's own sectors are
// marked as such, and the header names them (and the directory in sector 1),
// so that a reader can tell the file holds every sector it uses.
void DocumentBody::placeCompoundTable(std::uint64_t size)
{
    constexpr std::uint64_t kSector = 512;
    constexpr std::uint64_t kEntries = kSector / 4;
    // Below 2048 bytes the document keeps only its signatures.
    if (size < 4 * kSector)
        return;
    const std::uint64_t sectors = (size - kSector) / kSector; // whole sectors after the header
    // Each table sector lists 128 sectors. Example, size 10240: 19 sectors, 1 table sector, which
    // is sector 18 at bytes 9728 to 10240.
    const std::uint64_t tableSectors = (sectors + kEntries - 1) / kEntries;
    // The header lists at most 109 table sectors, so documents of 7,144,448 bytes or more get no
    // table; at least one sector must also precede the table.
    if (tableSectors > 109 || tableSectors >= sectors)
        return;
    const std::uint64_t firstTable = sectors - tableSectors;
    // 2^9 = 512-byte sectors and 2^6 = 64-byte mini sectors.
    std::string header = Le16(9) + Le16(6); // 0x1E: sector shift; mini sector shift
    place(0x1E, header);
    place(0x2C, Le32(static_cast<std::uint32_t>(tableSectors)) + Le32(1));
    std::string list;
    for (std::uint64_t i = 0; i < 109; ++i)
        list += Le32(i < tableSectors ? static_cast<std::uint32_t>(firstTable + i) : 0xFFFFFFFFu);
    // 109 four-byte entries from 0x4C fill the header exactly up to byte 512.
    place(0x4C, list);
    std::string table;
    for (std::uint64_t i = 0; i < tableSectors * kEntries; ++i)
        table += Le32(i < firstTable ? 0xFFFFFFFEu : i < sectors ? 0xFFFFFFFDu : 0xFFFFFFFFu);
    // Sector n starts at byte (n + 1) * 512, as the header takes the first 512; the table ends at
    // (sectors + 1) * 512, never past size.
    place((firstTable + 1) * kSector, table);
}

// Pieces keep their call order and may run past the end; read() clips them, and a later piece
// overwrites an earlier one where they overlap.
void DocumentBody::place(std::uint64_t offset, const std::string &bytes)
{
    m_pieces.emplace_back(offset, bytes);
}

void DocumentBody::read(std::uint64_t offset, char *out, std::size_t length) const
{
    const std::uint64_t end = offset + length;
    const std::size_t period = m_pattern.size();
    std::size_t done = 0;
    while (done < length) {
        // Example: period 4096, offset 4000, length 200: 96 bytes from pattern position 4000, then
        // 104 from position 0.
        const std::size_t at = static_cast<std::size_t>((offset + done) % period);
        const std::size_t n = std::min(length - done, period - at);
        std::memcpy(out + done, m_pattern.data() + at, n);
        done += n;
    }
    // Fixed pieces win over the filler; anything beyond the document's end is cut off.
    for (const auto &[pieceOffset, bytes] : m_pieces) {
        // Clipping to m_size drops the bytes of a piece that would pass the end, as with head and
        // tail of a short HTML document.
        const std::uint64_t pieceEnd = std::min<std::uint64_t>(pieceOffset + bytes.size(), m_size);
        const std::uint64_t from = std::max(offset, pieceOffset);
        const std::uint64_t to = std::min(end, pieceEnd);
        if (from < to)
            std::memcpy(out + (from - offset), bytes.data() + (from - pieceOffset),
                        static_cast<std::size_t>(to - from));
    }
}
