// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMAIN_H
#define VELAMAIN_H

class KAboutData;

/// Name, version, description and licence of the program, for the command line and the About dialog.
KAboutData orviaAboutData();

/// The program entry of `orvia`: command line, session restore, the first window.
int orviaMain(int argc, char **argv);

#endif
