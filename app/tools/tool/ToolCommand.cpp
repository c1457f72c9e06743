/*
 * Shared plumbing for the tool's commands. Each command file's static ToolCommand object adds its
 * name, usage text and function to a map that is built on first use, and all() hands that map to
 * whatever dispatches. Commands read input with readStdin or readInput, take options from a copied
 * argument list with takeOption and takeFlag, and report through writeJson, writeStdout,
 * usageError and failure, which pair the output with an exit status. parseChunkSizes and
 * cutIntoPieces work as a pair to split input into pieces of chosen sizes, so parsers can be fed
 * incrementally.
 */
#include "tool/ToolCommand.h"

#include "models/JsonCoding.h"

#include <QFile>

#include <cstdio>
#include <iostream>

#include <unistd.h>

namespace quorvel::tool {

namespace {
// The map is a function-local static, so it is built on the first call. Registrations run from
// static initialisers in other files, and their order relative to a namespace-scope map would be
// undefined.
std::map<std::string, std::pair<std::string, CommandFunction>>& registry()
{
    static std::map<std::string, std::pair<std::string, CommandFunction>> r;
    return r;
}
}  // namespace

ToolCommand::ToolCommand(const char* name, const char* usage, CommandFunction run)
{
    // Registering the same name again replaces the earlier usage text and function.
    registry()[name] = {usage, std::move(run)};
}

const std::map<std::string, std::pair<std::string, CommandFunction>>& ToolCommand::all()
{
    return registry();
}

QByteArray readStdin()
{
    QByteArray out;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        // The loop stops at end of input (0) and also on a read error (-1), and returns whatever
        // was read so far. The 64 KiB buffer limits each read, not the total.
        if (n <= 0)
            break;
        out.append(buffer, n);
    }
    return out;
}

QByteArray readInput(const QStringList& positional)
{
    if (positional.isEmpty() || positional.first() == QLatin1String("-"))
        return readStdin();
    QFile f(positional.first());
    // A file that cannot be opened gives empty bytes, which look the same as an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeStdout(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeJson(const nlohmann::ordered_json& value)
{
    // The -1 indent gives compact output on one line, so each value is exactly one output line.
    // The replace handler puts U+FFFD in place of invalid UTF-8 instead of throwing.
    const std::string s = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fflush(stdout);
}

void writeJsonLine(const nlohmann::ordered_json& value)
{
    writeJson(value);
}

int usageError(const QString& message)
{
    std::cerr << "quorvel-tool: " << message.toStdString() << "\n";
    return kUsage;
}

int failure(const std::string& description)
{
    // The error goes to stdout as JSON, while usageError writes plain text to stderr.
    writeJson({{"error", description}});
    return kFailure;
}

std::optional<nlohmann::ordered_json> parseJsonInput(const QByteArray& bytes, std::string* error)
{
    try {
        return jsoncoding::parseExternal(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const DecodingError& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

bool parseChunkSizes(const QString& text, std::vector<int>& sizes)
{
    sizes.clear();
    for (const QString& part : text.split(',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        // Each comma-separated part must be a positive integer. "1,,7", "0" and "-3" all fail, and
        // so does empty text, because splitting it gives one empty part.
        if (!ok || n <= 0)
            return false;
        sizes.push_back(n);
    }
    return !sizes.empty();
}

std::vector<QByteArray> cutIntoPieces(const QByteArray& bytes, const std::vector<int>& sizes)
{
    std::vector<QByteArray> pieces;
    if (sizes.empty()) {
        pieces.push_back(bytes);
        return pieces;
    }
    qsizetype pos = 0;
    std::size_t k = 0;
    while (pos < bytes.size()) {
        // The size list repeats. With sizes {3,5} and 10 bytes the pieces are 3, 5 and 2, the last
        // one cut down to what remains. Empty input gives no pieces when sizes are given, but one
        // empty piece when they are not.
        const qsizetype n = std::min<qsizetype>(sizes[k % sizes.size()], bytes.size() - pos);
        pieces.push_back(bytes.mid(pos, n));
        pos += n;
        ++k;
    }
    return pieces;
}

std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue)
{
    if (missingValue)
        *missingValue = false;
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return std::nullopt;
    // When the option is the last argument, its name is still removed and missingValue is set, so
    // callers can tell a bare "--x" from an absent option.
    if (i + 1 >= args.size()) {
        if (missingValue)
            *missingValue = true;
        args.removeAt(i);
        return std::nullopt;
    }
    const QString value = args.at(i + 1);
    // Only the first occurrence is taken. A repeated option stays in args, and commands that
    // reject leftovers report it.
    args.remove(i, 2);
    return value;
}

bool takeFlag(QStringList& args, const QString& name)
{
    // removeAll drops every occurrence, so a repeated flag counts the same as one.
    return args.removeAll(name) > 0;
}

}  // namespace quorvel::tool
