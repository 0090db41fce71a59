// SPDX-License-Identifier: GPL-3.0-or-later
// The lines the window prints (Print): white text on the window's black, beneath every
// control, kept for the life of the window like the window's persistent drawing.

#include <algorithm>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "workspace/duoscope.h"

namespace duo {

// The text printed on the window: white on the black background, beneath every control,
// kept for the life of the window like the window's persistent drawing.
class duoscope::PrintLayer : public QWidget {
public:
    explicit PrintLayer(QWidget* window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        window->installEventFilter(this);
    }
    void print(const QString& line)
    {
        lines_ << line;
        update();
    }
    [[nodiscard]] const QStringList& lines() const { return lines_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        p.setFont(parentWidget()->font());
        const QFontMetrics m(parentWidget()->font());
        // Only the lines in the repainted band: the lines are never cleared, and drawing
        // all of them made every repaint of the window slower the longer the middle button
        // was held during moves.
        const int first = std::max(0, e->rect().top() / m.height());
        const int last = int(std::min<qsizetype>(lines_.size() - 1, e->rect().bottom() / m.height()));
        for (int i = first; i <= last; ++i)
            p.drawText(0, i * m.height() + m.ascent(), lines_[i]);
    }

private:
    QStringList lines_;
};

void duoscope::Print(const QString& line)
{
    if (!printLayer_) {
        printLayer_ = new PrintLayer(this);
        printLayer_->lower();
        printLayer_->show();
    }
    printLayer_->print(line);
}

QStringList duoscope::printedLines() const
{
    return printLayer_ ? printLayer_->lines() : QStringList();
}

} // namespace duo
