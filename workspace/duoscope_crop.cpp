// SPDX-License-Identifier: GPL-3.0-or-later
// The crop tool: crop mode, the window's MouseMove (corners and position labels) and
// "Crop Now" on both eyes.

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "workspace/duoscope.h"
#include "image_fun/image_fun.h"
#include "platform/base/glasses.h"
#include "platform/ui/textfit.h"
#include "platform/ui/pictureview.h"
#include "platform/ui/toolkit.h"

namespace duo {

// The rectangle of the corner boxes, outlined over the main display while crop mode is on,
// the corners make a rectangle and it lies on the picture the display shows; the left
// eye's cut is the same rectangle moved by the eye offset. Drawn only: it takes no mouse
// events and changes nothing. After a cut the rectangle counts as used: it is no longer
// drawn, and Crop Now does not cut with it again, until a corner is set anew.
class duoscope::CropFrame : public QWidget {
public:
    // Corners are pixels of the display, whose top-left corner lies at origin in the window.
    explicit CropFrame(QWidget* window, PictureView* display, QPoint origin, QLineEdit* x1, QLineEdit* y1,
                       QLineEdit* x2, QLineEdit* y2)
        : QWidget(window), display_(display), origin_(origin), corners_{x1, y1, x2, y2}
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
        // A new picture in the display can make the rectangle fit or stop fitting.
        display->installEventFilter(this);
        // Crop mode is on while the first corner's box is shown, whoever shows or hides it.
        x1->installEventFilter(this);
        for (QLineEdit* corner : corners_)
            connect(corner, &QLineEdit::textChanged, this, &CropFrame::cornerSet);
    }
    // A corner was written (also with the number it had: a move back to the same place).
    void cornerSet()
    {
        cut_.reset();
        update();
    }
    // The eyes were cut to the rectangle and hold what the cut left in them.
    void markUsed(const PictureSurface& right, const PictureSurface& left)
    {
        cut_ = {&right, &left, right.stored().cacheKey(), left.stored().cacheKey()};
        update();
    }
    // True while the eyes still hold what the last cut with this rectangle left them: a
    // new picture in either (a load, Split Main) makes the rectangle a new one to cut with.
    [[nodiscard]] bool used() const
    {
        return cut_ && cut_->right->stored().cacheKey() == cut_->rightKey
            && cut_->left->stored().cacheKey() == cut_->leftKey;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        if (watched == display_ && e->type() == QEvent::Resize)
            update();
        if (watched == corners_[0] && (e->type() == QEvent::Show || e->type() == QEvent::Hide))
            update();
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        if (used() || corners_[0]->isHidden())
            return;
        std::optional<double> v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = numericValue(corners_[i]->text());
            if (!v[i])
                return;
        }
        if (!(*v[0] < *v[2] && *v[1] < *v[3]))
            return;
        // Corners are pixel positions in the shown picture at its own size: a rectangle
        // reaching off it would outline something the cut does not take.
        const QSize shown = display_->picture().size();
        if (*v[0] < 0 || *v[1] < 0 || *v[2] > shown.width() || *v[3] > shown.height())
            return;
        const QRectF r(QPointF(origin_.x() + *v[0], origin_.y() + *v[1]),
                       QPointF(origin_.x() + *v[2], origin_.y() + *v[3]));
        QPainter p(this);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(r);
        p.setPen(QPen(QColor(255, 255, 128), 1, Qt::DashLine));
        p.drawRect(r);
    }

private:
    PictureView* display_;
    QPoint origin_;
    QLineEdit* corners_[4];
    struct Cut {
        const PictureSurface* right;
        const PictureSurface* left;
        qint64 rightKey;
        qint64 leftKey;
    };
    std::optional<Cut> cut_;
};

void duoscope::eyePicturesChanged()
{
    // The outline of a used rectangle comes back over pictures it has not cut.
    cropFrame_->update();
}

void duoscope::wireCrop()
{
    // clang-format off
    bindControls(controls_,
        Bind{"singlecrop", singlecrop}, Bind{"cropit", cropit},
        Bind{"xtextb", xtextb}, Bind{"ytextb", ytextb}, Bind{"xtextc", xtextc}, Bind{"ytextc", ytextc},
        Bind{"maxtextx", maxtextx}, Bind{"maxtexty", maxtexty},
        Bind{"Label4x", Label4x}, Bind{"Label4y", Label4y});
    // clang-format on
    connect(singlecrop, &QPushButton::clicked, this, &duoscope::singlecrop_Click);
    connect(cropit, &QPushButton::clicked, this, &duoscope::cropit_Click);
    // The window's MouseMove: moves over the disabled main display reach the window too.
    setMouseTracking(true);
    cropFrame_ = new CropFrame(this, MainImage1, mainDisplayPlace(), xtextb, ytextb, xtextc, ytextc);
    cropFrame_->raise();
    cropFrame_->show();
    for (const char* name : {"xlabel", "ylabel", "maxlabel"}) {
        auto* l = control<QLabel>(controls_, name);
        l->setWordWrap(false);
        fitCaption(l);
    }
}

void duoscope::singlecrop_Click()
{
    if (xtextb->isHidden()) {
        Use_Mouse = 1;
        setShown({"maxlabel"}, true);
        maxtextx->setText(formatNumber(IMainImage.Width()));
        maxtexty->setText(formatNumber(IMainImage.Height()));
        setShown({"maxtexty", "maxtextx", "ylabel", "xlabel", "xtextb", "xtextc", "ytextb", "ytextc", "cropit"}, true);
    } else {
        for (QLineEdit* corner : {xtextb, xtextc, ytextb, ytextc})
            corner->setText(QStringLiteral("0"));
        setShown(
            {"cropit", "maxlabel", "maxtexty", "maxtextx", "ylabel", "xlabel", "xtextb", "xtextc", "ytextb", "ytextc"},
            false);
        Use_Mouse = 0;
    }
}

void duoscope::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF at = e->position();
    MouseMove(static_cast<int>(e->buttons().toInt()), static_cast<int>(e->modifiers().toInt()), at.x(), at.y());
    QWidget::mouseMoveEvent(e);
}

void duoscope::MouseMove(int Button, int /*Shift*/, double XX, double YY)
{
    // Positions are shown relative to the main display's top-left corner.
    const QPoint origin = mainDisplayPlace();
    // A corner follows the moves made with its button alone held.
    auto corner = [&](int b1, int b2, QLineEdit* x, QLineEdit* y) {
        Mouse_b1 = b1;
        Mouse_b2 = b2;
        Mouse_b3 = 0;
        if (Use_Mouse == 1) {
            x->setText(formatNumber(XX - origin.x()));
            y->setText(formatNumber(YY - origin.y()));
            cropFrame_->cornerSet();
        }
    };
    switch (Button & 7) {
    case 1: corner(1, 0, xtextb, ytextb); break;
    case 2: corner(0, 1, xtextc, ytextc); break;
    case 4: Print(QStringLiteral("You're pressing the middle button.")); break;
    case 7: Print(QStringLiteral("You're pressing all three buttons.")); break;
    default: break;
    }
    Mouse_x = XX;
    Mouse_y = YY;
    if (XX >= origin.x() && YY >= origin.y()) {
        Label4x->setText(formatNumber(XX - origin.x()));
        Label4y->setText(formatNumber(YY - origin.y()));
    } else {
        Label4x->setText(QStringLiteral("0"));
        Label4y->setText(QStringLiteral("0"));
    }
}

namespace {

struct Rect {
    std::int16_t x1, y1, x2, y2;
};

// The crop rectangles of both eyes, or the message that says what to fix. A rectangle
// the cut could not be made from (not numeric, beyond 16 bits, reversed or empty) would
// replace the eye pictures with whatever the main surface holds, or with nothing.
struct CropPlan {
    Rect right{};
    Rect left{};
    QString problem;
};

CropPlan planCrop(const QString (&texts)[4], const Variant& offsetX, const Variant& offsetY)
{
    static const char* const Boxes[4] = {"first corner's x", "first corner's y", "second corner's x",
                                         "second corner's y"};
    CropPlan plan;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> n = numericValue(texts[i]);
        if (!n) {
            plan.problem = QStringLiteral("Crop Now needs a number for the %1; \"%2\" is not one. "
                                          "Type a number in the X cord / Y cord boxes.")
                               .arg(QLatin1String(Boxes[i]), texts[i]);
            return plan;
        }
        v[i] = *n;
    }
    const double ox = offsetX.toNumber().value_or(0);
    const double oy = offsetY.toNumber().value_or(0);
    const double offsets[4] = {ox, oy, ox, oy};
    std::int16_t r[4];
    std::int16_t l[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::int16_t> right = CInt(v[i]);
        const std::optional<std::int16_t> left = CInt(offsets[i] + v[i]);
        if (!right || !left) {
            plan.problem = QStringLiteral("The %1 (%2, or %3 for the left eye with its offset added) lies "
                                          "outside -32768 to 32767. Set a corner nearer the picture.")
                               .arg(QLatin1String(Boxes[i]), texts[i].trimmed(), formatNumber(offsets[i] + v[i]));
            return plan;
        }
        r[i] = *right;
        l[i] = *left;
    }
    // The left eye's corners are rounded after the offset is added, so its rectangle can
    // come out a column or a row smaller than the right eye's: both must hold.
    for (const std::int16_t* c : {r, l}) {
        if (!(c[0] < c[2] && c[1] < c[3])) {
            plan.problem = QStringLiteral("The first corner must lie left of and above the second corner. Set the "
                                          "first corner (top left) with the left mouse button held and the second "
                                          "(bottom right) with the right button held, or type them.");
            return plan;
        }
        // The cut keeps the rectangle's size less the 4-pixel frame of a surface.
        if (c[2] - c[0] < 4 || c[3] - c[1] < 4) {
            plan.problem = QStringLiteral("The rectangle is too small to keep any picture: make the second corner "
                                          "at least 4 pixels right of and below the first.");
            return plan;
        }
        if (std::int64_t{c[2] - c[0] - 3} * (c[3] - c[1] - 3) > MaxPicturePixels) {
            plan.problem = QStringLiteral("The rectangle is larger than the %1 megapixels a picture may have. "
                                          "Make it smaller.")
                               .arg(MaxPicturePixels / 1'000'000);
            return plan;
        }
    }
    plan.right = {r[0], r[1], r[2], r[3]};
    plan.left = {l[0], l[1], l[2], l[3]};
    return plan;
}

} // namespace

std::vector<QSize> duoscope::nextCropRasters() const
{
    if (cropFrame_->used())
        return {};
    const QString texts[4] = {xtextb->text(), ytextb->text(), xtextc->text(), ytextc->text()};
    const Variant none(0);
    const CropPlan plan = planCrop(texts, eyeOffsetSpent_ ? none : MXoffset, eyeOffsetSpent_ ? none : MYoffset);
    if (!plan.problem.isEmpty())
        return {};
    auto cut = [](const Rect& r) { return QSize(innerExtent(r.x2 - r.x1 + 1), innerExtent(r.y2 - r.y1 + 1)); };
    // Each eye's cut; the channels split from a cut are views of it and take no raster.
    return {cut(plan.right), cut(plan.left)};
}

void duoscope::cropit_Click()
{
    if (cropFrame_->used()) {
        MessageService::show(this,
                             QStringLiteral("The pictures are cut to this rectangle already. Set a new rectangle "
                                            "(the first corner with the left mouse button held, the second with "
                                            "the right) or type its corners, then press Crop Now."));
        return;
    }
    const QString texts[4] = {xtextb->text(), ytextb->text(), xtextc->text(), ytextc->text()};
    // The cut lines the left eye up with the right one: until a Render reads the offset
    // boxes again, a further cut of the pair moves neither eye.
    const Variant none(0);
    const CropPlan plan = planCrop(texts, eyeOffsetSpent_ ? none : MXoffset, eyeOffsetSpent_ ? none : MYoffset);
    if (!plan.problem.isEmpty()) {
        MessageService::show(this, plan.problem);
        return;
    }
    bool cut = false;
    const bool done = runWithMemory(QStringLiteral("crop the pictures"), [&] {
        BusyPointer busy(this, Pointer::ArrowHourglass);
        const Rect& r = plan.right;
        // The plan has ruled out every other refusal: only memory is left, and the guard
        // then puts both eyes back as they were.
        if (CropCopy(IrightImage, IMainImage, r.x1, r.y1, r.x2, r.y2) != Status::Done)
            throw std::bad_alloc();
        IrightImage.setPicture(IMainImage.Image());
        const Rect& l = plan.left;
        if (CropCopy(IleftImage, IMainImage, l.x1, l.y1, l.x2, l.y2) != Status::Done)
            throw std::bad_alloc();
        IleftImage.setPicture(IMainImage.Image());
        cut = true;
        if (GlassTyp == Glasses::Flicker)
            return;
        (void)SplitChannels(IrightImage, PR_Red, PR_Green, PR_Blue);
        (void)SplitChannels(IleftImage, PL_Red, PL_Green, PL_Blue);
        xtexta->setText(QStringLiteral("0"));
        ytexta->setText(QStringLiteral("0"));
        Rightpick->setPicture(IrightImage.Image());
        Leftpick->setPicture(IleftImage.Image());
        iCenter.setPicture(IMainImage.Image());
    });
    // Taken once the command has done with the eye surfaces, and only when it kept its cut.
    if (done && cut) {
        eyeOffsetSpent_ = true;
        cropFrame_->markUsed(IrightImage, IleftImage);
    }
}

} // namespace duo
