// SPDX-License-Identifier: GPL-2.0-or-later
// A Qt generic plugin that ends a GUI program right after its main window
// has been painted the first time, printing "first-paint" on standard output.
// The startup benchmark loads it into orvia and into the floor program alike
// (QT_QPA_GENERIC_PLUGINS=benchpaint), so both are timed the same way and
// neither needs code of its own for it. With BENCH_SETTLE_MS set the program
// runs that much longer after the line, so that what it does right after its
// first paint (reminders due at opening, for one) is in its CPU time.

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace
{
class FirstPaintWatcher : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto *window = qobject_cast<QMainWindow *>(watched);
            if (window && window->isWindow()) {
                m_seen = true;
                // After this paint has been flushed to the screen.
                QTimer::singleShot(0, qApp, []() {
                    std::fputs("first-paint\n", stdout);
                    std::fflush(stdout);
                    const int settle = qEnvironmentVariableIntValue("BENCH_SETTLE_MS");
                    if (settle <= 0) {
                        QCoreApplication::exit(0);
                        return;
                    }
                    QTimer::singleShot(settle, qApp, []() {
                        QCoreApplication::exit(0);
                    });
                });
            }
        }
        return false;
    }

private:
    bool m_seen = false;
};
}

class BenchPaintPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "benchpaintplugin.json")
public:
    QObject *create(const QString &key, const QString &parameters) override
    {
        Q_UNUSED(parameters)
        if (key.compare(QLatin1String("benchpaint"), Qt::CaseInsensitive) != 0)
            return nullptr;
        auto *watcher = new FirstPaintWatcher;
        qApp->installEventFilter(watcher);
        return watcher;
    }
};

#include "benchpaintplugin.moc"
