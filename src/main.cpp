// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velamain.h"

// Hands the command line to orviaMain() and returns its result as the exit code.
int main(int argc, char **argv)
{
    return orviaMain(argc, argv);
}
