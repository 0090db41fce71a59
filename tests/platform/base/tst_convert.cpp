// SPDX-License-Identifier: GPL-3.0-or-later
// Number conventions: rounding halves to even into 16 bits, what a numeric text is, the
// shortest plain decimal form, and the variant value.

#include <QTest>

#include "platform/base/convert.h"

using namespace duo;

// Checks CInt, isNumeric, numericValue, formatNumber and Variant against fixed expectations. Qt
// Test fills a table from each _data slot and then runs the slot of the same name once per row, so
// a fetched column must match the name and type it was added with. The variant slot has no table
// and makes its checks in one pass. The slots share no state, so none depends on another having
// run.
class tst_Convert : public QObject {
    Q_OBJECT
private slots:
    void cint_data();
    void cint();
    void numericTexts_data();
    void numericTexts();
    void shortestDecimals_data();
    void shortestDecimals();
    void variant();
};

void tst_Convert::cint_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("fits");
    // Compared only where fits is true; the 0 in the other rows is a filler, not a result CInt has
    // to give.
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 to even 2") << 2.5 << true << 2;
    QTest::newRow("3.5 to even 4") << 3.5 << true << 4;
    QTest::newRow("-2.5 to even -2") << -2.5 << true << -2;
    QTest::newRow("-3.5 to even -4") << -3.5 << true << -4;
    QTest::newRow("0.5 to 0") << 0.5 << true << 0;
    QTest::newRow("2.4999") << 2.4999 << true << 2;
    QTest::newRow("2.5001") << 2.5001 << true << 3;
    QTest::newRow("1000/120") << 1000.0 / 120 << true << 8;
    QTest::newRow("largest") << 32767.0 << true << 32767;
    // The range applies to the rounded value: 32767.5 lies between odd 32767 and even 32768, so it
    // goes to 32768, one past the 16-bit maximum.
    QTest::newRow("32767.5 rounds out of range") << 32767.5 << false << 0;
    QTest::newRow("smallest") << -32768.0 << true << -32768;
    // The opposite case at the lower end: the tie between -32768 and -32769 goes to the even
    // -32768, which still fits, although the input itself is below the minimum.
    QTest::newRow("-32768.5 rounds to even -32768") << -32768.5 << true << -32768;
    QTest::newRow("-32769") << -32769.0 << false << 0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << 0;
    // NaN compares false with both bounds, so a check that only rejects values below or above the
    // range would let it through.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 0;
}

void tst_Convert::cint()
{
    QFETCH(double, value);
    QFETCH(bool, fits);
    QFETCH(int, expected);
    const auto r = CInt(value);
    QCOMPARE(r.has_value(), fits);
    if (fits)
        QCOMPARE(int(*r), expected);
}

void tst_Convert::numericTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "12" << true << 12.0;
    QTest::newRow("negative") << "-3" << true << -3.0;
    QTest::newRow("plus sign") << "+7" << true << 7.0;
    QTest::newRow("fraction") << "2.5" << true << 2.5;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "1." << true << 1.0;
    QTest::newRow("negative fraction") << "-2.5" << true << -2.5;
    QTest::newRow("surrounding blanks") << "  42\t " << true << 42.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blanks only") << "   " << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("trailing letter") << "5x" << false << 0.0;
    QTest::newRow("inner blank") << "1 2" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    // Narrower than the usual C++ and Qt parsers, which read this as 1000; handing the text
    // straight to one of them would break this row.
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
    QTest::newRow("blank after sign") << "- 3" << false << 0.0;
}

void tst_Convert::numericTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, value);
    QCOMPARE(isNumeric(text), numeric);
    // Both functions must agree on every row: a text is numeric exactly when it yields a value.
    const auto v = numericValue(text);
    QCOMPARE(v.has_value(), numeric);
    if (numeric)
        QCOMPARE(*v, value);
}

void tst_Convert::shortestDecimals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 12.0 << "12";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("negative with ASCII minus") << -3.0 << "-3";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero equals zero in a comparison but keeps its sign bit, which must not show up as
    // "-0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("shortest tenth") << 0.1 << "0.1";
    QTest::newRow("large, no exponent") << 1e20 << "100000000000000000000";
    QTest::newRow("small, no exponent") << 0.000125 << "0.000125";
}

void tst_Convert::shortestDecimals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value), text);
}

void tst_Convert::variant()
{
    const Variant empty;
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.toText(), QString());
    // An empty Variant counts as 0, whereas the empty text in the numericTexts table has no value.
    QCOMPARE(empty.toNumber(), std::optional<double>(0.0));

    const Variant number(120);
    QVERIFY(number.isNumber());
    QCOMPARE(number.toText(), QStringLiteral("120"));

    const Variant text(QStringLiteral(" 25 "));
    QVERIFY(text.isText());
    QCOMPARE(text.toNumber(), std::optional<double>(25.0));
    QCOMPARE(text.toText(), QStringLiteral(" 25 ")); // shown as stored

    QVERIFY(!Variant(QStringLiteral("abc")).toNumber().has_value());
    QVERIFY(Variant(120) != Variant(QStringLiteral("120"))); // a number is not its text
}

QTEST_APPLESS_MAIN(tst_Convert)
#include "tst_convert.moc"
