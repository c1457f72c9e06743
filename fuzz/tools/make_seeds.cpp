// Writes the fuzzing seeds that come from the recorded fixtures, one folder
// per target, in the input form each harness reads (see the harness's
// comment). Usage: fuzz_make_seeds OWN_FIXTURES SHARED_FIXTURES OUT
// The shared folder may be absent; it is then left out without a word.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// Seeds stay small: the targets run with -max_len=4096.
constexpr qsizetype kMaxSeedBytes = 3500;
// The cap on kept windows per text; a longer text keeps only this many, picked evenly by
// windows().
constexpr int kMaxWindowsPerText = 12;

// The output root, set by main before any seed is written; every seed lands in a folder for its
// target beneath it.
QString g_out;
// Counts only seeds whose bytes were all written, for the summary main prints.
int g_written = 0;

// A failed open or short write is reported on stderr but does not stop the run, and that seed is
// not counted.
void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = g_out + u'/' + target;
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    // Truncate lets a seed that comes up twice under one name be replaced rather than appended to.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size())
        ++g_written;
    else
        std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", qPrintable(file.fileName()));
}

// A missing or unreadable file gives an empty array, which the JSON readers below then parse as no
// cases at all.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cuts text into pieces of at most kMaxSeedBytes ending at `separator`
// (a longer piece is cut where it must), and keeps at most
// kMaxWindowsPerText of them, spread over the whole text.
std::vector<QByteArray> windows(const QByteArray& text, const QByteArray& separator)
{
    // Each piece starts where the last ended, so the pieces joined give back the whole text; an
    // empty text gives no pieces.
    std::vector<QByteArray> all;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = std::min(text.size(), start + kMaxSeedBytes);
        if (end < text.size()) {
            // Searching back from end minus the separator length makes the separator end at or
            // before end, so a window keeps its separator and stays within kMaxSeedBytes.
            const qsizetype cut = text.lastIndexOf(separator, end - separator.size());
            // A separator found at start itself (or none, -1) would give a window of the separator
            // alone, so the fallback cut is used instead.
            if (cut > start)
                end = cut + separator.size();
            else
                // No separator: cut before a UTF-8 continuation byte never.
                while (end > start + 1 && (quint8(text.at(end)) & 0xC0) == 0x80)
                    --end;
        }
        // The loop above keeps at least one byte per piece (end > start + 1), so start always
        // moves forward and the loop ends.
        all.push_back(text.mid(start, end - start));
        start = end;
    }
    if (int(all.size()) <= kMaxWindowsPerText)
        return all;
    // Index i * size / 12 spreads the picks and always keeps the first; for 30 windows it keeps 0,
    // 2, 5, 7, 10, 12, 15, 17, 20, 22, 25 and 27.
    std::vector<QByteArray> picked;
    for (int i = 0; i < kMaxWindowsPerText; ++i)
        picked.push_back(all[std::size_t(i) * all.size() / kMaxWindowsPerText]);
    return picked;
}

// What a recorded answer holds, gathered from its events.
struct Answer {
    QByteArray sse;  // the events in event-stream form
    // The output_text deltas joined in stream order.
    QByteArray text;
    // Deltas of every event type whose name contains "reasoning", joined in stream order.
    QByteArray reasoning;
    std::vector<std::pair<std::string, std::string>> citations;  // address, title
    // Keyed by type in a std::map, so the per-type seeds come out in type-name order.
    std::map<std::string, QByteArray> eventByType;               // one data line per type
};

void addEvent(Answer& answer, const QByteArray& data)
{
    // Parsed without exceptions: bad JSON gives a discarded value, which fails is_object and is
    // skipped.
    const json event = json::parse(data.begin(), data.end(), nullptr, false);
    if (!event.is_object())
        return;
    const std::string type = event.value("type", "");
    // Only the first event of each type is kept.
    if (!type.empty() && !answer.eventByType.count(type))
        answer.eventByType[type] = data;
    const auto delta = event.find("delta");
    if (delta != event.end() && delta->is_string()) {
        const QByteArray text = QByteArray::fromStdString(delta->get<std::string>());
        if (type == "response.output_text.delta")
            answer.text += text;
        else if (type.find("reasoning") != std::string::npos)
            answer.reasoning += text;
    }
    const auto annotation = event.find("annotation");
    // Citations keep stream order and may repeat.
    if (annotation != event.end() && annotation->is_object() && annotation->value("type", "") == "url_citation")
        answer.citations.emplace_back(annotation->value("url", ""), annotation->value("title", ""));
}

Answer fromEventStream(const QByteArray& body)
{
    Answer answer;
    // The body is kept verbatim as the event-stream form; only its data lines are read for
    // content.
    answer.sse = body;
    for (const QByteArray& line : body.split('\n')) {
        // Splitting on '\n' and trimming after the five-byte prefix drops a leading space and a
        // trailing '\r'; each data line is parsed alone.
        if (line.startsWith("data:"))
            addEvent(answer, line.mid(5).trimmed());
    }
    return answer;
}

Answer fromJsonLines(const QByteArray& body)
{
    Answer answer;
    for (const QByteArray& line : body.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Each non-blank line becomes one event ending in a blank line, so windows() can cut
        // between events at "\n\n".
        answer.sse += "data: " + line + "\n\n";
        addEvent(answer, line);
    }
    return answer;
}

void writeAnswerSeeds(const QString& base, const Answer& answer)
{
    int n = 0;
    for (const QByteArray& w : windows(answer.sse, "\n\n")) {
        // The leading byte seeds the harness's cut positions and changes per window (5, 42, 79, …,
        // wrapping in char), so windows are cut differently.
        write("sse_parser", QStringLiteral("%1-%2").arg(base).arg(n), char(5 + 37 * n) + w);
        write("event_interpreter", QStringLiteral("%1-%2").arg(base).arg(n),
              QByteArray(1, char(1 + 11 * n)) + '\0' + w);
        ++n;
    }
    for (const auto& [type, data] : answer.eventByType)
        write("event_interpreter", base + QStringLiteral("-data-") + QString::fromStdString(type),
              QByteArray("\x07\0", 2) + data);
    // Numbering restarts for each kind of text; the names stay apart because each kind goes to
    // other target folders.
    n = 0;
    for (const QByteArray& w : windows(answer.text, "\n\n")) {
        const QString name = QStringLiteral("%1-%2").arg(base).arg(n);
        write("markdown_chunker", name, char(3 + 29 * n) + w);
        write("segmenter", name, w);
        // Only windows holding a pipe can contain a table, so others are not seeded for the table
        // parser.
        if (w.contains('|'))
            write("table_parser", name, w);
        if (!answer.citations.empty() && w.contains("\xE3\x80\x90")) {  // an opening citation bracket
            QByteArray sources;
            for (const auto& [address, title] : answer.citations)
                sources += "@" + QByteArray::fromStdString(address) + "\t" + QByteArray::fromStdString(title) + "\n";
            write("citations", name, sources + w);
        }
        ++n;
    }
    n = 0;
    for (const QByteArray& w : windows(answer.reasoning, "\n\n")) {
        write("thinking_chunker", QStringLiteral("%1-%2").arg(base).arg(n), char(7 + 13 * n) + w);
        ++n;
    }
}

// The escapes of the event-stream cases: \n \r \t \0 \\ and \xHH.
QByteArray unescape(const std::string& s)
{
    QByteArray out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end is kept as is.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x':
            // Needs two characters after the 'x'; if fewer remain, the escape yields nothing and
            // the rest is copied as plain text.
            if (i + 2 < s.size()) {
                // Hex digits that do not parse make toInt return 0, so such an escape yields a NUL
                // byte.
                out += char(QByteArray::fromStdString(s.substr(i + 1, 2)).toInt(nullptr, 16));
                i += 2;
            }
            break;
        default: out += c; break;
        }
    }
    return out;
}

void writeStreamCases(const QString& base, const QByteArray& body)
{
    const json cases = json::parse(body.begin(), body.end(), nullptr, false);
    if (!cases.is_array())
        return;
    int n = 0;
    for (const json& c : cases) {
        if (!c.is_object())
            continue;
        QByteArray input;
        // The base64 input wins when both forms are given; a case with neither is skipped without
        // using up a number.
        if (c.contains("input_base64") && c["input_base64"].is_string())
            input = QByteArray::fromBase64(QByteArray::fromStdString(c["input_base64"].get<std::string>()));
        else if (c.contains("input_escaped") && c["input_escaped"].is_string())
            input = unescape(c["input_escaped"].get<std::string>());
        else
            continue;
        write("sse_parser", QStringLiteral("%1-%2").arg(base).arg(n), char(9 + 17 * n) + input);
        ++n;
    }
}

void writeErrorBodies(const QString& base, const QByteArray& body)
{
    const json cases = json::parse(body.begin(), body.end(), nullptr, false);
    if (!cases.is_array())
        return;
    int n = 0;
    for (const json& c : cases) {
        if (!c.is_object())
            continue;
        QByteArray text;
        if (c.contains("body_text_verbatim") && c["body_text_verbatim"].is_string())
            text = QByteArray::fromStdString(c["body_text_verbatim"].get<std::string>());
        else if (c.contains("body"))
            text = QByteArray::fromStdString(c["body"].is_string() ? c["body"].get<std::string>() : c["body"].dump());
        else
            continue;
        write("error_body", QStringLiteral("%1-%2").arg(base).arg(n++), text);
    }
}

// A Chat Completions stream: windows of it for the interpreter, and each
// kind of chunk alone as chunk data.
void writeChatSeeds(const QString& base, const QByteArray& body)
{
    int n = 0;
    for (const QByteArray& w : windows(body, "\n\n")) {
        write("chat_completions", QStringLiteral("%1-%2").arg(base).arg(n), char(1 + 13 * n) + w);
        ++n;
    }
    std::map<std::string, QByteArray> byShape;
    for (const QByteArray& line : body.split('\n')) {
        // Only data lines holding a JSON object are taken, so other data lines are skipped.
        if (!line.startsWith("data: {"))
            continue;
        const QByteArray data = line.mid(6);
        const json chunk = json::parse(data.begin(), data.end(), nullptr, false);
        // Chunks are sorted into shapes: no choices list gives "other", an empty list or
        // non-object first choice gives "usage", a choice without a non-empty delta gives
        // "finish", else the delta's first key.
        std::string shape = "other";
        if (chunk.is_object() && chunk.contains("choices") && chunk["choices"].is_array()) {
            shape = "usage";
            if (!chunk["choices"].empty() && chunk["choices"][0].is_object()) {
                const json& choice = chunk["choices"][0];
                shape = "finish";
                if (choice.contains("delta") && choice["delta"].is_object() && !choice["delta"].empty())
                    shape = choice["delta"].begin().key();
            }
        }
        // emplace keeps the first chunk of each shape.
        byShape.emplace(shape, data);
    }
    for (const auto& [shape, data] : byShape)
        write("chat_completions", base + QStringLiteral("-chunk-") + QString::fromStdString(shape),
              QByteArray(1, '\0') + data);
}

void writeFrom(const QString& root, const QString& prefix)
{
    // A missing fixtures root is skipped without a message.
    if (!QFileInfo(root).isDir())
        return;
    const QDir responses(root + QStringLiteral("/responses"));
    // Sorting by name keeps the seed numbering the same from run to run.
    for (const QFileInfo& f : responses.entryInfoList({"*.sse"}, QDir::Files, QDir::Name))
        writeAnswerSeeds(prefix + f.completeBaseName(), fromEventStream(readFile(f.filePath())));
    for (const QFileInfo& f : responses.entryInfoList({"*.jsonl"}, QDir::Files, QDir::Name))
        writeAnswerSeeds(prefix + f.completeBaseName(), fromJsonLines(readFile(f.filePath())));
    // A missing error-bodies.json reads as empty and yields no seeds.
    writeErrorBodies(prefix + QStringLiteral("error-bodies"), readFile(responses.filePath("error-bodies.json")));
    const QDir chat(root + QStringLiteral("/chat-completions"));
    for (const QFileInfo& f : chat.entryInfoList({"*.sse"}, QDir::Files, QDir::Name))
        writeChatSeeds(prefix + f.completeBaseName(), readFile(f.filePath()));
    const QDir sse(root + QStringLiteral("/sse"));
    for (const QFileInfo& f : sse.entryInfoList({"*.json"}, QDir::Files, QDir::Name))
        writeStreamCases(prefix + f.completeBaseName(), readFile(f.filePath()));
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly three arguments are needed; anything else prints the usage and exits with 2.
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OWN_FIXTURES SHARED_FIXTURES OUT\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[3]);
    // Seeds of fixtures since removed must not linger.
    QDir(g_out).removeRecursively();
    // Recreated so the folder exists even when no fixture yields a seed.
    QDir().mkpath(g_out);
    // The prefixes keep seeds from the two fixture roots from sharing names.
    writeFrom(QString::fromLocal8Bit(argv[1]), QStringLiteral("own-"));
    writeFrom(QString::fromLocal8Bit(argv[2]), QStringLiteral("shared-"));
    std::printf("fuzz_make_seeds: %d seeds in %s\n", g_written, argv[3]);
    return 0;
}
