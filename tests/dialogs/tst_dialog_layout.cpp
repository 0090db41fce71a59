// SPDX-License-Identifier: GPL-3.0-or-later
// The secondary windows built from control tables, as a user sees them: every control
// inside its window, and no label, view or shape lying over a button or box it overlaps.

#include <functional>

#include <QTest>

#include "dialogs/retrievefile.h"
#include "tests/support/layoutcheck.h"

using namespace duo;

using WindowMaker = std::function<QWidget*()>;
Q_DECLARE_METATYPE(WindowMaker)

class tst_DialogLayout : public QObject {
    Q_OBJECT
private slots:
    void windowsAsShown_data();
    void windowsAsShown();
};

void tst_DialogLayout::windowsAsShown_data()
{
    QTest::addColumn<WindowMaker>("make");
    QTest::newRow("file chooser, open") << WindowMaker([] {
        retrievefile* w = retrievefile::instance();
        w->SETOpenRetrieveFile(QStringLiteral("*.gif;*.bmp;*.jpg"));
        return w;
    });
    QTest::newRow("file chooser, save") << WindowMaker([] {
        retrievefile* w = retrievefile::instance();
        w->SETSaveRetrieveFile(QStringLiteral("*.BMP;*.bmp"));
        return w;
    });
}

void tst_DialogLayout::windowsAsShown()
{
    QFETCH(WindowMaker, make);
    QWidget* w = make();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QVERIFY(!test::namedControls(w).isEmpty());
    QStringList faults = test::outsideTheirParent(w);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    faults = test::drawnAboveInput(w);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    w->hide();
}

QTEST_MAIN(tst_DialogLayout)
#include "tst_dialog_layout.moc"
