// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADISPLAY_H
#define VELADISPLAY_H

/// Prepares the process environment for the display connection; call before the QApplication
/// exists. The program paints with the raster engine only, so it asks the X11 platform plugin for
/// no OpenGL integration: with one, creating the first window loads the GL driver (with Mesa's
/// software driver, all of LLVM) only to choose the window's visual. A value the user set is kept.
void velaPrepareDisplay();

/// Gives back the environment velaPrepareDisplay() found, once the first windows exist (the
/// plugin chose its integration with the first window), so the programs this one starts (a mail
/// client, a browser, which may well use OpenGL) do not inherit the choice made for it.
void velaRestoreDisplayEnvironment();

#endif
