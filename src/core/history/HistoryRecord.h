#pragma once

#include "models/Chat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <string_view>

namespace quorvel {

// A conversation's stored form and what the store derives from it. The stored
// form is the record's own JSON coding (the form `record chat decode` writes),
// so a saved conversation reads the same anywhere the record is understood.
class HistoryRecord {
public:
    // Compact UTF-8 JSON of the record.
    static QByteArray encode(const Chat& chat);
    // Decodes stored or imported JSON text as the records' coding does, with
    // the limits for outside JSON. Throws DecodingError.
    static Chat decode(std::string_view json);

    // The conversation as it is at rest: nothing loading, streaming or
    // thinking, searches that never ended marked failed, and an answer that an
    // interrupted run left without any text, reasoning or error dropped, so
    // the conversation ends with its user message (or goes on into another
    // version of that answer); an answer still arriving (the conversation has
    // an active stream: the message made last, shown or not) that has
    // something to show is marked interrupted.
    static Chat settled(Chat chat);

    // Where a message's text starts in the search text.
    struct SearchPart {
        qsizetype start = 0;
        QString messageId;
    };
    // The text that search sees: the text of every message, those of the
    // shown path first and then every other version, citation links reduced
    // to their numbers. With parts, where each message's text starts, in
    // order.
    static QString searchText(const Chat& chat, QList<SearchPart>* parts = nullptr);
    // Whether a stored record holds other versions of its messages, told
    // without decoding it.
    static bool hasOtherVersions(QByteArrayView record);

    enum class CitationForm {
        number,            // [N]
        numberAndAddress,  // [N](URL)
    };
    // Rewrites the internal citation links «[N](#cite-N~URL~TITLE)» that
    // answers carry into plain Markdown; other text is kept as it is.
    static QString plainCitations(const QString& text, CitationForm form);
};

}  // namespace quorvel
