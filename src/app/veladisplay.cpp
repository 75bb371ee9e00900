// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/veladisplay.h"

#include <QByteArray>
#include <QtGlobal>

namespace
{
bool s_filledIn = false;
}

void velaPrepareDisplay()
{
    // Read by the xcb plugin only; other platforms ignore it. An empty value also counts as the
    // user's choice (the plugin then uses its default), so only an unset variable is filled in.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
        s_filledIn = true;
    }
}

void velaRestoreDisplayEnvironment()
{
    if (s_filledIn)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    s_filledIn = false;
}
