// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the sample portal knows of each result as a reference: authors (one, three, four
// or five of them, Chinese or foreign), journal or publisher, year, volume, issue, pages,
// a DOI for some, keywords, abstract and language; theses an institution and a degree.
// All of it follows from the seed and the result's position. The portal shows it four
// ways: in the result list's info line, on the result's detail page (`detail?id=N`, whose
// kind of metadata varies with N), in the Info dictionary of its PDF, and in
// `catalogue.json`, the truth tests compare with.
#include "portal/ResultCatalogue.h"

#include <string>
#include <vector>

struct PortalName final {
    std::string family; // "张" or "Smith"
    std::string given;  // "伟" or "John A."
    bool chinese = false;
    // "张伟" or "Smith, John A.": how the pages write the name.
    std::string text() const;
};

struct PortalReference final {
    int id = 0;
    std::string cslType; // article-journal, book, thesis, paper-conference
    std::string title;   // one line (a line break in the result's title is a space here)
    std::vector<PortalName> authors;
    std::string container; // journal or proceedings; empty for books and theses
    int year = 0;
    int month = 0;
    std::string volume, issue, firstPage, lastPage;
    std::string issn, isbn, doi;
    std::string publisher, place; // a thesis's institution is its publisher
    std::string genre;            // a thesis's degree
    std::vector<std::string> keywords;
    std::string abstract;
    std::string language; // zh-CN or en-US
    bool chinese() const { return language == "zh-CN"; }
};

// How a result's detail page gives its metadata, by id % 10.
enum class DetailKind {
    Highwire,          // the full set of citation_* tags
    JsonLd,            // only a JSON-LD ScholarlyArticle
    Coins,             // only a COinS span
    DublinCore,        // only DC.* tags
    None,              // no metadata at all
    Messy,             // Highwire with duplicated, empty and entity-escaped values
    Gbk,               // Highwire on a page served in GBK
    Scripted,          // Highwire tags inserted by the page's script
    HighwireAndJsonLd, // both; the JSON-LD disagrees and must lose
    JsonLdAndDc,       // both; the DC tags disagree and must lose
};
DetailKind DetailKindOf(int id);
const char *DetailKindName(DetailKind kind);

PortalReference ReferenceOf(const ResultCatalogue &catalogue, int id, const std::string &keyword);

// The result list's info line: "作者：张伟;李娜　来源：情报学报　年份：2021" (theses and
// books name their institution or publisher as the source).
std::string ResultInfoLine(const PortalReference &reference);

// The detail page of result id and whether it is GBK bytes (its Content-Type says so).
std::string DetailPage(const PortalReference &reference, bool verification, bool &gbk);

// Every result of the keyword's search as CSL-JSON, an array in result order; custom.id
// is the result's number and custom.detail its detail page's kind.
std::string CatalogueJson(const ResultCatalogue &catalogue, const std::string &keyword);

// The Info dictionary a result's PDF carries: none for every third result.
bool PdfInfoOf(const PortalReference &reference, std::string &title, std::string &author);
