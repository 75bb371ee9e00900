// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velamain.h"

#include <QApplication>

int orviaMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    return 0;
}
