/*
 * Maps symbol names to single code points of the icon font through one static table built on first
 * use. Unknown names get the placeholder glyph, and has() tells the two cases apart.
 */
#include "theme/Icons.h"

#include <QHash>

namespace quorvel {

namespace {

// Symbol name -> Material Icons code point.
const QHash<QString, char16_t>& table()
{
    // Built on the first call; the language runs a function-local static initializer exactly once,
    // even if first calls race.
    static const QHash<QString, char16_t> glyphs = {
        {QStringLiteral("arrow.clockwise"), 0xe5d5},            // refresh
        {QStringLiteral("arrow.down"), 0xe5db},                 // arrow_downward
        {QStringLiteral("arrow.down.circle.fill"), 0xf181},     // arrow_circle_down
        {QStringLiteral("arrow.up"), 0xe5d8},                   // arrow_upward
        {QStringLiteral("arrow.up.right"), 0xf1e1},             // north_east
        {QStringLiteral("brain"), 0xea4a},                      // psychology
        {QStringLiteral("camera"), 0xe412},                     // photo_camera
        {QStringLiteral("checkmark"), 0xe5ca},                  // check
        {QStringLiteral("chevron.left.circle.fill"), 0xeaa7},   // arrow_circle_left
        {QStringLiteral("chevron.right"), 0xe5cc},              // chevron_right
        {QStringLiteral("chevron.right.circle.fill"), 0xeaaa},  // arrow_circle_right
        {QStringLiteral("cpu"), 0xf06c},                        // smart_toy: the neutral model glyph
        {QStringLiteral("doc.badge.arrow.up"), 0xe9fc},         // upload_file
        {QStringLiteral("doc.on.doc"), 0xe14d},                 // content_copy
        {QStringLiteral("doc.richtext"), 0xe415},               // picture_as_pdf
        {QStringLiteral("doc.text"), 0xe873},                   // description
        {QStringLiteral("exclamationmark.triangle"), 0xe002},   // warning
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},
        {QStringLiteral("gearshape"), 0xe8b8},          // settings
        {QStringLiteral("globe"), 0xe80b},              // public
        {QStringLiteral("line.3.horizontal"), 0xe5d2},  // menu
        {QStringLiteral("link"), 0xe157},
        {QStringLiteral("mic.fill"), 0xe029},  // mic
        {QStringLiteral("pencil"), 0xe3c9},    // edit
        {QStringLiteral("photo"), 0xe410},
        {QStringLiteral("photo.on.rectangle"), 0xe413},    // photo_library
        {QStringLiteral("plus"), 0xe145},                  // add
        {QStringLiteral("square.and.pencil"), 0xe745},     // edit_note
        {QStringLiteral("stop.fill"), 0xe047},             // stop
        {QStringLiteral("tablecells"), 0xe265},            // table_chart
        {QStringLiteral("text.document"), 0xef42},         // article
        {QStringLiteral("text.quote"), 0xe244},            // format_quote
        {QStringLiteral("trash"), 0xe872},                 // delete
        {QStringLiteral("wifi.exclamationmark"), 0xe648},  // wifi_off
        {QStringLiteral("xmark"), 0xe5cd},                 // close
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},     // cancel
    };
    // Returned by reference, so each lookup reuses the one table without copying it.
    return glyphs;
}

// Not among the table's values, so a shown placeholder always means an unlisted name.
constexpr char16_t kPlaceholder = 0xe8fd;  // help_outline

}  // namespace

// Several names may share a glyph, as both warning triangles do.
QString Icons::glyph(const QString& symbolName)
{
    // value() returns the placeholder for a missing name; each code point fits one UTF-16 unit, so
    // the single QChar holds the whole glyph.
    return QString(QChar(table().value(symbolName, kPlaceholder)));
}

bool Icons::has(const QString& symbolName)
{
    // Needed because glyph() never returns an empty string, even for an unknown name.
    return table().contains(symbolName);
}

}  // namespace quorvel
