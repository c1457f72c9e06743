#pragma once

#include <QUrl>

namespace quorvel {

// Opens addresses that come from service data: links in answers (which web
// pages the model read can steer), citation targets, source and fetched-page
// rows. Only http, https and mailto addresses are handed to the system; a
// file:, smb: or custom-scheme address is ignored, so one click on a hostile
// link cannot open a local file or start another application.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens url when its scheme is one of the three; returns whether it was
    // handed to the system.
    bool open(const QUrl& url);
    static bool isOpenable(const QUrl& url);

protected:
    virtual bool openExternally(const QUrl& url) = 0;
};

// The system's handler for the address (the browser, the mail program).
class DesktopUrlOpener final : public UrlOpener {
protected:
    bool openExternally(const QUrl& url) override;
};

}  // namespace quorvel
