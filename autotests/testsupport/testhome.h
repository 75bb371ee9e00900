// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTHOME_H
#define TESTHOME_H

#include <QTemporaryDir>

/**
 * Folders of this test process's own: home, configuration, data, cache,
 * runtime and temporary files, each a sibling of the others in a fresh folder
 * that goes when the process ends. Made before the application object so that
 * nothing Qt or KDE reads at start-up comes from the user, another test or an
 * earlier run; programs the test starts inherit them. The locale is fixed
 * as well (C.UTF-8).
 *
 * The temporary folder is a sibling of the data folder, not its parent: files
 * under the temporary folder are left out of the recent files, and the
 * calendars a window test opens live in its data folder (wherever the build
 * folder lies, /tmp included).
 */
class TestHome
{
public:
    TestHome();

    QString path() const
    {
        return m_root.path();
    }

private:
    QTemporaryDir m_root;
};

#endif
