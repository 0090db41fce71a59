// SPDX-License-Identifier: GPL-3.0-or-later
// A window timer: Interval in milliseconds, Enabled, and a tick that is never re-entered.
#pragma once

#include <QObject>
#include <QTimer>

namespace duo {

// Differs from a bare QTimer where the windows rely on it:
//  - an Interval of 0 (or below) raises no ticks although the timer stays enabled;
//  - setting Interval on a running timer restarts its count;
//  - a tick that arrives while the previous tick's handler is still running (because the
//    handler processes events) is dropped, so the handler is never re-entered.
// Timers are precise unless set otherwise: Qt lets a coarse timer drift by up to 5 % of its
// interval, too much for steps a few milliseconds long.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);

    [[nodiscard]] int Interval() const { return interval_; }
    void setInterval(int ms);
    [[nodiscard]] bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    [[nodiscard]] Qt::TimerType timerType() const { return timer_.timerType(); }
    // Takes effect at once, also on a running timer (its count restarts).
    void setTimerType(Qt::TimerType type);

signals:
    void timeout();

private:
    void rearm();
    void fire();

    QTimer timer_;
    int interval_ = 0;
    bool enabled_ = false;
    bool inTick_ = false;
};

} // namespace duo
