// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the result-page benchmarks share: a result page with the size and
// shape of a real one (page chrome and scripts around the list, and per
// result a heading, authors, an abstract and four links of which one is
// "全文下载"), and the floor no extraction can beat: a plain gumbo parse of
// the same bytes and a walk over every node.
#include <QString>
#include <QStringList>

#include <gumbo.h>

#include <vector>

inline QString BenchResultPage(int results)
{
    const QStringList types = {QStringLiteral("中文期刊文章"), QStringLiteral("外文期刊文章"), QStringLiteral("古籍"),
                               QStringLiteral("外文图书")};
    QString html = QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>检索结果</title>"
        "<link rel='stylesheet' href='/css/site.css'><script>var cfg={page:1,size:50};function ShowDown(){}"
        "</script></head><body><div id='header'><ul class='nav'>");
    for (int i = 0; i < 12; ++i)
        html += QStringLiteral("<li><a href='/c/%1'>栏目%1</a></li>").arg(i);
    html += QStringLiteral("</ul><form action='/search'><input name='q' value='深度学习'><button>检索</button></form>"
                           "</div><div id='main'><div class='filter'>");
    for (int i = 0; i < 30; ++i)
        html += QStringLiteral("<label><input type='checkbox' name='f%1'>学科 %1 (%2)</label>").arg(i).arg(i * 37);
    html += QStringLiteral("</div><ul id='ul_articlelist'>");
    const QString abstract =
        QStringLiteral("本文针对大规模文献检索中的排序问题，提出了一种结合语义表示与引文网络的方法，"
                       "在三个公开数据集上的实验表明，该方法在准确率与召回率上均优于现有基线。 ");
    for (int i = 0; i < results; ++i) {
        const QString type = types.at(i % types.size());
        const QString title = QStringLiteral("基于 深度学习 的文献检索排序方法研究　第%1篇").arg(i + 1);
        html +=
            QStringLiteral("<li><div class='julei-list'><h3><a href='/detail?id=%1' target='_blank'>%2</a></h3>"
                           "<p class='author'>作者：张三 李四 王五 &nbsp; 来源：《情报学报》 2024年 第%3期</p>"
                           "<p class='abstract'>%4%4</p><div class='links'>"
                           "<a href='/detail?id=%1'>摘要</a> <a href='/read?id=%1'>在线阅读</a> "
                           "<a href='javascript:void(0)' onclick='ShowDown(\"%5\",\"%1\"/download?id=%1&amp;kind=pdf\","
                           "\"%1\",\"0\",\"%2\",\"1\")'> 全文下载 </a> <a href='/cite?id=%1'>引用</a>"
                           "</div></div></li>")
                .arg(QString::number(1000 + i), title, QString::number(i % 12 + 1), abstract, type);
    }
    html += QStringLiteral("</ul><div id='page'><a href='/search?q=x&page=1'>上一页</a> ");
    for (int i = 1; i <= 10; ++i)
        html += QStringLiteral("<a href='/search?q=x&page=%1'>%1</a> ").arg(i);
    html +=
        QStringLiteral("<a href='/search?q=x&page=2'>下一页</a></div></div>"
                       "<div id='footer'>版权所有 <script>(function(){var s=1;for(var i=0;i<9;i++)s+=i;})()</script>"
                       "</div></body></html>");
    return html;
}

// A plain parse and a walk over every node; the elements it saw.
inline int PlainGumboWalk(const char *utf8, size_t size)
{
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, utf8, size);
    int elements = 0;
    std::vector<const GumboNode *> todo{output->document};
    while (!todo.empty()) {
        const GumboNode *node = todo.back();
        todo.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        ++elements;
        const GumboVector &children =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            todo.push_back(static_cast<const GumboNode *>(children.data[i]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return elements;
}
