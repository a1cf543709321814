// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The bytes of one sample document: its kind's signature (the bytes file-type
// recognition looks for), deterministic filler, and for some kinds a trailer. Bytes are
// computed for any offset on demand, so a document of several gigabytes is streamed
// without ever being held in memory.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class DocumentKind { Pdf, Caj, Kdh, Nh, Zip, Doc, Png, Html, Txt, Bin };

// "pdf" -> Pdf ...; false for an unknown name.
bool DocumentKindFromName(const std::string &name, DocumentKind &kind);
const char *DocumentKindName(DocumentKind kind);
// The Content-Type a well-behaved server would send for the kind.
const char *DefaultContentType(DocumentKind kind);

// What a PDF document holds beyond its signature: with `present`, a catalogue, one empty
// page and the cross-reference table that finds them (so that a PDF reader opens it),
// and, when a title or an author is given, an Info dictionary with both as UTF-16BE text
// strings. Placed over the filler; a document too small for it stays as it was.
struct PdfStructure final {
    bool present = false;
    std::string title;  // UTF-8
    std::string author; // UTF-8
};

class DocumentBody final {
public:
    DocumentBody(DocumentKind kind, std::uint64_t size, std::uint64_t seed, const PdfStructure &pdf = PdfStructure());

    std::uint64_t size() const { return m_size; }

    // Fills out with the bytes [offset, offset + length); the range must lie inside size().
    void read(std::uint64_t offset, char *out, std::size_t length) const;

private:
    void place(std::uint64_t offset, const std::string &bytes);
    void placeCompoundTable(std::uint64_t size);
    void placePdfStructure(std::uint64_t size, const PdfStructure &pdf);

    std::uint64_t m_size;
    std::string m_pattern;                                       // filler, repeated from offset 0
    std::vector<std::pair<std::uint64_t, std::string>> m_pieces; // fixed bytes over the filler
};
