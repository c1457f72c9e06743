#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace quorvel {

// The form a tool server asks the user to fill in (elicitation in form
// mode): a flat list of fields read from the requested schema, and the
// check of what the user entered before it goes back as an accepted answer.
class ElicitationForm {
public:
    struct Field {
        enum class Type { text, number, integer, boolean, choices };

        QString name;
        QString title;
        QString description;
        Type type = Type::text;
        bool required = false;
        // Null when the schema gives none.
        nlohmann::json defaultValue;
        // The allowed values of a single choice (text) or of a multiple one
        // (choices), with their titles where the schema gives them.
        QStringList options;
        QStringList optionTitles;
        std::optional<double> minimum;
        std::optional<double> maximum;
        // Characters of a text, or items of a multiple choice.
        std::optional<int> minimumCount;
        std::optional<int> maximumCount;

        // The title, or the name where there is none: what a sentence names.
        QString label() const { return title.isEmpty() ? name : title; }
        // The options as a person reads them: their titles where given.
        QStringList optionLabels() const;
        bool operator==(const Field&) const = default;
    };

    // The form, or nothing with a sentence when the schema is not a flat
    // object of the kinds of fields forms have. The fields come in the
    // schema's order, which only an ordered_json keeps (a json sorts them).
    static std::optional<ElicitationForm> fromSchema(const nlohmann::ordered_json& schema, QString* problem);
    static std::optional<ElicitationForm> fromSchema(const nlohmann::json& schema, QString* problem);

    const QList<Field>& fields() const { return m_fields; }

    // What an accepted answer sends: the entered values, each field left
    // empty (absent, null or "") taking the schema's default, checked against
    // the fields' types, choices and bounds. Names the form does not have are
    // dropped. Nothing, with a sentence, when a value does not fit.
    std::optional<nlohmann::json> complete(const nlohmann::json& entered, QString* problem) const;

private:
    QList<Field> m_fields;
};

}  // namespace quorvel
