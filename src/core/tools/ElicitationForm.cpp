/*
 * Reads a tool server's JSON schema into a list of Field records, then checks what the user
 * entered against them. fromSchema walks "properties" in the schema's order, types each property
 * with fieldType, and takes its bounds from number and count and its options from readOptions. Any
 * property outside the supported kinds rejects the whole form with one shared sentence. complete
 * looks up each field in the entered object, falls back to the default when the value is empty,
 * skips empty optional fields and runs coerce, stopping at the first value that does not fit. Its
 * result is a plain json, so its keys come out sorted rather than in form order.
 */
#include "tools/ElicitationForm.h"

#include <cmath>

namespace quorvel {

namespace {

using nlohmann::json;
using ojson = nlohmann::ordered_json;
using Field = ElicitationForm::Field;

// A missing key and a non-string value both give an empty text, so a numeric "title" reads as no
// title.
QString text(const ojson& j, const char* key)
{
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Any JSON number, whole or fractional, is read as a double; every other kind gives nothing.
std::optional<double> number(const ojson& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// Options given as {"enum": [...]} (with the older "enumNames"), or as
// {"oneOf"/"anyOf": [{"const": ..., "title": ...}]}. False when the list is
// there but is not a list of texts.
bool readOptions(const ojson& j, Field* field)
{
    // When "enum" is present, oneOf and anyOf are never looked at. A non-array enumNames is
    // ignored, and its non-string entries become empty titles, which optionLabels replaces with
    // the value.
    if (const auto values = j.find("enum"); values != j.end()) {
        if (!values->is_array())
            return false;
        for (const ojson& v : *values) {
            if (!v.is_string())
                return false;
            field->options << QString::fromStdString(v.get<std::string>());
        }
        if (const auto names = j.find("enumNames"); names != j.end() && names->is_array()) {
            for (const ojson& n : *names)
                field->optionTitles << (n.is_string() ? QString::fromStdString(n.get<std::string>()) : QString());
        }
        return true;
    }
    // oneOf is tried before anyOf, and only the first one present is used. Each alternative must
    // be an object with a string "const"; a missing title leaves an empty one.
    for (const char* key : {"oneOf", "anyOf"}) {
        const auto alternatives = j.find(key);
        if (alternatives == j.end())
            continue;
        if (!alternatives->is_array())
            return false;
        for (const ojson& a : *alternatives) {
            const auto value = a.is_object() ? a.find("const") : a.end();
            if (!a.is_object() || value == a.end() || !value->is_string())
                return false;
            field->options << QString::fromStdString(value->get<std::string>());
            field->optionTitles << text(a, "title");
        }
        return true;
    }
    // With none of the three keys the field simply has no options, which is accepted.
    return true;
}

QString characters(int n)
{
    // For example, 1 gives "1 character" and 5 gives "5 characters".
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? QStringLiteral("character") : QStringLiteral("characters"));
}

std::optional<int> count(const ojson& j, const char* key)
{
    const auto it = j.find(key);
    // A negative count, or one above 1e9, is treated as absent, which keeps the int conversion in
    // range. Fractions truncate, so 2.7 becomes 2.
    if (it == j.end() || !it->is_number() || it->get<double>() < 0 || it->get<double>() > 1.0e9)
        return std::nullopt;
    return int(it->get<double>());
}

std::optional<Field::Type> fieldType(const QString& type)
{
    if (type == QLatin1String("string"))
        return Field::Type::text;
    if (type == QLatin1String("number"))
        return Field::Type::number;
    if (type == QLatin1String("integer"))
        return Field::Type::integer;
    if (type == QLatin1String("boolean"))
        return Field::Type::boolean;
    if (type == QLatin1String("array"))
        return Field::Type::choices;
    return std::nullopt;
}

bool isEmpty(const json& value)
{
    // Only null and "" count as empty; false, 0 and an empty array are real values.
    return value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty());
}

// The value as the field's type wants it; forms hand numbers and switches
// over as text too.
std::optional<json> coerce(const Field& field, const json& value, QString* problem)
{
    // problem is written only on the failing paths and is dereferenced without a check, so it must
    // not be null.
    const QString label = field.label();
    switch (field.type) {
    case Field::Type::text:
        if (!value.is_string()) {
            *problem = QStringLiteral("\"%1\" must be text.").arg(label);
            return std::nullopt;
        }
        // A text field with options must match one of them exactly, and its length bounds are then
        // not checked.
        if (!field.options.isEmpty() && !field.options.contains(QString::fromStdString(value.get<std::string>()))) {
            *problem = QStringLiteral("\"%1\" must be one of: %2.")
                           .arg(label, field.optionLabels().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        if (field.options.isEmpty()) {
            // The length is counted in UTF-16 units, so a character outside the Basic Multilingual
            // Plane counts as two.
            const qsizetype length = QString::fromStdString(value.get<std::string>()).length();
            if (field.minimumCount && length < *field.minimumCount) {
                *problem =
                    QStringLiteral("\"%1\" must be at least %2 long.").arg(label, characters(*field.minimumCount));
                return std::nullopt;
            }
            if (field.maximumCount && length > *field.maximumCount) {
                *problem =
                    QStringLiteral("\"%1\" must be at most %2 long.").arg(label, characters(*field.maximumCount));
                return std::nullopt;
            }
        }
        return value;
    case Field::Type::number:
    case Field::Type::integer: {
        double n = 0;
        bool ok = false;
        if (value.is_number()) {
            n = value.get<double>();
            ok = true;
        } else if (value.is_string()) {
            // The text is trimmed before parsing, so " 42 " gives 42. A failed parse leaves ok
            // false.
            n = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        }
        const bool integer = field.type == Field::Type::integer;
        // A whole number must have no fraction and a magnitude of at most 9e15. That is inside the
        // range where a double holds every whole number exactly, so the int64 cast below is exact:
        // "3.0" passes as 3, while "3.5" fails.
        if (!ok || !std::isfinite(n) || (integer && (n != std::floor(n) || std::fabs(n) > 9.0e15))) {
            *problem = integer ? QStringLiteral("\"%1\" must be a whole number.").arg(label)
                               : QStringLiteral("\"%1\" must be a number.").arg(label);
            return std::nullopt;
        }
        if (field.minimum && n < *field.minimum) {
            *problem = QStringLiteral("\"%1\" must be at least %2.").arg(label).arg(*field.minimum);
            return std::nullopt;
        }
        if (field.maximum && n > *field.maximum) {
            *problem = QStringLiteral("\"%1\" must be at most %2.").arg(label).arg(*field.maximum);
            return std::nullopt;
        }
        // The number sent back follows the field's type, so "7" entered for an integer goes out as
        // the number 7.
        return integer ? json(static_cast<std::int64_t>(n)) : json(n);
    }
    case Field::Type::boolean:
        if (value.is_boolean())
            return value;
        // Only the exact lowercase texts "true" and "false" are converted; "yes" or "1" fails.
        if (value == "true" || value == "false")
            return json(value == "true");
        *problem = QStringLiteral("\"%1\" must be yes or no.").arg(label);
        return std::nullopt;
    case Field::Type::choices:
        if (value.is_array()) {
            bool fits = true;
            // fits turns false for good at the first element that is not a string, or that is not
            // among the options. When there are no options, any strings are accepted.
            for (const json& v : value)
                fits =
                    fits && v.is_string() &&
                    (field.options.isEmpty() || field.options.contains(QString::fromStdString(v.get<std::string>())));
            // The item-count bounds are checked only when every element fits. A non-array value or
            // a misfit falls through to the general sentence below.
            if (fits && field.minimumCount && int(value.size()) < *field.minimumCount) {
                *problem = QStringLiteral("Choose at least %1 for \"%2\".").arg(*field.minimumCount).arg(label);
                return std::nullopt;
            }
            if (fits && field.maximumCount && int(value.size()) > *field.maximumCount) {
                *problem = QStringLiteral("Choose at most %1 for \"%2\".").arg(*field.maximumCount).arg(label);
                return std::nullopt;
            }
            if (fits)
                return value;
        }
        *problem = QStringLiteral("\"%1\" must be a selection of: %2.")
                       .arg(label, field.optionLabels().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // The switch covers every Type, so this return is reached by no listed type, and it leaves
    // problem untouched.
    return std::nullopt;
}

}  // namespace

QStringList ElicitationForm::Field::optionLabels() const
{
    QStringList labels;
    for (qsizetype i = 0; i < options.size(); ++i)
        labels << (i < optionTitles.size() && !optionTitles[i].isEmpty() ? optionTitles[i] : options[i]);
    return labels;
}

std::optional<ElicitationForm> ElicitationForm::fromSchema(const json& schema, QString* problem)
{
    // The conversion keeps the json's own key order, which is sorted, so fields built from a json
    // come in alphabetical order.
    return fromSchema(ojson(schema), problem);
}

std::optional<ElicitationForm> ElicitationForm::fromSchema(const ojson& schema, QString* problem)
{
    const QString notFlat = QStringLiteral("The tool server asked for a form that is not a flat list of fields.");
    // A missing "type" defaults to null, which fails the comparison with "object".
    if (!schema.is_object() || schema.value("type", ojson()) != "object") {
        *problem = notFlat;
        return std::nullopt;
    }
    QStringList required;
    // Names that are not strings are skipped, and names that match no property have no effect.
    if (const auto names = schema.find("required"); names != schema.end() && names->is_array()) {
        for (const ojson& n : *names) {
            if (n.is_string())
                required << QString::fromStdString(n.get<std::string>());
        }
    }
    ElicitationForm form;
    const auto properties = schema.find("properties");
    // A schema without "properties" gives a form with no fields and leaves problem untouched.
    if (properties == schema.end())
        return form;
    if (!properties->is_object()) {
        *problem = notFlat;
        return std::nullopt;
    }
    for (const auto& [key, property] : properties->items()) {
        Field field;
        field.name = QString::fromStdString(key);
        // A non-object property gets no type, and untypedChoice also needs an object, so such a
        // property rejects the form.
        const auto type = property.is_object() ? fieldType(text(property, "type")) : std::nullopt;
        // A choice given only as oneOf/anyOf may leave out "type": it is text.
        const bool untypedChoice =
            property.is_object() && !property.contains("type") &&
            (property.contains("oneOf") || property.contains("anyOf") || property.contains("enum"));
        if (!type && !untypedChoice) {
            *problem = notFlat;
            return std::nullopt;
        }
        // A choice with no type becomes a text field.
        field.type = type.value_or(Field::Type::text);
        field.title = text(property, "title");
        field.description = text(property, "description");
        field.required = required.contains(field.name);
        field.minimum = number(property, "minimum");
        field.maximum = number(property, "maximum");
        const bool choices = field.type == Field::Type::choices;
        // The keys read depend on the type. Fields that are not choices, numbers included, read
        // minLength and maxLength, yet coerce uses those counts only for text.
        field.minimumCount = count(property, choices ? "minItems" : "minLength");
        field.maximumCount = count(property, choices ? "maxItems" : "maxLength");
        // A multiple choice reads its options from "items", where a missing "items" gives an empty
        // object and so no options. Every other type reads them from the property itself, so an
        // enum with non-string values rejects even a number field.
        const ojson options = field.type == Field::Type::choices ? property.value("items", ojson::object()) : property;
        if (!options.is_object() || !readOptions(options, &field)) {
            *problem = notFlat;
            return std::nullopt;
        }
        // The default is stored unchecked; it is only tested against the field when complete falls
        // back to it.
        if (const auto value = property.find("default"); value != property.end())
            field.defaultValue = json(*value);
        form.m_fields << std::move(field);
    }
    return form;
}

std::optional<json> ElicitationForm::complete(const json& entered, QString* problem) const
{
    json content = json::object();
    for (const Field& field : m_fields) {
        json value;
        // An entered value that is not an object leaves every field empty.
        if (entered.is_object()) {
            if (const auto it = entered.find(field.name.toStdString()); it != entered.end())
                value = *it;
        }
        // The default is applied before the required check, so a required field with a default
        // passes when left empty, but its default must still get through coerce.
        if (isEmpty(value))
            value = field.defaultValue;
        if (isEmpty(value)) {
            if (field.required) {
                *problem = QStringLiteral("Fill in \"%1\".").arg(field.label());
                return std::nullopt;
            }
            continue;
        }
        auto fitted = coerce(field, value, problem);
        if (!fitted)
            return std::nullopt;
        content[field.name.toStdString()] = std::move(*fitted);
    }
    return content;
}

}  // namespace quorvel
