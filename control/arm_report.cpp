/*
 * Turns the arm into a plain report and its answer text, keeps the newest report under a lock, and
 * works out how long a watcher has still to wait. A report goes by value from report_arm to
 * ArmBoard::post; read hands out a copy with its version, so a reader can tell whether anything
 * was posted since. StatePace has neither lock nor clock: its caller passes the time to both
 * calls, on one millisecond scale.
 */
#include "control/arm_report.h"

#include <utility>

#include "arm/frames.h"
#include "control/control_line.h"

ArmReport report_arm(const Arm& arm, bool painting) {
    ArmReport report;
    for (std::size_t i = 0; i < 3; ++i) report.joints[i] = arm.links[i + 1].params.angle;
    const WindowPoint tip = to_window(arm.tip());
    report.tip_x = tip.x;
    report.tip_y = tip.y;
    report.painting = painting;
    return report;
}

std::string report_words(const ArmReport& report) {
    std::string words = "joints";
    for (double angle : report.joints) words += " " + exact_number_text(angle);
    words += " tip " + exact_number_text(report.tip_x) + " " + exact_number_text(report.tip_y);
    words += report.painting ? " paint on" : " paint off";
    return words;
}

void ArmBoard::set_outlet(std::function<void()> posted) {
    std::lock_guard<std::mutex> lock(mutex_);
    posted_ = std::move(posted);
}

void ArmBoard::post(const ArmReport& report) {
    std::function<void()> posted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        report_ = report;
        ++version_;
        posted = posted_;
    }
    // Runs on a copy once the lock is gone, so an outlet that calls read does not deadlock on
    // mutex_.
    if (posted) posted();
}

ArmBoard::Reading ArmBoard::read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {report_, version_};
}

double StatePace::wait_ms(double now_ms) const {
    // The first line goes at once. After one sent at 100 with an interval of 20, a call at 105
    // gives 15.
    if (!any_sent_) return 0;
    const double due = last_ms_ + interval_ms_;
    return now_ms >= due ? 0 : due - now_ms;
}

void StatePace::sent(double now_ms) {
    any_sent_ = true;
    last_ms_ = now_ms;
}
