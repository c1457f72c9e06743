// fuzz-links: quorvel_content
// fuzz-sources: src/core/conversation/CitationProcessor.cpp
// Citation rewriting on arbitrary texts and sources: markers become links
// whose address and title decode back to the source's, and the renderer's
// rewriting of those links gives exactly one short link per replaced marker,
// leaving the text around it as it was.
//
// Input: lines "@ADDRESS<tab>TITLE" name the sources, in order; the other
// lines are the message text. For the round trip, a "^" in the text marks
// where a citation marker goes.
//
// (The conversation area is the view model; only its citation rewriting is
// compiled in here.)
#include "content/CitationLinks.h"
#include "conversation/CitationProcessor.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

const QChar kOpen(0x3010);
const QChar kClose(0x3011);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<WebSearchSource> sources;
    QStringList bodyLines;
    for (const QString& line : input.split(u'\n')) {
        if (line.startsWith(u'@') && sources.size() < 20) {
            const qsizetype tab = line.indexOf(u'\t');
            sources.append({QString::number(sources.size()), tab < 0 ? QString() : line.mid(tab + 1),
                            line.mid(1, tab < 0 ? -1 : tab - 1)});
        } else {
            bodyLines << line;
        }
    }
    const QString body = bodyLines.join(u'\n');

    // Whatever the text, the rewriting keeps chunks whole and leaves texts
    // without markers alone.
    const QString processed = CitationProcessor::processCitationMarkers(body, sources);
    if (sources.isEmpty() || !body.contains(kOpen))
        check(processed == body);
    const ContentChunk chunk{QStringLiteral("c"), ContentChunkType::codeBlock(QStringLiteral("x")), body, true};
    const QList<ContentChunk> chunks = CitationProcessor::processChunksWithCitations({chunk}, sources);
    check(chunks.size() == 1 && chunks[0].id == chunk.id && chunks[0].type == chunk.type && chunks[0].isComplete &&
          chunks[0].content() == processed);
    for (const QString& text : {body, processed}) {
        const QString stripped = CitationLinks::stripCitations(text);
        if (!text.contains(QStringLiteral("#cite-")))
            check(stripped == text);
    }

    // Escaping: what goes into a link decodes back to what it was.
    for (const WebSearchSource& source : sources) {
        const QString title = CitationProcessor::escapeTitle(source.title);
        check(!title.contains(u'(') && !title.contains(u')') && !title.contains(u'~'));
        check(CitationLinks::removingPercentEncoding(title) == source.title);
        const QString url = CitationProcessor::escapeUrl(source.url);
        for (const QChar c : {u'(', u')', u'|', u'~'})
            check(!url.contains(c));
        if (!source.url.contains(u'%'))
            check(CitationLinks::removingPercentEncoding(url) == source.url);
        (void)CitationLinks::label(source.url);
    }

    // The round trip: markers placed at the carets of a text that holds no
    // other marker or link, with addresses free of percent signs.
    QList<WebSearchSource> plainSources = sources;
    for (WebSearchSource& s : plainSources)
        s.url.remove(u'%');
    QString plain = body;
    plain.remove(kOpen).remove(kClose).remove(u'[');
    const QStringList pieces = plain.split(u'^');
    QString marked;
    QString expected;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        marked += pieces[i];
        if (i + 1 == pieces.size()) {
            expected += pieces[i];
            break;
        }
        const qsizetype number = 1 + i % (plainSources.size() + 1);
        const QString marker = kOpen + QString::number(number) + QStringLiteral(u"\u2020source") + kClose;
        marked += marker;
        if (number > plainSources.size()) {
            expected += pieces[i] + marker;  // names no source: kept
            continue;
        }
        // The link takes the space before it, or brings its own.
        const QString& url = plainSources[number - 1].url;
        expected += (pieces[i].endsWith(u' ') ? pieces[i].chopped(1) : pieces[i]) + QStringLiteral(" [") +
                    CitationLinks::label(url) + QStringLiteral("](") + url + u')';
    }
    const QString linked = CitationProcessor::processCitationMarkers(marked, plainSources);
    check(CitationLinks::stripCitations(linked) == expected);
    return 0;
}
