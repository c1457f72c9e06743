#pragma once

#include <QChar>
#include <QString>
#include <QTextFormat>

#include <optional>

namespace quorvel {

// Objects that flow inside Markdown text, such as inline formulas. In the
// Markdown source each stands as one placeholder character from the private
// use area, so the parser treats it like a letter: it can sit in a sentence,
// a list item, a heading, a quote or an emphasis span. The document builder
// asks the source what to put in its place, given the character format there.
class InlineObjectSource {
public:
    // How many objects one text can hold.
    static constexpr int kCapacity = 0x1900;
    static QChar placeholder(int index) { return QChar(char16_t(kFirst + index)); }
    // The object index a character stands for, or -1.
    static int indexOf(QChar c)
    {
        const int offset = int(c.unicode()) - int(kFirst);
        return offset >= 0 && offset < kCapacity ? offset : -1;
    }

    struct Object {
        // An image to insert (its resource already added to the document),
        std::optional<QTextImageFormat> image;
        // or else this text in its place.
        QString text;
    };

    virtual ~InlineObjectSource() = default;
    virtual int count() const = 0;
    virtual Object objectAt(int index, const QTextCharFormat& format) = 0;

private:
    static constexpr char16_t kFirst = 0xE000;
};

}  // namespace quorvel
