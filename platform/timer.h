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
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);

    [[nodiscard]] int Interval() const { return interval_; }
    void setInterval(int ms);
    [[nodiscard]] bool Enabled() const { return enabled_; }
    void setEnabled(bool on);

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
