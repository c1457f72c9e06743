#pragma once

#include "platform/UrlOpener.h"

#include <QList>

namespace quorvel::test {

// Records the addresses that would have reached the system.
class FakeUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened;

protected:
    bool openExternally(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};

}  // namespace quorvel::test
