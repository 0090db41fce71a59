// SPDX-License-Identifier: GPL-3.0-or-later
// The program's number conventions: rounding to 16-bit whole numbers, what counts as a
// number in a text box, how numbers are written, and the variant value of the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <QString>

namespace duo {

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
[[nodiscard]] double roundHalfEven(double v);

// The conversion of typed numbers and quotients: round half to even into a 16-bit signed
// whole number. Empty when the rounded value does not fit (or v is not finite).
[[nodiscard]] std::optional<std::int16_t> CInt(double v);

// True when the text reads as a decimal number: optional sign, digits with an optional
// point, surrounding blanks (spaces or tabs). "1.", ".5", " -3 " count; "", "-", "1e3",
// "1,5" and "0x10" do not.
[[nodiscard]] bool isNumeric(const QString& text);

// The value of a numeric text; empty when the text is not numeric.
[[nodiscard]] std::optional<double> numericValue(const QString& text);

// The shortest plain decimal form: 12, 12.5, -3 (ASCII minus, no exponent, no "-0").
[[nodiscard]] QString formatNumber(double v);

// A value that is empty, a number or a text.
class Variant {
public:
    Variant() = default;
    Variant(double number) : value_(number) {}
    Variant(int number) : value_(static_cast<double>(number)) {}
    Variant(const QString& text) : value_(text) {}
    Variant(const char* text) : value_(QString::fromUtf8(text)) {}

    [[nodiscard]] bool isEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    [[nodiscard]] bool isNumber() const { return std::holds_alternative<double>(value_); }
    [[nodiscard]] bool isText() const { return std::holds_alternative<QString>(value_); }

    // A number as it is; a numeric text by its value; empty as 0. A text that is not
    // numeric has no numeric value.
    [[nodiscard]] std::optional<double> toNumber() const;
    // A number in the shortest plain decimal form; a text as it stands; empty as "".
    [[nodiscard]] QString toText() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, double, QString> value_;
};

} // namespace duo
