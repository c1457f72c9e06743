#pragma once

#include <QString>

namespace quorvel {

// The plain-text slot of the system clipboard, which the copy actions write.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// The system's clipboard (needs a GUI application).
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

}  // namespace quorvel
