#pragma once

#include "models/JsonCoding.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <variant>

namespace quorvel {

// The request body of POST /responses. Absent members are left out of the
// written object, never written as null.
struct CreateModelResponseQuery {
    // {"type": "input_text", "text": ...}
    struct InputText {
        QString text;
        bool operator==(const InputText&) const = default;
    };
    // {"type": "input_image", "image_url"?, "file_id"?, "detail"}; detail is always written.
    struct InputImage {
        enum class Detail { high, low, auto_ };
        std::optional<QString> imageUrl;
        std::optional<QString> fileId;
        Detail detail = Detail::auto_;
        bool operator==(const InputImage&) const = default;
    };
    // {"type": "input_file", ...}; the app does not send files this way.
    struct InputFile {
        std::optional<QString> fileData;
        std::optional<QString> fileId;
        std::optional<QString> fileUrl;
        std::optional<QString> filename;
        bool operator==(const InputFile&) const = default;
    };
    using InputContent = std::variant<InputText, InputImage, InputFile>;

    struct EasyInputMessage {
        enum class Role { user, assistant, system, developer };
        Role role = Role::user;
        // textInput (a bare JSON string) or inputItemContentList.
        std::variant<QString, QList<InputContent>> content;
        std::optional<QString> type = QStringLiteral("message");
        bool operator==(const EasyInputMessage&) const = default;
    };
    // {"type": "item_reference", "id": ...}
    struct ItemReference {
        QString id;
        bool operator==(const ItemReference&) const = default;
    };
    // Any other input item of the published schema, written as given.
    struct Item {
        Json json;
        bool operator==(const Item&) const = default;
    };
    using InputItem = std::variant<EasyInputMessage, Item, ItemReference>;
    // textInput (a bare JSON string) or inputItemList.
    using Input = std::variant<QString, QList<InputItem>>;

    struct WebSearchTool {
        QString type = QStringLiteral("web_search_preview");
        std::optional<Json> userLocation;
        std::optional<QString> searchContextSize;  // "low", "medium" or "high"
        bool operator==(const WebSearchTool&) const = default;
    };
    // Another tool kind of the published schema, written as given.
    struct OtherTool {
        Json json;
        bool operator==(const OtherTool&) const = default;
    };
    using Tool = std::variant<WebSearchTool, OtherTool>;

    Input input = QList<InputItem>{};
    QString model;
    std::optional<QString> instructions;
    std::optional<qint64> maxOutputTokens;
    std::optional<bool> stream;
    std::optional<QList<Tool>> tools;
    std::optional<QList<QString>> include;
    std::optional<bool> background;
    std::optional<std::map<QString, QString>> metadata;
    std::optional<bool> parallelToolCalls;
    std::optional<QString> previousResponseId;
    std::optional<Json> prompt;
    std::optional<Json> reasoning;
    std::optional<QString> serviceTier;
    std::optional<bool> store;
    std::optional<double> temperature;
    std::optional<Json> text;
    std::optional<Json> toolChoice;  // a text or an object
    std::optional<double> topP;
    std::optional<QString> truncation;
    std::optional<QString> user;

    bool operator==(const CreateModelResponseQuery&) const = default;

    // The exact body bytes the client sends.
    QByteArray encoded() const;
};

// The JSON forms as written on the wire.
Json toJson(const CreateModelResponseQuery& q);
Json toJson(const CreateModelResponseQuery::InputContent& c);
Json toJson(const CreateModelResponseQuery::EasyInputMessage& m);
Json toJson(const CreateModelResponseQuery::InputItem& i);
Json toJson(const CreateModelResponseQuery::Tool& t);

}  // namespace quorvel
