// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAWINDOWHOSTS_H
#define VELAWINDOWHOSTS_H

#include <QHash>
#include <QWidget>

/**
 * Which Host answers for a window and for everything inside it, dialogs
 * parented to it included: the window registers its host, and widgets of
 * lower folders find it without knowing the window's class.
 */
template<typename Host>
class VelaWindowHosts
{
public:
    /// host answers for window from now on; null forgets the window.
    static void set(const QObject *window, Host *host)
    {
        if (host)
            hosts().insert(window, host);
        else
            hosts().remove(window);
    }
    /// The host of the window that holds widget, or null.
    static Host *find(const QWidget *widget)
    {
        if (!widget)
            return nullptr;
        for (const QObject *object = widget->window(); object; object = object->parent()) {
            if (Host *host = hosts().value(object))
                return host;
        }
        return nullptr;
    }

private:
    static QHash<const QObject *, Host *> &hosts()
    {
        static QHash<const QObject *, Host *> registered;
        return registered;
    }
};

#endif
