/*
 * Static helpers the message views call to derive text from a message: splitting a leading <think>
 * block, picking the thoughts and answer for copying, counting words and cutting previews,
 * choosing the content block to show, classifying error sentences and resolving tapped links.
 * lastAnswerText alone reads the conversation, through a ChatViewModel.
 */
#include "message/MessageText.h"

#include "content/ChunkListModel.h"
#include "content/CitationLinks.h"
#include "content/ShownText.h"
#include "conversation/ChatViewModel.h"
#include "models/Message.h"

#include <QRegularExpression>
#include <QUrl>

namespace quorvel {

namespace {
const QString kOpen = QStringLiteral("<think>");
const QString kClose = QStringLiteral("</think>");

}  // namespace

MessageText::ThinkSplit MessageText::splitThink(const QString& content)
{
    if (!content.startsWith(kOpen))
        return {};
    // The close tag is searched for after the open tag: "<think></think>x" gives empty reasoning
    // and remainder "x".
    const qsizetype end = content.indexOf(kClose, kOpen.size());
    // No close tag yet: the reasoning is all text after the open tag and the remainder is empty.
    if (end < 0)
        return {true, content.mid(kOpen.size()), QString()};
    return {true, content.mid(kOpen.size(), end - kOpen.size()), content.mid(end + kClose.size())};
}

QVariantMap MessageText::parsedContent(const QString& content)
{
    const ThinkSplit split = splitThink(content);
    return {{QStringLiteral("found"), split.found},
            {QStringLiteral("reasoning"), split.reasoning},
            {QStringLiteral("remainder"), split.remainder}};
}

QString MessageText::thoughtsContent(bool hasThoughts, const QString& thoughts, const QString& content)
{
    // Stored thoughts win; empty stored thoughts fall back to an inline <think> block.
    if (hasThoughts && !thoughts.isEmpty())
        return thoughts;
    const ThinkSplit split = splitThink(content);
    return split.found ? split.reasoning : QString();
}

// With stored thoughts, content still starting with <think> is taken as reasoning only and gives
// an empty answer.
QString MessageText::responseContent(bool hasThoughts, const QString& content)
{
    // The answer as the user may copy it: citations link to their sources.
    if (hasThoughts)
        return content.startsWith(kOpen) ? QString() : CitationLinks::plainCitations(content);
    // Unlike splitThink, the answer after a closed block is trimmed; an unclosed block falls
    // through and returns the whole content, tag included.
    if (content.startsWith(kOpen)) {
        const qsizetype end = content.indexOf(kClose);
        if (end >= 0)
            return CitationLinks::plainCitations(content.mid(end + kClose.size()).trimmed());
    }
    return CitationLinks::plainCitations(content);
}

QString MessageText::fullRawContent(bool hasThoughts, const QString& thoughts, const QString& content)
{
    const QString thought = thoughtsContent(hasThoughts, thoughts, content);
    const QString response = responseContent(hasThoughts, content);
    if (thought.isEmpty())
        return response;
    // Thoughts and answer are joined by a blank line only when both are non-empty.
    return response.isEmpty() ? thought : thought + QStringLiteral("\n\n") + response;
}

QString MessageText::plainLine(const QString& markdown)
{
    static const QRegularExpression blockMarker(
        QStringLiteral("(^|\\n)[ \\t]*(?:#{1,6}[ \\t]+|>[ \\t]?|[-*+][ \\t]+|\\d{1,9}[.)][ \\t]+)"));
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]\\n]*)\\]\\([^)\\n]*\\)"));
    static const QRegularExpression strongOrStrike(QStringLiteral("\\*\\*|__|~~|`+"));
    // A single * or _ is emphasis only beside a word, never inside one
    // (snake_case, 2*3).
    static const QRegularExpression emphasis(QStringLiteral("(?<![\\w*])[*_](?=[^\\s*_])|(?<=[^\\s*_])[*_](?![\\w*])"));
    QString text = markdown;
    // The captured line start is put back so only the marker goes: "\n## Title" becomes "\nTitle".
    text.replace(blockMarker, QStringLiteral("\\1"));
    // Links and images keep only their bracketed label: "![alt](x.png)" becomes "alt".
    text.replace(link, QStringLiteral("\\1"));
    // Must run before the emphasis pattern, which skips a * beside another *, so "**bold**" would
    // otherwise keep its marks.
    text.remove(strongOrStrike);
    text.remove(emphasis);
    return text;
}

QString MessageText::lastAnswerText(QObject* controller)
{
    const auto* vm = qobject_cast<ChatViewModel*>(controller);
    if (!vm)
        return {};
    const auto& messages = vm->messages();
    // Scans from the newest message back; an assistant message with empty content, such as one
    // still streaming, is skipped.
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages[i].role == MessageRole::assistant && !messages[i].content.isEmpty())
            return ShownText::ofMessage(QStringLiteral("assistant"), messages[i].content,
                                        messages[i].thoughts.has_value());
    return {};
}

bool MessageText::isLongMessage(const QString& content)
{
    return hasAtLeastCharacters(content, kLongMessageCharacters);
}

int MessageText::wordCount(const QString& content)
{
    // Counted in place: splitting a pasted megabyte made a quarter of a
    // million strings to count them.
    int words = 0;
    bool inWord = false;
    for (const QChar c : content) {
        const bool space = c.isSpace();
        // Counts each switch from whitespace to non-whitespace: " a  bc " gives 2.
        words += !space && !inWord;
        inWord = !space;
    }
    return words;
}

QString MessageText::longMessagePreview(const QString& content)
{
    const QStringView trimmed = QStringView(content).trimmed();
    // The length is measured on the trimmed view, so leading whitespace takes none of the preview;
    // the ellipsis marks a cut.
    const qsizetype end = endOfCharacters(trimmed, kPreviewCharacters);
    const QString preview = trimmed.left(end).toString();
    return end < trimmed.size() ? preview + QChar(0x2026) : preview;
}

QString MessageText::contentCase(bool isUser, const QString& content, bool hasThoughts, bool isThinking, bool isLoading,
                                 bool isLastMessage)
{
    // "waiting" applies only to the last assistant message while it loads with nothing yet to
    // show.
    if (!isUser && content.isEmpty() && !hasThoughts && !isThinking && isLoading && isLastMessage)
        return QStringLiteral("waiting");
    if (!isUser && (isThinking || hasThoughts))
        return QStringLiteral("reasoning");
    // Also reached for user messages, so user text beginning with <think> shows as inline
    // reasoning before the long-message check.
    if (splitThink(content).found)
        return QStringLiteral("inlineReasoning");
    if (isUser && isLongMessage(content))
        return QStringLiteral("longMessage");
    if (!content.isEmpty())
        return QStringLiteral("plain");
    return QStringLiteral("none");
}

bool MessageText::showsFooter(const QString& content, bool hasThoughts, bool isLoading, bool isLastMessage)
{
    if (content.isEmpty() && !hasThoughts)
        return false;
    // The footer stays hidden while the last message is still loading.
    return !(isLoading && isLastMessage);
}

bool MessageText::isConnectionError(const QString& errorMessage)
{
    // Lower-cased first, so the markers match in any case.
    const QString lower = errorMessage.toLower();
    for (const char* marker : {"internet connection", "network", "connection was lost", "unable to connect"})
        if (lower.contains(QLatin1String(marker)))
            return true;
    return false;
}

QString MessageText::linkTarget(const QString& link)
{
    const QUrl url(link);
    if (url.scheme() != QLatin1String("cite"))
        return link;
    const QString rest = link.mid(5);
    const qsizetype first = rest.indexOf(u'~');
    const qsizetype second = first < 0 ? -1 : rest.indexOf(u'~', first + 1);
    if (second < 0)
        return {};
    const auto decoded = CitationLinks::removingPercentEncoding(rest.mid(first + 1, second - first - 1));
    // The decoded address must parse strictly and carry a scheme, so a bare "a.b" is rejected.
    if (!decoded || !QUrl(*decoded, QUrl::StrictMode).isValid() || QUrl(*decoded).scheme().isEmpty())
        return {};
    return *decoded;
}

QString MessageText::thoughtForText(const QVariant& seconds, const QString& fallback)
{
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    // A null or non-numeric value falls back; otherwise one decimal is kept, so 2.34 gives
    // "Thought for 2.3s".
    if (!seconds.isValid() || seconds.isNull() || !ok)
        return fallback;
    return QStringLiteral("Thought for %1s").arg(value, 0, 'f', 1);
}

int MessageText::chunkCount(const QVariant& chunks)
{
    return int(ChunkListModel::chunkCount(chunks));
}

}  // namespace quorvel
