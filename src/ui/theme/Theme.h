#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The interface's colours and type sizes, in one place for every view: the
// named palette colours, the dark/light selectors, the sheet backgrounds and
// the few system colours and text styles the views use. Colours are built
// once from their hexadecimal text.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The named palette.
    Q_PROPERTY(QColor accentPrimary READ accentPrimary CONSTANT)
    Q_PROPERTY(QColor brandDark READ brandDark CONSTANT)
    Q_PROPERTY(QColor brandAccentDark READ brandAccentDark CONSTANT)
    Q_PROPERTY(QColor backgroundPrimary READ backgroundPrimary CONSTANT)
    Q_PROPERTY(QColor chatSurfaceDark READ chatSurfaceDark CONSTANT)
    Q_PROPERTY(QColor chatSurfaceLight READ chatSurfaceLight CONSTANT)
    Q_PROPERTY(QColor chatBackgroundDark READ chatBackgroundDark CONSTANT)
    Q_PROPERTY(QColor chatBackgroundLight READ chatBackgroundLight CONSTANT)
    Q_PROPERTY(QColor sidebarBackgroundDark READ sidebarBackgroundDark CONSTANT)
    Q_PROPERTY(QColor sidebarBackgroundLight READ sidebarBackgroundLight CONSTANT)
    Q_PROPERTY(QColor sendButtonBackgroundDark READ sendButtonBackgroundDark CONSTANT)
    Q_PROPERTY(QColor sendButtonBackgroundLight READ sendButtonBackgroundLight CONSTANT)
    Q_PROPERTY(QColor sendButtonForegroundDark READ sendButtonForegroundDark CONSTANT)
    Q_PROPERTY(QColor sendButtonForegroundLight READ sendButtonForegroundLight CONSTANT)
    Q_PROPERTY(QColor userMessageBackgroundDark READ userMessageBackgroundDark CONSTANT)
    Q_PROPERTY(QColor userMessageBackgroundLight READ userMessageBackgroundLight CONSTANT)
    Q_PROPERTY(QColor userMessageForegroundDark READ userMessageForegroundDark CONSTANT)
    Q_PROPERTY(QColor userMessageForegroundLight READ userMessageForegroundLight CONSTANT)
    // Sheets in dark mode; in light mode they take groupedBackground.
    Q_PROPERTY(QColor sheetBackgroundDark READ sheetBackgroundDark CONSTANT)

    // System colours.
    Q_PROPERTY(QColor blue READ blue CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor gray READ gray CONSTANT)
    Q_PROPERTY(QColor groupedBackground READ groupedBackground CONSTANT)
    Q_PROPERTY(QColor secondaryLabelDark READ secondaryLabelDark CONSTANT)
    Q_PROPERTY(QColor secondaryLabelLight READ secondaryLabelLight CONSTANT)

    // Text styles, in logical pixels.
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(int captionSize READ captionSize CONSTANT)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT)
    // The icon font the symbol table maps into.
    Q_PROPERTY(QString symbolFontFamily READ symbolFontFamily CONSTANT)

public:
    using QObject::QObject;

    static QColor accentPrimary() { return QColor::fromRgb(16, 185, 129); }
    static QColor brandDark();
    static QColor brandAccentDark();
    static QColor backgroundPrimary() { return brandDark(); }
    static QColor chatSurfaceDark();
    static QColor chatSurfaceLight();
    static QColor chatBackgroundDark();
    static QColor chatBackgroundLight() { return Qt::white; }
    static QColor sidebarBackgroundDark();
    static QColor sidebarBackgroundLight() { return Qt::white; }
    static QColor sendButtonBackgroundDark() { return brandDark(); }
    static QColor sendButtonBackgroundLight() { return Qt::white; }
    static QColor sendButtonForegroundDark() { return Qt::white; }
    static QColor sendButtonForegroundLight() { return Qt::black; }
    static QColor userMessageBackgroundDark() { return chatSurfaceDark(); }
    static QColor userMessageBackgroundLight() { return chatSurfaceLight(); }
    static QColor userMessageForegroundDark() { return Qt::white; }
    static QColor userMessageForegroundLight() { return Qt::black; }
    static QColor sheetBackgroundDark();

    static QColor blue();
    static QColor red();
    static QColor orange();
    static QColor gray();
    static QColor groupedBackground();
    static QColor secondaryLabelDark();
    static QColor secondaryLabelLight();

    static int bodySize() { return 17; }
    static int subheadlineSize() { return 15; }
    static int captionSize() { return 12; }
    static int headlineSize() { return 17; }
    static QString symbolFontFamily() { return QStringLiteral("Material Icons"); }

    // The selectors: the dark or the light member.
    Q_INVOKABLE static QColor chatBackground(bool isDarkMode);
    Q_INVOKABLE static QColor userMessageBackground(bool isDarkMode);
    Q_INVOKABLE static QColor userMessageForeground(bool isDarkMode);
    Q_INVOKABLE static QColor sidebarBackground(bool isDarkMode);
    Q_INVOKABLE static QColor sheetBackground(bool isDarkMode);
    // Text on the chat background: white or black.
    Q_INVOKABLE static QColor primary(bool isDarkMode) { return isDarkMode ? Qt::white : Qt::black; }
    // primary() at an opacity.
    Q_INVOKABLE static QColor primary(bool isDarkMode, double opacity);
    Q_INVOKABLE static QColor secondary(bool isDarkMode);
    // Any colour at an opacity.
    Q_INVOKABLE static QColor withOpacity(const QColor& color, double opacity);
    // A colour from hexadecimal text (see HexColor).
    Q_INVOKABLE static QColor hex(const QString& text);
};

}  // namespace quorvel
