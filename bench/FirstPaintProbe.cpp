// FirstPaintProbe: a library loaded into a Qt program with LD_PRELOAD by the
// start-up benchmark. It wraps QApplication::exec: once the event loop has
// painted a window for the first time, it writes "first_paint_ns T" (T on
// CLOCK_MONOTONIC, which the benchmark also reads before it starts the
// program) to stdout and ends the process at once. The program itself is
// not changed and knows nothing of it.
#include <dlfcn.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint) {
            seen_ = true;
            // Runs after this repaint pass, so the whole window is painted and flushed.
            QTimer::singleShot(0, [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                char line[64];
                const int n = std::snprintf(line, sizeof line, "first_paint_ns %lld\n",
                                            static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
                if (write(1, line, static_cast<size_t>(n)) != n) _exit(3);
                _exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int QApplication::exec() {
    using Exec = int (*)();
    static const auto real = reinterpret_cast<Exec>(dlsym(RTLD_NEXT, "_ZN12QApplication4execEv"));
    if (!real) _exit(4);
    static FirstPaint filter;
    qApp->installEventFilter(&filter);
    return real();
}
