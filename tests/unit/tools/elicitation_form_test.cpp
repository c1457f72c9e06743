/*
 * Tests ElicitationForm, which reads a flat JSON object schema into a list of fields and then
 * completes entered values into content checked against that schema. One shared schema covers text
 * with a format and length limits, a bounded integer, a number, a boolean, enum and oneOf choices,
 * and a multi-select array whose items are anyOf constants. A parameterised table of entries
 * checks defaults, conversion of form text into numbers and booleans, dropped unknown names, and
 * each problem sentence. Two more tests check the fields read from the schema and the schemas
 * refused as not flat.
 */
#include "tools/ElicitationForm.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using nlohmann::json;

// name and email are required, but name has a default, so only email must be entered. Problem
// sentences use a field's title when it has one and its property name otherwise, as for email.
const json schema = {{"type", "object"},
                     {"properties",
                      {{"name", {{"type", "string"}, {"title", "Name"}, {"default", "Ada"}}},
                       {"email", {{"type", "string"}, {"format", "email"}, {"maxLength", 12}}},
                       {"code", {{"type", "string"}, {"title", "Code"}, {"minLength", 2}}},
                       {"age", {{"type", "integer"}, {"title", "Age"}, {"minimum", 0}, {"maximum", 150}}},
                       {"ratio", {{"type", "number"}, {"default", 0.5}}},
                       {"subscribe", {{"type", "boolean"}, {"title", "Subscribe"}, {"default", false}}},
                       {"size", {{"type", "string"}, {"title", "Size"}, {"enum", {"S", "M", "L"}}}},
                       {"colour",
                        {{"type", "string"},
                         {"title", "Colour"},
                         {"oneOf", {{{"const", "r"}, {"title", "Red"}}, {{"const", "g"}, {"title", "Green"}}}}}},
                       {"toppings",
                        {{"type", "array"},
                         {"title", "Toppings"},
                         {"minItems", 1},
                         {"maxItems", 2},
                         {"items",
                          {{"anyOf",
                            {{{"const", "ham"}, {"title", "Ham"}},
                             {{"const", "egg"}, {"title", "Egg"}},
                             {{"const", "kale"}, {"title", "Kale"}}}}}}}}}},
                     {"required", {"name", "email"}}};

// problem is only compared when content is null; successful rows leave it empty.
struct FillCase {
    const char* name;
    json entered;
    // Null when a problem is expected instead.
    json content;
    const char* problem;
};

class FormFilling : public ::testing::TestWithParam<FillCase> {};

TEST_P(FormFilling, AppliesDefaultsAndChecksTypesAndChoices)
{
    QString problem;
    // The same problem string receives messages from both fromSchema and complete.
    const auto form = ElicitationForm::fromSchema(schema, &problem);
    ASSERT_TRUE(form) << problem.toStdString();
    const FillCase& c = GetParam();
    const auto content = form->complete(c.entered, &problem);
    if (c.content.is_null()) {
        // The streamed message is evaluated only when the expectation fails, which is exactly when
        // content holds a value, so the dereference is reached only then.
        EXPECT_FALSE(content) << content->dump();
        EXPECT_EQ(problem, QString::fromUtf8(c.problem));
    } else {
        ASSERT_TRUE(content) << problem.toStdString();
        EXPECT_EQ(*content, c.content);
    }
}

// Every successful result carries these three defaulted fields, even when they were not entered.
// age has no default, so it is absent unless entered.
const json defaults = {{"name", "Ada"}, {"ratio", 0.5}, {"subscribe", false}};

// update overwrites keys already in base and adds the rest, on a copy of base.
json with(json base, const json& more)
{
    base.update(more);
    return base;
}

// An empty string or null counts as not entered and takes the default. Number text is trimmed ("
// 42 " gives 42), and "true" becomes a boolean but "yes" is refused. A choice must be the const,
// not its title, though the problem lists titles. An empty text skips minLength, and the
// fifteen-character email breaks maxLength 12.
INSTANTIATE_TEST_SUITE_P(
    Answers, FormFilling,
    ::testing::Values(
        FillCase{"EmptyFieldsTakeDefaults",
                 {{"email", "a@b.c"}, {"name", ""}, {"age", nullptr}},
                 with(defaults, {{"email", "a@b.c"}}),
                 ""},
        FillCase{"EnteredValuesWin",
                 {{"email", "a@b.c"}, {"name", "Bo"}, {"subscribe", true}},
                 with(defaults, {{"email", "a@b.c"}, {"name", "Bo"}, {"subscribe", true}}),
                 ""},
        FillCase{"TextFromAFormBecomesNumbers",
                 {{"email", "e"}, {"age", " 42 "}, {"ratio", "0.25"}, {"subscribe", "true"}},
                 with(defaults, {{"email", "e"}, {"age", 42}, {"ratio", 0.25}, {"subscribe", true}}),
                 ""},
        FillCase{"UnknownNamesAreDropped", {{"email", "e"}, {"admin", true}}, with(defaults, {{"email", "e"}}), ""},
        FillCase{"Choices",
                 {{"email", "e"}, {"size", "M"}, {"colour", "g"}, {"toppings", {"egg", "ham"}}},
                 with(defaults, {{"email", "e"}, {"size", "M"}, {"colour", "g"}, {"toppings", {"egg", "ham"}}}),
                 ""},
        FillCase{"RequiredWithoutDefault", {{"email", ""}}, nullptr, "Fill in \"email\"."},
        FillCase{"NothingEntered", nullptr, nullptr, "Fill in \"email\"."},
        FillCase{"FractionForInteger", {{"email", "e"}, {"age", 4.5}}, nullptr, "\"Age\" must be a whole number."},
        FillCase{"BelowMinimum", {{"email", "e"}, {"age", -1}}, nullptr, "\"Age\" must be at least 0."},
        FillCase{"AboveMaximum", {{"email", "e"}, {"age", "151"}}, nullptr, "\"Age\" must be at most 150."},
        FillCase{"NumberForText", {{"email", 5}}, nullptr, "\"email\" must be text."},
        FillCase{"NotAChoice", {{"email", "e"}, {"size", "XL"}}, nullptr, "\"Size\" must be one of: S, M, L."},
        FillCase{"TitleIsNotTheValue",
                 {{"email", "e"}, {"colour", "Red"}},
                 nullptr,
                 "\"Colour\" must be one of: Red, Green."},
        FillCase{"NotAllChosen",
                 {{"email", "e"}, {"toppings", {"ham", "spam"}}},
                 nullptr,
                 "\"Toppings\" must be a selection of: Ham, Egg, Kale."},
        FillCase{"TooFewChosen",
                 {{"email", "e"}, {"toppings", json::array()}},
                 nullptr,
                 "Choose at least 1 for \"Toppings\"."},
        FillCase{"TooManyChosen",
                 {{"email", "e"}, {"toppings", {"ham", "egg", "kale"}}},
                 nullptr,
                 "Choose at most 2 for \"Toppings\"."},
        FillCase{
            "TextTooLong", {{"email", "ada@example.org"}}, nullptr, "\"email\" must be at most 12 characters long."},
        FillCase{"TextTooShortButEmptyIsLeftOut", {{"email", "e"}, {"code", ""}}, with(defaults, {{"email", "e"}}), ""},
        FillCase{
            "TextTooShort", {{"email", "e"}, {"code", "x"}}, nullptr, "\"Code\" must be at least 2 characters long."},
        FillCase{"SwitchAsWord", {{"email", "e"}, {"subscribe", "yes"}}, nullptr, "\"Subscribe\" must be yes or no."}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(ElicitationForm, ReadsTheFieldsAFormShows)
{
    QString problem;
    const auto form = ElicitationForm::fromSchema(schema, &problem);
    ASSERT_TRUE(form);
    // Nine properties give nine fields, in whatever order the form keeps them.
    ASSERT_EQ(form->fields().size(), 9);
    // A name not in the form gives a default Field, so the checks below fail instead of crashing.
    const auto field = [&form](const char* name) {
        for (const auto& f : form->fields()) {
            if (f.name == QLatin1String(name))
                return f;
        }
        return ElicitationForm::Field{};
    };
    EXPECT_TRUE(field("email").required);
    EXPECT_FALSE(field("age").required);
    EXPECT_EQ(field("name").defaultValue, "Ada");
    // For oneOf, options hold the const values and optionTitles hold the titles at matching
    // positions.
    EXPECT_EQ(field("colour").options, (QStringList{"r", "g"}));
    EXPECT_EQ(field("colour").optionTitles, (QStringList{"Red", "Green"}));
    EXPECT_EQ(field("toppings").type, ElicitationForm::Field::Type::choices);
    EXPECT_EQ(field("toppings").options, (QStringList{"ham", "egg", "kale"}));
    EXPECT_EQ(field("toppings").minimumCount, 1);
    EXPECT_EQ(field("toppings").maximumCount, 2);
    // A text field's maxLength is reported through maximumCount, the same member that holds an
    // array's maxItems.
    EXPECT_EQ(field("email").maximumCount, 12);
}

TEST(ElicitationForm, RefusesSchemasThatAreNotFlat)
{
    // Each schema breaks flatness in a different way: a non-object root, a nested object, a null
    // type, enum values that are not text, a property or items that is not an object, and a root
    // that is not an object at all.
    const std::vector<json> schemas = {
        {{"type", "array"}},
        {{"type", "object"}, {"properties", {{"address", {{"type", "object"}}}}}},
        {{"type", "object"}, {"properties", {{"x", {{"type", "null"}}}}}},
        {{"type", "object"}, {"properties", {{"x", {{"type", "string"}, {"enum", {1, 2}}}}}}},
        {{"type", "object"}, {"properties", {{"x", "string"}}}},
        {{"type", "object"}, {"properties", {{"x", {{"type", "array"}, {"items", "string"}}}}}},
        "form",
    };
    for (const json& s : schemas) {
        QString problem;
        EXPECT_FALSE(ElicitationForm::fromSchema(s, &problem)) << s.dump();
        EXPECT_EQ(problem, QStringLiteral("The tool server asked for a form that is not a flat list of fields."));
    }
}

}  // namespace
}  // namespace quorvel
