#include "common/TextCursorBlink.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <optional>

namespace quorvel {

namespace {
// The desktop's period, once Qt's own blinking has been switched off.
std::optional<int> desktopPeriod;
}  // namespace

TextCursorBlink::TextCursorBlink(QObject* parent) : QObject(parent) {}

void TextCursorBlink::takeOverFromQt()
{
    if (desktopPeriod)
        return;
    QStyleHints* hints = QGuiApplication::styleHints();
    desktopPeriod = std::max(0, hints->cursorFlashTime());
    hints->setCursorFlashTime(0);
}

int TextCursorBlink::period() const
{
    return desktopPeriod ? *desktopPeriod : std::max(0, QGuiApplication::styleHints()->cursorFlashTime());
}

}  // namespace quorvel
