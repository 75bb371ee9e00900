// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYFINDLAYOUT_H
#define VELADAYFINDLAYOUT_H

#include <QPointer>

#include "views/veladaylayout.h"

class VelaFindTimeDialog;

/**
 * The layout of a day column in the meeting planner: the day is divided into
 * one column per checked person, and each busy time stands in its owner's
 * column, grey and white by turns.
 */
class VelaDayFindLayout : public VelaDayLayout
{
    Q_OBJECT
public:
    explicit VelaDayFindLayout(VelaFindTimeDialog *dialog, QWidget *parent = nullptr);

    /// Also names the owner of each busy time in its box's tool tip.
    void setGeometry(const QRect &r) override;

    /// The rectangle of a busy time of the person in column (of count) on date inside r.
    static QRect calcGeometry(const QRect &r, int hourHeight, const VelaEntry *entry, const QDate &date, int column, int count);

private:
    QPointer<VelaFindTimeDialog> m_dialog;
};

#endif
