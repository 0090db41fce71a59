// SPDX-License-Identifier: GPL-3.0-or-later
// The glasses picker on settings of its own: what it shows at load, what each keystroke and
// choice writes, the "Flicker" choice's rules, hiding, and a layout with no text cut off.

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "dialogs/glassespick.h"
#include "platform/base/glasses.h"
#include "platform/ui/toolkit.h"

using namespace duo;

// Drives a settings window through simulated keys and clicks and checks what it writes back. A
// small struct stands for the owner of the settings; the picker is built from it, changes its
// values as the user types or chooses, and calls back when the flicker button should appear.
// Before each test or data row the struct is reset and a new picker made and shown, and afterwards
// the picker is destroyed. Tests therefore compare two things: the text or choice in the window
// and the value in the struct, which may differ on purpose. The last tests check geometry, colours
// and font sizes.
Q_DECLARE_METATYPE(duo::Variant)

namespace {

// The main window's side of the picker, with its start values.
struct MainSettings {
    std::int16_t GlassTyp = Glasses::BlueRed;
    // Starts as a number, but turns into the text "120" once a picker has loaded, so tests that
    // expect an unchanged rate compare with the text.
    Variant Flicker_Rate = 120;
    double MonitorDelay = 0;
    // Counts the calls of the picker's callback, so a test can tell one request from several or
    // none.
    int flickerButtonShown = 0;

    // The tests read the picker's writes back out of this object and the callback captures this,
    // so the object must outlive the picker and must not move.
    GlassesSettings settings()
    {
        return {GlassTyp, Flicker_Rate, MonitorDelay, [this] { ++flickerButtonShown; }};
    }
};

// Replaces the box's text as a user does: select all, delete, type.
void retype(QLineEdit* box, const QString& text)
{
    // The picker sees each step as a change of text: typing "25x" passes through "", "2", "25" and
    // "25x". With an empty text no key follows the Delete, and the box stays empty.
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

} // namespace

class tst_GlassesPick : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { applyApplicationLook(); }
    void init();
    void cleanup();
    void loadShowsTheSettings();
    void loadShowsOtherValuesInShortestForm();
    void typingTheRate_data();
    void typingTheRate();
    void typingTheBlackFrame_data();
    void typingTheBlackFrame();
    void colourOptions_data();
    void colourOptions();
    void arrowKeysChooseToo();
    void flickerChoice_data();
    void flickerChoice();
    void flickerThenRedBlueKeepsTheButton();
    void closeAndFrameCloseOnlyHide_data();
    void closeAndFrameCloseOnlyHide();
    void layout();
    void noTextIsCut();

private:
    // Declared before w_ so that it is destroyed after it; the picker refers to this object for as
    // long as it lives.
    MainSettings main_;
    std::unique_ptr<glassespick> w_;
};

void tst_GlassesPick::init()
{
    // The reset comes before the picker is made, because the picker reads its start values from
    // here while it is being constructed.
    main_ = MainSettings{};
    w_ = std::make_unique<glassespick>(main_.settings());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
}

void tst_GlassesPick::cleanup()
{
    w_.reset();
}

void tst_GlassesPick::loadShowsTheSettings()
{
    QCOMPARE(w_->windowTitle(), QStringLiteral("Pick Your Type of Glasses"));
    QCOMPARE(w_->Text1->text(), QStringLiteral("120"));
    QCOMPARE(w_->Text2->text(), QStringLiteral("0"));
    // Option2 is the Blue/Red choice, matching the GlassTyp the settings start with.
    QVERIFY(w_->Option2->isChecked());
    // The load's assignment went through the change handler: the rate is now the text.
    QCOMPARE(main_.Flicker_Rate, Variant(QStringLiteral("120")));
    QCOMPARE(main_.MonitorDelay, 0.0);
    QCOMPARE(main_.GlassTyp, Glasses::BlueRed);
    QCOMPARE(main_.flickerButtonShown, 0);
}

void tst_GlassesPick::loadShowsOtherValuesInShortestForm()
{
    main_.Flicker_Rate = 12.5;
    main_.MonitorDelay = -3;
    // A second picker on the same settings, since w_ was loaded before the values changed. The
    // number 12.5 comes back as the text "12.5", and -3 shows without decimals.
    glassespick other(main_.settings());
    QCOMPARE(other.Text1->text(), QStringLiteral("12.5"));
    QCOMPARE(other.Text2->text(), QStringLiteral("-3"));
    QCOMPARE(main_.Flicker_Rate, Variant(QStringLiteral("12.5")));
}

void tst_GlassesPick::typingTheRate_data()
{
    QTest::addColumn<QString>("typed");
    // The column holds a Variant, which is why the type is declared to Qt's meta-type system
    // above. The comparison tells the number 1 from the text "25", so the stored kind matters as
    // well as the value.
    QTest::addColumn<Variant>("rate");
    QTest::newRow("0 stores 1") << "0" << Variant(1);
    QTest::newRow("0.0 stores 1") << "0.0" << Variant(1);
    QTest::newRow("25 as text") << "25" << Variant(QStringLiteral("25"));
    QTest::newRow("fraction as text") << "2.5" << Variant(QStringLiteral("2.5"));
    QTest::newRow("negative as text") << "-3" << Variant(QStringLiteral("-3"));
    // Neither the emptied box nor "x" is taken, so the rate keeps the text "120" that loading left
    // there.
    QTest::newRow("x is ignored") << "x" << Variant(QStringLiteral("120"));
    // The rate was stored at "25"; the final "x" makes the text no number, and that change is
    // ignored without undoing the earlier one.
    QTest::newRow("25x keeps 25") << "25x" << Variant(QStringLiteral("25"));
    QTest::newRow("emptied is ignored") << "" << Variant(QStringLiteral("120"));
}

void tst_GlassesPick::typingTheRate()
{
    QFETCH(QString, typed);
    QFETCH(Variant, rate);
    retype(w_->Text1, typed);
    QCOMPARE(main_.Flicker_Rate, rate);
    // The box is never corrected while typing: with "0" the stored rate is 1 but the text stays
    // "0".
    QCOMPARE(w_->Text1->text(), typed);
}

void tst_GlassesPick::typingTheBlackFrame_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("delay");
    QTest::newRow("2.5") << "2.5" << 2.5;
    QTest::newRow("30") << "30" << 30.0;
    QTest::newRow("negative") << "-4" << -4.0;
    QTest::newRow("x is ignored") << "x" << 0.0;
    // Works like the rate box: "3" is stored on the first key and "3x" is ignored. Here the value
    // is kept as a double, not as text.
    QTest::newRow("3x keeps 3") << "3x" << 3.0;
}

void tst_GlassesPick::typingTheBlackFrame()
{
    QFETCH(QString, typed);
    QFETCH(double, delay);
    retype(w_->Text2, typed);
    QCOMPARE(main_.MonitorDelay, delay);
}

void tst_GlassesPick::colourOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<std::int16_t>("type");
    QTest::newRow("Red/Blue") << "Option1"
                              << "Red/Blue" << Glasses::RedBlue;
    QTest::newRow("Blue/Red") << "Option2"
                              << "Blue/Red" << Glasses::BlueRed;
    QTest::newRow("Green/Grey") << "Option4"
                                << "Green/Grey" << Glasses::GreenGrey;
    QTest::newRow("Flicker") << "Option3"
                             << "Flicker" << Glasses::Flicker;
}

void tst_GlassesPick::colourOptions()
{
    QFETCH(QString, option);
    QFETCH(QString, caption);
    QFETCH(std::int16_t, type);
    // Start from another type, so that every row changes something.
    QTest::mouseClick(type == Glasses::GreenGrey ? w_->Option1 : w_->Option4, Qt::LeftButton);
    auto* b = w_->findChild<QRadioButton*>(option);
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QTest::mouseClick(b, Qt::LeftButton);
    QVERIFY(b->isChecked());
    QCOMPARE(main_.GlassTyp, type);
    // The first click goes to Option4 or Option1, neither of which calls back, so the count comes
    // from the row's own click: 1 for Flicker and 0 for the others.
    QCOMPARE(main_.flickerButtonShown, type == Glasses::Flicker ? 1 : 0);
}

void tst_GlassesPick::arrowKeysChooseToo()
{
    w_->activateWindow();
    w_->Option2->setFocus();
    // The next option is the one below in the same column: Option2 stands at x 16, y 80 and
    // Option4 at x 16, y 112. Option3, further right, is passed over.
    QTest::keyClick(w_->Option2, Qt::Key_Down);
    QVERIFY(w_->Option4->isChecked());
    QCOMPARE(main_.GlassTyp, Glasses::GreenGrey);
}

void tst_GlassesPick::flickerChoice_data()
{
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<Variant>("rate");
    // Typing "x" leaves the stored rate at "120", yet the choice does not fall back on it: it
    // looks at the box, finds no number, and puts 60 both there and in the settings, as a number.
    QTest::newRow("x becomes 60") << "x"
                                  << "60" << Variant(60);
    QTest::newRow("empty becomes 60") << ""
                                      << "60" << Variant(60);
    // Zero counts as a number, so the box keeps "0" while the stored rate is 1, as when it is
    // typed.
    QTest::newRow("0 gives 1") << "0"
                               << "0" << Variant(1);
    QTest::newRow("30 as text") << "30"
                                << "30" << Variant(QStringLiteral("30"));
}

void tst_GlassesPick::flickerChoice()
{
    QFETCH(QString, rateText);
    QFETCH(QString, textAfter);
    QFETCH(Variant, rate);
    // The rate is typed before the choice is made, because the repair of an unusable text happens
    // on choosing Flicker and not on typing.
    retype(w_->Text1, rateText);
    QTest::mouseClick(w_->Option3, Qt::LeftButton);
    QCOMPARE(main_.GlassTyp, Glasses::Flicker);
    QCOMPARE(main_.flickerButtonShown, 1);
    QCOMPARE(w_->Text1->text(), textAfter);
    QCOMPARE(main_.Flicker_Rate, rate);
}

void tst_GlassesPick::flickerThenRedBlueKeepsTheButton()
{
    QTest::mouseClick(w_->Option3, Qt::LeftButton);
    QTest::mouseClick(w_->Option1, Qt::LeftButton);
    QCOMPARE(main_.GlassTyp, Glasses::RedBlue);
    // Nothing asks the main window to hide its button again.
    QCOMPARE(main_.flickerButtonShown, 1);
    QVERIFY(!w_->Option3->isChecked());
}

void tst_GlassesPick::closeAndFrameCloseOnlyHide_data()
{
    QTest::addColumn<bool>("fromFrame");
    QTest::newRow("Close") << false;
    QTest::newRow("window frame") << true;
}

void tst_GlassesPick::closeAndFrameCloseOnlyHide()
{
    QFETCH(bool, fromFrame);
    retype(w_->Text1, QStringLiteral("45"));
    // A text that is no number must survive hiding too, which shows that the window is kept and
    // not filled again from the settings.
    retype(w_->Text2, QStringLiteral("abc"));
    QTest::mouseClick(w_->Option4, Qt::LeftButton);
    // A QPointer turns null when its widget is deleted, so it reveals a close that destroys the
    // window; the raw pointer in w_ would not.
    QPointer<glassespick> alive = w_.get();
    if (fromFrame)
        QVERIFY(w_->close());
    else
        QTest::mouseClick(w_->findChild<QPushButton*>(QStringLiteral("closeglasses")), Qt::LeftButton);
    QVERIFY(alive);
    QVERIFY(w_->isHidden());
    w_->show();
    QCOMPARE(w_->Text1->text(), QStringLiteral("45"));
    QCOMPARE(w_->Text2->text(), QStringLiteral("abc"));
    QVERIFY(w_->Option4->isChecked());
    QCOMPARE(main_.Flicker_Rate, Variant(QStringLiteral("45")));
    QCOMPARE(main_.GlassTyp, Glasses::GreenGrey);
}

void tst_GlassesPick::layout()
{
    // Places are relative to the parent: Option1 at (16, 40) lies in Frame1 at (144, 40). A null
    // caption means the text is not checked.
    struct Row {
        const char* name;
        QRect place;
        const char* caption;
    };
    const Row rows[] = {
        {"Label1", {32, 8, 441, 33}, "Pick the Type of Glasses you have for this machine."},
        {"Label2", {376, 40, 105, 17}, "Right is your RIGHT."},
        {"Label3", {40, 48, 49, 17}, "Right Eye"},
        {"Label4", {384, 184, 65, 17}, "Flips Per SEC"},
        {"Label5", {384, 208, 89, 33}, "Black Frame Between Frames"},
        {"Frame1", {144, 40, 217, 201}, nullptr},
        {"Option1", {16, 40, 81, 25}, "Red/Blue"},
        {"Option2", {16, 80, 73, 25}, "Blue/Red"},
        {"Option3", {128, 96, 81, 33}, "Flicker"},
        {"Option4", {16, 112, 89, 33}, "Green/Grey"},
        {"Text1", {344, 184, 33, 19}, nullptr},
        {"Text2", {344, 216, 33, 19}, nullptr},
        {"closeglasses", {384, 256, 97, 25}, "Close"},
        {"Shape1", {48, 72, 33, 33}, nullptr},
        {"Shape2", {88, 72, 41, 33}, nullptr},
        {"Shape3", {376, 136, 33, 33}, nullptr},
        {"Shape4", {424, 136, 33, 33}, nullptr},
        {"Shape5", {48, 112, 33, 33}, nullptr},
        {"Shape6", {88, 112, 33, 33}, nullptr},
        {"Shape7", {48, 152, 33, 33}, nullptr},
        {"Shape8", {88, 152, 33, 33}, nullptr},
    };
    for (const Row& r : rows) {
        QWidget* c = w_->controls().value(QLatin1String(r.name));
        QVERIFY2(c, r.name);
        QCOMPARE(c->geometry(), r.place);
        QVERIFY2(!c->isHidden(), r.name);
        if (r.caption) {
            const auto* l = qobject_cast<QLabel*>(c);
            const auto* b = qobject_cast<QAbstractButton*>(c);
            // A caption is read from a label or else from a button, so a row for another kind of
            // control must leave it null.
            QCOMPARE(l ? l->text() : b->text(), QString::fromLatin1(r.caption));
        }
        // Wholly inside the window's client area.
        const QRect inWindow(c->mapTo(w_.get(), QPoint(0, 0)), c->size());
        // The rectangle is mapped to the window first, because an option's own geometry is
        // measured from the frame and would say nothing about the window's edge.
        QVERIFY2(w_->rect().contains(inWindow), r.name);
    }
    // The options belong to the frame, so that one of them is chosen at a time.
    QCOMPARE(w_->Option3->parentWidget()->objectName(), QStringLiteral("Frame1"));
    const std::pair<const char*, QRgb> fills[] = {{"Shape1", qRgb(255, 0, 0)},     {"Shape2", qRgb(0, 0, 255)},
                                                  {"Shape5", qRgb(0, 0, 255)},     {"Shape6", qRgb(255, 0, 0)},
                                                  {"Shape7", qRgb(0, 192, 0)},     {"Shape8", qRgb(224, 224, 224)},
                                                  {"Shape3", qRgb(192, 192, 192)}, {"Shape4", qRgb(128, 128, 128)}};
    // One picture serves all the colour checks. Widget coordinates are used as pixel coordinates,
    // which requires a device pixel ratio of 1.
    const QImage shot = w_->grab().toImage();
    for (const auto& [name, colour] : fills) {
        const QWidget* s = w_->controls().value(QLatin1String(name));
        // The centre of each shape is painted in its fill.
        QCOMPARE(QColor(shot.pixel(s->geometry().center())).rgb(), QColor(colour).rgb());
    }
    // Black window, white captions.
    QCOMPARE(QColor(shot.pixel(5, 250)).rgb(), qRgb(0, 0, 0));
}

void tst_GlassesPick::noTextIsCut()
{
    for (QWidget* c : w_->controls()) {
        if (auto* l = qobject_cast<QLabel*>(c)) {
            const QFontMetrics fm(l->font());
            // The height of 1000 leaves room for wrapping, so the result tells how tall the text
            // becomes at the label's width. It is wider than the label only if a single word does
            // not fit.
            const QRect need = fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::TextWordWrap, l->text());
            QVERIFY2(need.width() <= l->width() && need.height() <= l->height(), qPrintable(l->objectName()));
        } else if (auto* b = qobject_cast<QRadioButton*>(c)) {
            QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->objectName()));
            QVERIFY2(b->sizeHint().height() <= b->height(), qPrintable(b->objectName()));
        } else if (auto* p = qobject_cast<QPushButton*>(c)) {
            // At least 8 pixels must be left beside the text: for "closeglasses", 97 wide, the
            // caption may take up to 89.
            QVERIFY2(QFontMetrics(p->font()).horizontalAdvance(p->text()) + 8 <= p->width(),
                     qPrintable(p->objectName()));
        }
    }
    // The four options read as one group: none in a smaller size than its neighbours.
    const int optionSize = QFontInfo(w_->Option1->font()).pixelSize();
    for (const QRadioButton* o : {w_->Option2, w_->Option3, w_->Option4})
        QVERIFY2(QFontInfo(o->font()).pixelSize() == optionSize, qPrintable(o->objectName()));
    // The caption stays large: a smaller stand-in font, not a tiny one.
    const auto* caption = w_->controls().value(QStringLiteral("Label1"));
    // QFontInfo reports the font really in use, not the one asked for, so a substituted font is
    // measured as well.
    QVERIFY(QFontInfo(caption->font()).pixelSize() >= 14);
}

QTEST_MAIN(tst_GlassesPick)
#include "tst_glassespick.moc"
