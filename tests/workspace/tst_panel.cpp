// SPDX-License-Identifier: GPL-3.0-or-later
// The switches of the main window: "Image Tools" between the two button rows, "Offset x,y",
// "On the Fly" with its scroll bars and Timer3, and "RGB" for the channel thumbnails. Each
// switch sets exact, overlapping groups, in an exact order.

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "workspace/duoscope.h"
#include "dialogs/glassespick.h"
#include "platform/base/timer.h"
#include "platform/ui/pictureview.h"
#include "tests/support/picture_fixtures.h"

using namespace duo;
using namespace duo::test;

namespace {

// Drives a shown main window with mouse clicks and checks which controls end up shown and in what
// order they were switched. A fresh window is built before each test and each data row, so no
// switch state carries over. The name lists serve both as groups to look up and as expected
// results: shownOf() drops the hidden names, so a result equal to its own list means the whole
// group is shown, and an empty result means none of it is. Where the order of switching matters, a
// VisibilityLog is set up just before the click under test and its entries are compared as a
// sequence.
const QStringList NormalRow = {"splitimagebut", "pickglassbut", "picoffset_but", "save_but", "Savetwo", "FulScr_But"};
const QStringList ToolsRow = {"ColSpecB", "singlecrop"};
const QStringList OffsetPanel = {"Label5", "Label6", "xtexta", "ytexta", "Check1"};
const QStringList SpectrumPanel = {"Ren_But_Color", "Label7",   "Label8",    "Label9",  "Shape3", "Shape4",
                                   "Shape5",        "Slider1",  "Slider2",   "Slider3", "redpic", "bluepic",
                                   "greenpic",      "iBluebox", "iGreenbox", "iRedbox"};
const QStringList CropBoxes = {"xlabel", "ylabel", "maxlabel", "maxtextx", "maxtexty",
                               "xtextb", "xtextc", "ytextb",   "ytextc"};
const QStringList Thumbnails = {"iRed_center", "iGreen_center", "iBlue_center", "iRed_left",  "iGreen_left",
                                "iBlue_left",  "iRed_right",    "iGreen_right", "iBlue_right"};

// Records "+name" and "-name" as the window's controls are set shown or hidden.
class VisibilityLog : public QObject {
public:
    // Recording starts here, so a test makes the log after its preparing clicks and show() calls;
    // those then stay out of the entries.
    explicit VisibilityLog(const Controls& controls)
    {
        for (QWidget* w : controls)
            w->installEventFilter(this);
    }
    QStringList entries;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // These two events tell of a control's own shown or hidden state being set, which is what
        // the switches act on. Entries arrive in the order of the calls, whatever order the
        // filters were installed in.
        if (e->type() == QEvent::ShowToParent)
            entries << "+" + o->objectName();
        else if (e->type() == QEvent::HideToParent)
            entries << "-" + o->objectName();
        // Returning false passes the event on, so the log watches the controls without changing
        // how they behave.
        return false;
    }
};

} // namespace

class tst_Panel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startState();
    void openingTheToolsRow();
    void closingTheToolsRow();
    void toolsTwiceResetsTheCropCorners();
    void closingWithTheOffsetPanelOpen();
    void closingDuringColourSpectrumMode();
    void offsetPanelLeavesTheScrollBars();
    void onTheFlyBounds_data();
    void onTheFlyBounds();
    void onTheFlyOff();
    void rgbTogglesTheThumbnails();
    void offsetPanelCaptionsAreWhole();
    void pickGlassesShowsTheOnePicker();

private:
    QWidget* ctl(const QString& name) const { return w_->controls().value(name); }
    // Names of the given controls that are shown (set visible), in the list's order.
    QStringList shownOf(const QStringList& names) const;
    void click(const char* name) { QTest::mouseClick(ctl(QLatin1String(name)), Qt::LeftButton); }
    void clickCheck1();

    // Filled by init() and emptied by cleanup(), so it holds a window only while a test runs.
    std::unique_ptr<duoscope> w_;
};

QStringList tst_Panel::shownOf(const QStringList& names) const
{
    QStringList shown;
    for (const QString& n : names) {
        QWidget* c = ctl(n);
        // An unknown name becomes a one-entry list with a message, so the caller's comparison
        // fails and shows which control is missing.
        if (!c)
            return {QStringLiteral("no control %1").arg(n)};
        // isHidden() asks about the control's own flag, whereas isVisible() would also depend on
        // its parents being shown.
        if (!c->isHidden())
            shown << n;
    }
    return shown;
}

// Needs the offset panel to be open, since Check1 is hidden at the start. A failed check here
// leaves only this helper; the calling test runs on.
void tst_Panel::clickCheck1()
{
    auto* box = qobject_cast<QCheckBox*>(ctl("Check1"));
    QVERIFY(box->isVisible());
    // A check box reacts only to clicks on its indicator and text, so the click goes near the left
    // edge at half height rather than to the middle of the widget, which can lie beyond the text.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

void tst_Panel::init()
{
    w_ = std::make_unique<duoscope>();
    w_->resize(900, 600);
    w_->show();
    // Clicks are sent only once the window is really on screen; visibility and layout are settled
    // by then.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
}

void tst_Panel::cleanup()
{
    w_.reset();
}

void tst_Panel::startState()
{
    QCOMPARE(shownOf(NormalRow), NormalRow);
    QCOMPARE(shownOf(ToolsRow), QStringList{});
    QCOMPARE(shownOf(OffsetPanel), QStringList{});
    QCOMPARE(shownOf({"HScroll1", "HScroll2"}), QStringList{});
    QCOMPARE(shownOf(Thumbnails), Thumbnails);
    // The interval is already 1000 before "On the Fly" is ever used; only the enabled state is
    // still missing.
    QVERIFY(!w_->Timer3->Enabled());
    QCOMPARE(w_->Timer3->Interval(), 1000);
}

void tst_Panel::openingTheToolsRow()
{
    // Switched on by hand, so that finding it off afterwards can only be due to the click.
    w_->Timer1->setEnabled(true);
    VisibilityLog log(w_->controls());
    click("tools");
    // The six buttons go first, in an order that differs from NormalRow's, and only then do the
    // two tools appear. The list comparison fails on a swapped pair as well as on a missing entry.
    QCOMPARE(log.entries,
             (QStringList{"-Savetwo", "-pickglassbut", "-save_but", "-FulScr_But", "-picoffset_but", "-splitimagebut",
                          "+ColSpecB", "+singlecrop"}));
    QVERIFY(!w_->Timer1->Enabled());
}

void tst_Panel::closingTheToolsRow()
{
    click("tools");
    // What crop and colour spectrum mode may have shown meanwhile.
    for (const QString& n : SpectrumPanel + QStringList{"cropit"})
        ctl(n)->show();
    w_->Timer1->setEnabled(true);
    VisibilityLog log(w_->controls());
    click("tools");
    // The two tools are hidden at opposite ends of the sequence, ColSpecB first and singlecrop
    // last. In all there are 25 entries: 1 tool, 6 buttons, "cropit", 16 spectrum controls and the
    // other tool.
    QStringList expected = {"-ColSpecB",     "+Savetwo",  "+splitimagebut", "+picoffset_but",
                            "+pickglassbut", "+save_but", "+FulScr_But",    "-cropit"};
    for (const char* n : {"Ren_But_Color", "Label7", "Label8", "Label9", "Shape3", "Shape4", "Shape5", "Slider1",
                          "Slider2", "Slider3", "redpic", "bluepic", "greenpic", "iBluebox", "iGreenbox", "iRedbox"})
        expected << QStringLiteral("-%1").arg(QLatin1String(n));
    expected << "-singlecrop";
    QCOMPARE(log.entries, expected);
    QVERIFY(!w_->Timer1->Enabled());
}

void tst_Panel::toolsTwiceResetsTheCropCorners()
{
    w_->Use_Mouse = 1;
    click("tools");
    // Crop mode as the crop tool leaves it: boxes shown and filled, "Crop Now" up.
    for (const QString& n : CropBoxes + QStringList{"cropit"})
        ctl(n)->show();
    for (const char* n : {"xtextb", "xtextc", "ytextb", "ytextc"})
        qobject_cast<QLineEdit*>(ctl(QLatin1String(n)))->setText(QStringLiteral("17"));
    click("tools");
    QCOMPARE(shownOf(NormalRow), NormalRow);
    QCOMPARE(shownOf(ToolsRow), QStringList{});
    for (const char* n : {"xtextb", "xtextc", "ytextb", "ytextc"})
        QCOMPARE(qobject_cast<QLineEdit*>(ctl(QLatin1String(n)))->text(), QStringLiteral("0"));
    QVERIFY(ctl("cropit")->isHidden());
    // Closing the row sets the four corner texts back to 0 but leaves the crop boxes themselves on
    // show and Use_Mouse at 1.
    QCOMPARE(shownOf(CropBoxes), CropBoxes);
    QCOMPARE(w_->Use_Mouse, std::int16_t(1));
}

void tst_Panel::closingWithTheOffsetPanelOpen()
{
    click("picoffset_but");
    QCOMPARE(shownOf(OffsetPanel), OffsetPanel);
    click("tools");
    click("tools");
    // Opening and closing the tools row takes away the two text boxes and leaves the other three
    // controls, so the panel is now partly shown.
    QCOMPARE(shownOf(OffsetPanel), (QStringList{"Label5", "Label6", "Check1"}));
    // The partly shown panel counts as open: this click hides the remaining three controls instead
    // of bringing back the two boxes, and the next one shows all five.
    click("picoffset_but");
    QCOMPARE(shownOf(OffsetPanel), QStringList{});
    click("picoffset_but");
    QCOMPARE(shownOf(OffsetPanel), OffsetPanel);
}

void tst_Panel::closingDuringColourSpectrumMode()
{
    click("picoffset_but");
    click("tools");
    // Colour spectrum mode as it is entered: its panel up and its timer on, the offset panel
    // with "On the Fly" and the scroll bars hidden, Timer3 stopped.
    for (const QString& n : SpectrumPanel)
        ctl(n)->show();
    for (const QString& n : OffsetPanel + QStringList{"HScroll1", "HScroll2"})
        ctl(n)->hide();
    w_->Timer1->setEnabled(true);
    click("tools");
    QCOMPARE(shownOf(NormalRow), NormalRow);
    QCOMPARE(shownOf(SpectrumPanel), QStringList{});
    QVERIFY(!w_->Timer1->Enabled());
    QCOMPARE(shownOf(OffsetPanel + QStringList{"HScroll1", "HScroll2"}), QStringList{});
    // The panel was opened by one click and then hidden from elsewhere. A switch that merely
    // counted its clicks would close it now; the expected result is that it opens, so it has to go
    // by what is shown.
    click("picoffset_but");
    QCOMPARE(shownOf(OffsetPanel), OffsetPanel);
}

// "Offset x,y" governs its five controls alone. With "On the Fly" on, closing the panel leaves the
// scroll bars, Timer3 and the tick as they were, although Check1 itself is hidden.
void tst_Panel::offsetPanelLeavesTheScrollBars()
{
    VisibilityLog log(w_->controls());
    click("picoffset_but");
    QCOMPARE(log.entries, (QStringList{"+Label5", "+Label6", "+xtexta", "+ytexta", "+Check1"}));
    clickCheck1();
    QCOMPARE(shownOf({"HScroll1", "HScroll2"}), (QStringList{"HScroll1", "HScroll2"}));
    click("picoffset_but");
    QCOMPARE(shownOf(OffsetPanel), QStringList{});
    QCOMPARE(shownOf({"HScroll1", "HScroll2"}), (QStringList{"HScroll1", "HScroll2"}));
    QVERIFY(w_->Timer3->Enabled());
    QVERIFY(qobject_cast<QCheckBox*>(ctl("Check1"))->isChecked());
}

void tst_Panel::onTheFlyBounds_data()
{
    QTest::addColumn<QSize>("inner");
    QTest::addColumn<int>("xBound");
    QTest::addColumn<int>("yBound");
    QTest::newRow("200 x 150") << QSize(200, 150) << 200 << 150;
    QTest::newRow("start surface, 21 x 13") << QSize(21, 13) << 21 << 13;
    // With both bounds 0, each scroll bar has the single position 0.
    QTest::newRow("empty inner area") << QSize(0, 0) << 0 << 0;
    QTest::newRow("wider than 16 bits is held at 32767") << QSize(40000, 2) << 32767 << 2;
}

void tst_Panel::onTheFlyBounds()
{
    QFETCH(QSize, inner);
    QFETCH(int, xBound);
    QFETCH(int, yBound);
    // The surface is made 4 larger each way than the inner area that sets the bounds: 204 by 154
    // gives ranges of -200 to 200 and -150 to 150.
    QVERIFY(w_->IMainImage.setSize(inner.width() + 4, inner.height() + 4));
    click("picoffset_but");
    VisibilityLog log(w_->controls());
    clickCheck1();
    QCOMPARE(log.entries, (QStringList{"+HScroll2", "+HScroll1"}));
    auto* x = qobject_cast<QScrollBar*>(ctl("HScroll1"));
    auto* y = qobject_cast<QScrollBar*>(ctl("HScroll2"));
    QCOMPARE(x->minimum(), -xBound);
    QCOMPARE(x->maximum(), xBound);
    QCOMPARE(y->minimum(), -yBound);
    QCOMPARE(y->maximum(), yBound);
    QVERIFY(w_->Timer3->Enabled());
    QCOMPARE(w_->Timer3->Interval(), 1000);
    // Taken once, at the click.
    QVERIFY(w_->IMainImage.setSize(60, 50));
    QCOMPARE(x->maximum(), xBound);
}

void tst_Panel::onTheFlyOff()
{
    click("picoffset_but");
    clickCheck1();
    // Made between the two clicks, so it records only the switching off. The bars go in the same
    // order as they came, HScroll2 first.
    VisibilityLog log(w_->controls());
    clickCheck1();
    QVERIFY(!qobject_cast<QCheckBox*>(ctl("Check1"))->isChecked());
    QVERIFY(!w_->Timer3->Enabled());
    QCOMPARE(log.entries, (QStringList{"-HScroll2", "-HScroll1"}));
    // The offset panel itself stays.
    QCOMPARE(shownOf(OffsetPanel), OffsetPanel);
}

void tst_Panel::rgbTogglesTheThumbnails()
{
    // A known picture in one thumbnail shows that hiding keeps it: afterwards the view must still
    // share these very pixels.
    const Picture red(noise(4, 3, 9));
    w_->iRed_left->setPicture(red);
    VisibilityLog log(w_->controls());
    click("Spectrum_side");
    QStringList hidden;
    for (const QString& n : Thumbnails)
        hidden << "-" + n;
    QCOMPARE(log.entries, hidden);
    QVERIFY(w_->iRed_left->picture().sharesPixelsWith(red));
    // The test looks at one thumbnail only: one shown among hidden ones counts.
    ctl("iGreen_left")->show();
    click("Spectrum_side");
    QCOMPARE(shownOf(Thumbnails), Thumbnails);
    // With iRed_center hidden and the other eight shown, a click shows all nine, which singles out
    // iRed_center as the thumbnail looked at. The click after that finds it shown and hides them
    // all.
    w_->iRed_center->hide();
    click("Spectrum_side");
    QCOMPARE(shownOf(Thumbnails), Thumbnails);
    click("Spectrum_side");
    QCOMPARE(shownOf(Thumbnails), QStringList{});
}

void tst_Panel::offsetPanelCaptionsAreWhole()
{
    click("picoffset_but");
    for (const char* n : {"Label5", "Label6"}) {
        auto* l = qobject_cast<QLabel*>(ctl(QLatin1String(n)));
        const QFontMetrics fm(l->font());
        // Measures the wrapped caption at the label's real width, with 1000 pixels of height as
        // ample room, so the height needed shows whether any line would be cut off.
        const QRect need = fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::TextWordWrap, l->text());
        QVERIFY2(need.width() <= l->width() && need.height() <= l->height(), n);
    }
    auto* box = qobject_cast<QCheckBox*>(ctl("Check1"));
    QVERIFY(box->sizeHint().width() <= box->width());
    // Yellow on the window's black, not on a grey button face.
    const QImage shot = box->grab().toImage();
    // The pixel sits in the top right corner, clear of indicator and text, so it shows the
    // background.
    QCOMPARE(QColor(shot.pixel(box->width() - 2, 1)).rgb(), qRgb(0, 0, 0));
}

void tst_Panel::pickGlassesShowsTheOnePicker()
{
    // The picker is made on the first click, not together with the window.
    QVERIFY(!w_->glassesPicker());
    click("pickglassbut");
    glassespick* picker = w_->glassesPicker();
    QVERIFY(picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->Text1->text(), QStringLiteral("120"));
    picker->Text1->setText(QStringLiteral("45"));
    // Closing only hides the picker; the same object and its texts are there for the next click.
    QTest::mouseClick(picker->findChild<QPushButton*>(QStringLiteral("closeglasses")), Qt::LeftButton);
    QVERIFY(picker->isHidden());
    // A second load would show this; the picker is only brought up again.
    w_->Flicker_Rate = 99;
    click("pickglassbut");
    QCOMPARE(w_->glassesPicker(), picker);
    QVERIFY(picker->isVisible());
    QCOMPARE(picker->Text1->text(), QStringLiteral("45"));
    // Already up: still the same window.
    click("pickglassbut");
    QCOMPARE(w_->glassesPicker(), picker);
    // Its settings are the main window's.
    picker->Text2->setText(QStringLiteral("2.5"));
    // The typed value reaches the main window at once, without the picker being closed or
    // confirmed.
    QCOMPARE(w_->MonitorDelay, 2.5);
}

QTEST_MAIN(tst_Panel)
#include "tst_panel.moc"
