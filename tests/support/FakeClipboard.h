#pragma once

#include "platform/Clipboard.h"

namespace quorvel::test {

// A clipboard that only remembers, so tests never touch the system's.
class FakeClipboard final : public Clipboard {
public:
    void setText(const QString& text) override
    {
        m_text = text;
        ++writes;
    }
    QString text() const override { return m_text; }
    int writes = 0;

private:
    QString m_text;
};

}  // namespace quorvel::test
