// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELANETTASK_H
#define VELANETTASK_H

#include <QString>

/// One server request waiting in a window's queue.
class VelaNetTask
{
public:
    VelaNetTask(int type, const QString &data, bool quiet)
        : type(type)
        , data(data)
        , quiet(quiet)
    {
    }

    int type;
    QString data;
    bool quiet;
};

#endif
