// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/HostilePages.h"

#include "portal/ResultPages.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Each hostile page is answered with this type; the pages carry Chinese text, so the charset is
// given with it.
const char *const kHtml = "text/html; charset=utf-8";

// Builds one result item whose link calls DownLoadFile with a /download address for the given id
// and kind=pdf. The host is read from location.host when clicked, so the link works on whatever
// host served the page. The title is placed in the script argument as given.
std::string Result(int id, const std::string &title)
{
    const std::string n = std::to_string(id);
    return "<li><div class=\"julei-list\"><a href=\"javascript:void(0)\" onclick='DownLoadFile(\"中文期刊文章\","
           "\"http://\"+location.host+\"/download?id="
        + n + "&amp;kind=pdf\",\"" + n + "\",\"pdf\",\"" + title + "\",\"1\")'>全文下载</a></div></li>\n";
}

// Wraps the list in a result page that claims one result and has a one-page pager. head is added
// after ResultPageScript, so a page's own script sits beside the shared one.
std::string Page(const std::string &head, const std::string &list)
{
    return ResultPageDocument("检索结果", ResultPageScript() + head,
                              "<p class=\"summary\">共找到 1 条结果</p>\n<ul id=\"ul_articlelist\">\n" + list
                                  + "</ul>\n<div id=\"page\"><span class=\"current\">1</span></div>\n");
}

} // namespace

void RegisterHostilePages(httplib::Server &server)
{
    // The item with id "deep" is filled with 600 nested divs once DOMContentLoaded fires.
    server.Get("/hostile/deep.html", [](const httplib::Request &, httplib::Response &res) {
        // Built by script: a browser's parser stops nesting at 512 levels, the document
        // model does not.
        const std::string script =
            "<script>\nwindow.addEventListener(\"DOMContentLoaded\", function () {\n"
            "  var at = document.getElementById(\"deep\");\n"
            "  for (var i = 0; i < 600; ++i) at = at.appendChild(document.createElement(\"div\"));\n"
            "});\n</script>\n";
        res.set_content(Page(script, Result(1, "深层条目") + "<li id=\"deep\"></li>\n"), kHtml);
    });
    server.Get("/hostile/hungry.html", [](const httplib::Request &, httplib::Response &res) {
        // Two seconds after the load (the page is on show and taken by then), arrays of
        // numbers, 2 MB every 10 ms, all kept.
        const std::string script = "<script>\nwindow.addEventListener(\"load\", function () {\n"
                                   "  var kept = [];\n"
                                   "  setTimeout(function () {\n"
                                   "    setInterval(function () {\n"
                                   "      var block = new Array(1 << 18);\n"
                                   "      for (var i = 0; i < block.length; ++i) block[i] = i + 0.5;\n"
                                   "      kept.push(block);\n"
                                   "    }, 10);\n"
                                   "  }, 2000);\n"
                                   "});\n</script>\n";
        res.set_content(Page(script, Result(1, "贪婪条目")), kHtml);
    });
    server.Get("/hostile/huge.html", [](const httplib::Request &req, httplib::Response &res) {
        // A missing mb gives 80. A non-numeric value parses to 0 and is clamped to 1. The range is
        // 1 to 4096 megabytes, so mb=2 asks for 2,097,152 bytes.
        const long mb = req.has_param("mb") ? std::strtol(req.get_param_value("mb").c_str(), nullptr, 10) : 80;
        const std::size_t size = std::size_t(std::clamp(mb, 1L, 4096L)) * 1024 * 1024;
        const std::string head = Page(std::string(), Result(1, "巨型条目 1"));
        // The page is split at "</ul>". start is everything before it and is sent first; tail is
        // the list's end, the pager and the rest of the document. The provider holds start by
        // shared pointer rather than by a copy of the string.
        const std::string tail = head.substr(head.find("</ul>"));
        const auto start = std::make_shared<std::string>(head.substr(0, head.find("</ul>")));
        // Filler results after the first until the page has its size, then the list's end.
        res.set_chunked_content_provider(
            kHtml, [start, tail, size, sent = std::size_t(0), id = 2](std::size_t, httplib::DataSink &sink) mutable {
                std::string chunk;
                if (sent == 0)
                    chunk = *start;
                // Each call fills a chunk up to about 64 KiB, or until the total would reach size.
                // id and sent carry over between calls, so numbering goes on from 2 across chunks.
                // size is a lower bound: the last results and the tail go past it.
                while (chunk.size() < 64 * 1024 && sent + chunk.size() < size)
                    chunk += Result(id, "巨型条目 " + std::to_string(id)), ++id;
                // Once the total reaches size, the tail is added and the response is finished with
                // done().
                if (sent + chunk.size() >= size) {
                    chunk += tail;
                    sent += chunk.size();
                    sink.write(chunk.data(), chunk.size());
                    sink.done();
                    return true;
                }
                sent += chunk.size();
                // Returning the write result lets a failed write end the stream early.
                return sink.write(chunk.data(), chunk.size());
            });
    });
}
