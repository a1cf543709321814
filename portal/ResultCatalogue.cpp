// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/ResultCatalogue.h"

#include "portal/SeededRandom.h"

#include <algorithm>

namespace {

// The first four names are the only ones typeCode maps to codes 1 to 4. entry cycles through all
// five, and positions 1 and 3 are the ones that get English titles.
const char *const kArticleTypes[] = {"中文期刊文章", "外文期刊文章", "古籍", "外文图书", "会议论文"};

// entry picks a kind by (index + seed) % 12. With seed 0, result 1 is Caj, result 2 is Pdf and
// result 12 wraps to Pdf.
const DocumentKind kKindCycle[] = {
    DocumentKind::Pdf, DocumentKind::Caj, DocumentKind::Pdf, DocumentKind::Kdh, DocumentKind::Caj, DocumentKind::Nh,
    DocumentKind::Pdf, DocumentKind::Zip, DocumentKind::Caj, DocumentKind::Doc, DocumentKind::Png, DocumentKind::Html,
};

const char *const kTopics[] = {"文献计量", "知识图谱", "信息检索", "数字人文", "古籍整理", "科学评价",
                               "引文分析", "学术出版", "数据治理", "语义标注", "开放获取", "用户行为"};
const char *const kAspects[] = {"理论框架", "实证分析", "方法比较", "发展趋势",
                                "关键技术", "应用实践", "影响因素", "评价指标"};
const char *const kEnglishAdjectives[] = {"Comparative", "Empirical", "Scalable", "Historical",
                                          "Open",        "Adaptive",  "Semantic", "Quantitative"};
const char *const kEnglishNouns[] = {"Citation Analysis", "Digital Libraries",    "Text Retrieval",
                                     "Knowledge Graphs",  "Scholarly Publishing", "Metadata Quality",
                                     "Reading Behaviour", "Research Evaluation"};

// Callers shift one hash by different amounts before each call, so each pick reads different bits
// of the same value.
template <typename T, std::size_t N> const T &Pick(const T (&array)[N], std::uint64_t value)
{
    return array[value % N];
}

// The keyword appears inside the onclick call's quoted arguments: quotes and backslashes
// would change how that call splits, so they are left out.
std::string SafeKeyword(const std::string &keyword)
{
    std::string out;
    for (char c : keyword) {
        // Line breaks are dropped along with quotes and backslashes, so the keyword stays on one
        // line of the call.
        if (c != '"' && c != '\\' && c != '\n' && c != '\r')
            out += c;
    }
    // Cuts to the first 60 bytes, not characters.
    return out.size() > 60 ? out.substr(0, 60) : out;
}

std::string LongTitle()
{
    // 300 Chinese characters: longer than any file name may be once it is a name.
    static const char *const phrase = "关于超长标题文献在检索系统中的命名截断与保存路径处理的综合研究";
    std::string utf8 = phrase;
    std::string out;
    std::size_t characters = 0;
    std::size_t pos = 0;
    // Takes 3-byte pieces of the phrase, wrapping to its start, until 300 pieces are taken. This
    // assumes every character of the phrase takes three UTF-8 bytes.
    while (characters < 300) {
        if (pos >= utf8.size())
            pos = 0;
        out += utf8.substr(pos, 3);
        pos += 3;
        ++characters;
    }
    return out;
}

std::string FixedTitle(int index)
{
    // Results 1 to 8 and 11 carry fixed, awkward titles: padding, ASCII and ideographic spaces, a
    // line break, stray brackets, an overlong title and characters special in paths and markup.
    // Every other index gets an empty string, and entry then generates a title.
    switch (index) {
    case 1: return "基于深度学习的文献计量分析研究";
    case 2: return "A Survey of Information Retrieval Models";
    case 3: return "中文 文本 分类 方法 研究";
    case 4: return "数据\u3000挖掘\u3000技术\u3000综述";
    case 5: return "  文献计量视角下的学科演化分析  ";
    case 6: return "知识图谱构建方法\n——以医学文献为例";
    case 7: return "【综述】古籍数字化整理研究】续编";
    case 8: return LongTitle();
    case 11: return "引文{网络}中50%的节点#1: 度量; 路径\\分析$成本\n——方法与实证";
    default: return std::string();
    }
}

} // namespace

const char *DocumentProfileName(DocumentProfile profile)
{
    switch (profile) {
    case DocumentProfile::Plain: return "plain";
    case DocumentProfile::HtmlType: return "html-type";
    case DocumentProfile::DispositionPlain: return "cd-plain";
    case DocumentProfile::DispositionQuoted: return "cd-quoted";
    case DocumentProfile::DispositionUtf8: return "cd-utf8";
    case DocumentProfile::DispositionGbk: return "cd-gbk";
    case DocumentProfile::DispositionStar: return "cd-star";
    case DocumentProfile::NoLength: return "no-length";
    case DocumentProfile::Chunked: return "chunked";
    case DocumentProfile::CharsetOnBinary: return "charset-on-binary";
    }
    // Reached only by a value outside the listed enumerators.
    return "plain";
}

// Clamping keeps the result count non-negative and the page size at least one, so pageCount never
// divides by zero.
ResultCatalogue::ResultCatalogue(std::uint64_t seed, int results, int perPage)
    : m_seed(seed)
    , m_results(std::max(0, results))
    , m_perPage(std::max(1, perPage))
{
}

int ResultCatalogue::pageCount() const
{
    // Ceiling division: 45 results at 20 per page gives (45 + 19) / 20 = 3. Zero results still
    // give one page.
    return std::max(1, (m_results + m_perPage - 1) / m_perPage);
}

int ResultCatalogue::typeCode(const std::string &articleType)
{
    // Only the first four names have codes; 会议论文, 学位论文 and unknown text give 0.
    for (int i = 0; i < 4; ++i) {
        if (articleType == kArticleTypes[i])
            return i + 1;
    }
    return 0;
}

ResultEntry ResultCatalogue::entry(int index, const std::string &keyword) const
{
    ResultEntry e;
    e.id = index;
    // Every tenth result is a thesis. The rest cycle through five types: 1 and 6 give 中文期刊文章, 2
    // gives 外文期刊文章.
    e.articleType = index % 10 == 0 ? "学位论文" : kArticleTypes[(index - 1) % 5];
    e.kind = kKindCycle[(std::uint64_t(index) + m_seed) % 12];
    e.title = FixedTitle(index);
    // Fixed titles return before hashing, so they depend on neither the keyword nor the seed.
    if (!e.title.empty())
        return e;

    // The hash mixes seed, index and keyword, so the same three always give the same title.
    const std::uint64_t r = Mix64(m_seed, std::uint64_t(index) * 7919 + HashText(keyword));
    const bool foreign = e.articleType == kArticleTypes[1] || e.articleType == kArticleTypes[3];
    if (foreign) {
        e.title = std::string(Pick(kEnglishAdjectives, r)) + " Approaches to " + Pick(kEnglishNouns, r >> 8) + ", Part "
            + std::to_string(index);
    } else {
        const std::string word = SafeKeyword(keyword);
        // The keyword is used unless it is empty or (r >> 16) % 3 is 0. The index in full-width
        // parentheses keeps generated titles apart.
        e.title = (word.empty() || (r >> 16) % 3 == 0 ? std::string(Pick(kTopics, r >> 20)) : word) + "视角下的"
            + Pick(kTopics, r >> 4) + Pick(kAspects, r >> 12) + "（" + std::to_string(index) + "）";
    }
    return e;
}

DocumentProfile ResultCatalogue::profile(int id) const
{
    return static_cast<DocumentProfile>((std::uint64_t(id) + m_seed) % kDocumentProfileCount);
}

DocumentChoice ResultCatalogue::documentChoice(int id) const
{
    DocumentChoice choice;
    // A kind never depends on the keyword, so an empty keyword gives the same kind the result list
    // shows.
    choice.kind = entry(id, std::string()).kind;
    // Sizes range from 2048 to 201,047 bytes.
    choice.size = 2048 + Mix64(m_seed, std::uint64_t(id)) % 200000;
    choice.contentSeed = Mix64(m_seed ^ 0x5EED, std::uint64_t(id));
    choice.name = "文献" + std::to_string(id);
    switch (profile(id)) {
    case DocumentProfile::Plain: break;
    case DocumentProfile::HtmlType:
        choice.hasContentType = true;
        choice.contentType = "text/html";
        break;
    case DocumentProfile::DispositionPlain:
    case DocumentProfile::DispositionQuoted:
    case DocumentProfile::DispositionUtf8:
    case DocumentProfile::DispositionGbk:
    case DocumentProfile::DispositionStar: {
        static const char *const forms[] = {"plain", "quoted", "utf8", "gbk", "star"};
        choice.hasContentType = true;
        choice.contentType = "application/octet-stream";
        // Indexes forms by the profile's distance from DispositionPlain, so the enumerators' order
        // must match the order of forms.
        choice.disposition = forms[static_cast<int>(profile(id)) - static_cast<int>(DocumentProfile::DispositionPlain)];
        break;
    }
    case DocumentProfile::NoLength: choice.noLength = true; break;
    case DocumentProfile::Chunked: choice.chunked = true; break;
    case DocumentProfile::CharsetOnBinary:
        choice.hasContentType = true;
        choice.contentType = "application/octet-stream; charset=UTF-8";
        break;
    }
    return choice;
}
