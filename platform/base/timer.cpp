// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/base/timer.h"

namespace duo {

Timer::Timer(QObject* parent) : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::fire);
}

void Timer::setInterval(int ms)
{
    interval_ = ms;
    rearm();
}

void Timer::setTimerType(Qt::TimerType type)
{
    timer_.setTimerType(type);
    rearm();
}

void Timer::setEnabled(bool on)
{
    // Setting the same value returns before rearm(), so enabling a running timer again does not
    // restart its count; setInterval() with an unchanged interval does.
    if (on == enabled_)
        return;
    enabled_ = on;
    rearm();
}

void Timer::rearm()
{
    timer_.stop();
    // QTimer takes an interval of 0 as firing whenever the event loop is free, hence the test.
    if (enabled_ && interval_ > 0)
        timer_.start(interval_);
}

void Timer::fire()
{
    if (inTick_)
        return;
    inTick_ = true;
    emit timeout();
    inTick_ = false;
}

} // namespace duo
