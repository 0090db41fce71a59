// SPDX-License-Identifier: GPL-3.0-or-later
// expected_anaglyph RIGHT LEFT DX OUT: writes the Blue/Red anaglyph a user expects from two
// eye picture files and an x offset, for checks made outside a Qt test.
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "tests/e2e/anaglyph_oracle.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    bool ok = false;
    const int dx = a.size() == 5 ? a[3].toInt(&ok) : 0;
    if (!ok || dx < 0) {
        std::fprintf(stderr, "usage: expected_anaglyph RIGHT LEFT DX OUT\n");
        return 2;
    }
    const QImage right = duo::test::readPicture(a[1]);
    const QImage left = duo::test::readPicture(a[2]);
    if (right.isNull() || left.isNull() || right.size() != left.size() || dx >= right.width()) {
        std::fprintf(stderr, "expected_anaglyph: two readable pictures of one size, wider than DX, are needed\n");
        return 1;
    }
    return duo::test::expectedAnaglyph(right, left, true, dx).save(a[4], "BMP") ? 0 : 1;
}
