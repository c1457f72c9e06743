// quorvel-tool history: the saved conversations, the app's or those in --db FILE.
#include "tool/HistoryCommand.h"

#include "tool/ToolCommand.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryExport.h"
#include "history/HistoryImport.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecord.h"
#include "history/HistoryStore.h"

#include <QFile>

#include <iostream>

namespace quorvel::tool {
namespace {

// The same text serves as the registered usage and as the message when no subcommand is given.
const char* const kHistoryUsage = "history list|show ID|search TEXT|export ID [--format markdown|json] "
                                  "[--all-versions]|import FILE|delete ID [--db FILE|--demo]";

// Opens the store, telling stderr when a damaged file was set aside.
std::optional<HistoryError> openStore(HistoryDatabase& db)
{
    // A successful open may still have set a damaged file aside. In that case stderr gets the
    // notice and the old path, and the open counts as a success.
    auto opened = db.open();
    if (!opened.ok())
        return opened.error();
    if (!opened.value().setAsidePath.isEmpty())
        std::cerr << "quorvel-tool: " << HistoryStore::kFreshStoreNotice.toStdString() << " The old file is "
                  << opened.value().setAsidePath.toStdString() << "\n";
    // An empty optional means the store is open and ready.
    return std::nullopt;
}

int storeFailure(const HistoryError& error)
{
    return failure(error.description.toStdString());
}

int list(HistoryDatabase& db)
{
    // Writes one JSON line per saved conversation; an empty store writes nothing and still
    // succeeds.
    const auto rows = db.listRows();
    if (!rows.ok())
        return storeFailure(rows.error());
    for (const HistoryRow& row : rows.value())
        writeJsonLine(Json(row));
    return kSuccess;
}

int search(HistoryDatabase& db, const QString& text)
{
    const auto hits = db.search(text);
    if (!hits.ok())
        return storeFailure(hits.error());
    for (const HistorySearchHit& hit : hits.value())
        writeJsonLine(Json(hit));
    return kSuccess;
}

// Serves both show, which always asks for json, and export. The versions choice reaches only the
// markdown path, since toJson is called without it.
int show(HistoryDatabase& db, const QString& id, const QString& format,
         HistoryExport::Versions versions = HistoryExport::Versions::shown)
{
    const auto chat = db.load(id);
    if (!chat.ok())
        return storeFailure(chat.error());
    if (format == QLatin1String("markdown")) {
        QByteArray text = HistoryExport::toMarkdown(chat.value(), versions).toUtf8();
        // Markdown output is made to end with a newline so the last line is complete.
        if (!text.endsWith('\n'))
            text += '\n';
        writeStdout(text);
    } else {
        writeStdout(HistoryExport::toJson(chat.value()));
    }
    return kSuccess;
}

int import(HistoryDatabase& db, const QString& file)
{
    QByteArray bytes;
    // A file named "-" means standard input.
    if (file == QLatin1String("-")) {
        bytes = readStdin();
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return failure("The file " + file.toStdString() + " cannot be read.");
        bytes = f.readAll();
    }
    // A store error fails before any report is written. Otherwise the report is printed, and any
    // skipped entry makes the exit a failure.
    const HistoryImport::Report report = HistoryImport::run(db, bytes);
    if (report.storeError)
        return storeFailure(*report.storeError);
    writeJson(HistoryImport::toJson(report));
    return report.skipped() > 0 ? kFailure : kSuccess;
}

int remove(HistoryDatabase& db, const QString& id)
{
    const auto removed = db.remove(id);
    if (!removed.ok())
        return storeFailure(removed.error());
    // A successful call that removed nothing means no conversation has that ID, so it is reported
    // as not found.
    if (!removed.value())
        return storeFailure(HistoryError::notFound(id));
    writeJson({{"deleted", id.toStdString()}});
    return kSuccess;
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto dbOption = takeOption(args, "--db", &missing);
    if (missing)
        return usageError("history: --db needs a file");
    // The conversations `quorvel --demo` keeps, beside the app's own.
    const bool demo = takeFlag(args, "--demo");
    // --db and --demo each choose a database path, so giving both is refused.
    if (demo && dbOption)
        return usageError("history: --db and --demo name two stores; give one");
    const auto format = takeOption(args, "--format", &missing);
    if (missing || (format && *format != QLatin1String("markdown") && *format != QLatin1String("json")))
        return usageError("history: --format takes markdown or json");
    // JSON holds every version either way.
    const bool allVersions = takeFlag(args, "--all-versions");
    // This runs after every known option has been taken, so any "--" word still left is unknown.
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("--")))
            return usageError("history: unknown option " + a);
    if (args.isEmpty())
        return usageError(QString("history: expected ") + kHistoryUsage);
    // The first remaining word is the subcommand and the rest are its operands.
    const QString what = args.takeFirst();
    if (format && what != QLatin1String("export"))
        return usageError("history: --format is for export");
    if (allVersions && what != QLatin1String("export"))
        return usageError("history: --all-versions is for export");

    // import is the only subcommand missing from this set, because it is the only one allowed to
    // create the store when the file does not exist.
    const bool readsOnly = what == QLatin1String("list") || what == QLatin1String("show") ||
                           what == QLatin1String("search") || what == QLatin1String("export") ||
                           what == QLatin1String("delete");
    const bool needsOne = what == QLatin1String("show") || what == QLatin1String("export") ||
                          what == QLatin1String("delete") || what == QLatin1String("import");
    if (!readsOnly && what != QLatin1String("import"))
        return usageError("history: unknown subcommand '" + what + "'");
    if (what == QLatin1String("list") && !args.isEmpty())
        return usageError("history list: takes no arguments");
    // show, export, delete and import take exactly one operand. For example, "delete a b" is
    // refused here.
    if (needsOne && args.size() != 1)
        return usageError("history " + what + ": expected one " + (what == "import" ? "FILE" : "ID"));
    // search takes one or more words, which are joined with spaces into a single search text.
    if (what == QLatin1String("search") && args.isEmpty())
        return usageError("history search: expected TEXT");

    // Without --db, the path is the demo store or the app's store depending on --demo.
    const QString path = dbOption ? *dbOption : HistoryLocation::databasePath(demo);
    // Reading never creates a store; there is simply nothing in it.
    if (readsOnly && !QFile::exists(path)) {
        // Someone who tried the app with --demo looks here first.
        if (!dbOption && !demo && QFile::exists(HistoryLocation::demoDatabasePath()))
            std::cerr << "quorvel-tool: nothing is saved in " << path.toStdString()
                      << "; what quorvel --demo saved is read with --demo\n";
        // With no file, list and search succeed with empty output, while show, export and delete
        // fail as not found for the given ID.
        if (what == QLatin1String("list") || what == QLatin1String("search"))
            return kSuccess;
        return storeFailure(HistoryError::notFound(args.first()));
    }
    HistoryDatabase db(path);
    // The store is opened only after every argument check has passed.
    if (const auto error = openStore(db))
        return storeFailure(*error);
    if (what == QLatin1String("list"))
        return list(db);
    if (what == QLatin1String("search"))
        return search(db, args.join(u' '));
    // show always prints JSON, while export defaults to markdown.
    if (what == QLatin1String("show"))
        return show(db, args.first(), QStringLiteral("json"));
    if (what == QLatin1String("export"))
        return show(db, args.first(), format.value_or(QStringLiteral("markdown")),
                    allVersions ? HistoryExport::Versions::all : HistoryExport::Versions::shown);
    if (what == QLatin1String("delete"))
        return remove(db, args.first());
    // Every other subcommand has returned by this point, so what remains is import.
    return import(db, args.first());
}

}  // namespace

// Uses the app's default (non-demo) path when no dbPath is given. Either an open failure or a save
// failure is printed to stderr, and true means both steps succeeded.
bool saveToHistory(const Chat& chat, const std::optional<QString>& dbPath)
{
    HistoryDatabase db(dbPath ? *dbPath : HistoryLocation::databasePath());
    std::optional<HistoryError> error = openStore(db);
    if (!error)
        error = db.save(chat);
    if (error)
        std::cerr << error->description.toStdString() << std::endl;
    return !error;
}

// Registers the command under the name "history" with the shared usage text.
QUORVEL_TOOL_COMMAND(history, "history", kHistoryUsage, run);

}  // namespace quorvel::tool
